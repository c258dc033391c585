// Segmented controls, text fields, text views, progress and activity
// views, stacks.
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIPageControl.h"
#include "platform/uikit/UIProgressView.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UIStackView.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UITextView.h"
#include "tests/uikit/uikit_fixture.h"

namespace {
using Log = std::vector<std::string>;

TEST_F(UIKitTest, PageControlStepsTowardTheTappedSideAndStaysInRange) {
  auto pager = UIPageControl::make();
  pager->setFrame(CGRectMake(0, 0, 200, 26));
  window_->addSubview(pager);
  pager->setNumberOfPages(3);
  int changes = 0;
  pager->addTarget(nullptr, [&](UIControl&, const std::shared_ptr<UIEvent>&) { ++changes; }, UIControlEventValueChanged);
  // Each step is a tap at x, then the page and the running total of changes expected after it. The
  // control is 200 wide and starts on page 0 of 3: a tap at 20 asks for a page before the first
  // and does nothing, 180 and 150 step right to pages 1 and 2, 190 is refused on the last page,
  // and 10 steps back to 1.
  struct Step {
    CGFloat x;
    long page;
    int changes;
  } steps[] = {{20, 0, 0}, {180, 1, 1}, {150, 2, 2}, {190, 2, 2}, {10, 1, 3}};
  for (auto& s : steps) {
    SCOPED_TRACE(s.x);
    injector_->down(1, {s.x, 13}, now());
    injector_->up(1, {s.x, 13}, now());
    EXPECT_EQ(pager->currentPage(), s.page);
    EXPECT_EQ(changes, s.changes);
  }
  // Values set in code are clamped instead of refused: 9 becomes the last page, 2; cutting the
  // count to 2 pulls the current page down to 1; a negative count becomes 0 and takes the page
  // with it.
  pager->setCurrentPage(9);
  EXPECT_EQ(pager->currentPage(), 2);
  pager->setNumberOfPages(2);
  EXPECT_EQ(pager->currentPage(), 1);
  pager->setNumberOfPages(-4);
  EXPECT_EQ(pager->numberOfPages(), 0);
  EXPECT_EQ(pager->currentPage(), 0);
  EXPECT_EQ(changes, 3) << "pages set in code sent value-changed";
}

TEST_F(UIKitTest, SegmentedControlSelectsTheTouchedSegment) {
  auto seg = std::make_shared<UISegmentedControl>(std::vector<std::string>{"A", "B", "C"});
  seg->setFrame(CGRectMake(0, 0, 300, 30));
  window_->addSubview(seg);
  EXPECT_EQ(seg->selectedSegmentIndex(), UISegmentedControlNoSegment);
  int changes = 0;
  seg->addTarget(nullptr, [&](UIControl&, const std::shared_ptr<UIEvent>&) { ++changes; }, UIControlEventValueChanged);
  // Each segment is 100 points wide, so x = 150 is the middle of segment 1.
  injector_->down(1, {150, 15}, now());
  injector_->up(1, {150, 15}, now());
  EXPECT_EQ(seg->selectedSegmentIndex(), 1);
  injector_->down(1, {150, 15}, now());
  injector_->up(1, {150, 15}, now());  // the same segment again: no change
  EXPECT_EQ(changes, 1);
  // The selection follows the segment, not the index: a segment put in front of "B" moves the
  // selected index from 1 to 2.
  seg->insertSegmentWithTitle("Z", 0);
  EXPECT_EQ(seg->selectedSegmentIndex(), 2);  // still "B"
  EXPECT_EQ(seg->titleForSegmentAtIndex(2), "B");
  // Removing the selected segment clears the selection; it does not pass to a neighbour.
  seg->removeSegmentAtIndex(2);
  EXPECT_EQ(seg->selectedSegmentIndex(), UISegmentedControlNoSegment);
  seg->setSelectedSegmentIndex(9);  // out of range: ignored
  EXPECT_EQ(seg->selectedSegmentIndex(), UISegmentedControlNoSegment);
  // A momentary control reports the tap, taking the count from 1 to 2, but keeps no segment
  // selected afterwards.
  seg->setMomentary(true);
  injector_->down(1, {10, 15}, now());
  injector_->up(1, {10, 15}, now());
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(seg->selectedSegmentIndex(), UISegmentedControlNoSegment);
}

// Logs each question and notice in the order the field sends them. The answers come from plain
// members, so a test can change the delegate's mind in the middle of an edit.
class FieldDelegate : public UITextFieldDelegate {
 public:
  Log log;
  bool allowBegin = true, allowEnd = true, allowReturn = true;
  std::string refuse;  // text the field must not take
  bool textFieldShouldBeginEditing(UITextField&) override { log.push_back("shouldBegin"); return allowBegin; }
  void textFieldDidBeginEditing(UITextField&) override { log.push_back("didBegin"); }
  bool textFieldShouldEndEditing(UITextField&) override { log.push_back("shouldEnd"); return allowEnd; }
  void textFieldDidEndEditing(UITextField&) override { log.push_back("didEnd"); }
  bool textFieldShouldChangeCharactersInRange(UITextField&, NSRange r, const std::string& s) override {
    // Written as "location,length 'replacement'": an insertion has length 0, a deletion has an
    // empty replacement.
    log.push_back("change " + std::to_string(r.location) + "," + std::to_string(r.length) + " '" + s + "'");
    return s != refuse;
  }
  bool textFieldShouldReturn(UITextField&) override { log.push_back("shouldReturn"); return allowReturn; }
};

TEST_F(UIKitTest, TextFieldEditsThroughItsDelegate) {
  auto field = UITextField::make(CGRectMake(10, 10, 200, 30));
  auto d = std::make_shared<FieldDelegate>();
  field->setDelegate(d);
  window_->addSubview(field);
  Log events;
  field->addTarget(nullptr, [&](UIControl&, const std::shared_ptr<UIEvent>&) { events.push_back("begin"); },
                   UIControlEventEditingDidBegin);
  field->addTarget(nullptr, [&](UIControl&, const std::shared_ptr<UIEvent>&) { events.push_back("changed"); },
                   UIControlEventEditingChanged);
  field->addTarget(nullptr, [&](UIControl&, const std::shared_ptr<UIEvent>&) { events.push_back("end"); },
                   UIControlEventEditingDidEnd);
  // A tap starts editing.
  injector_->down(1, {20, 20}, now());
  injector_->up(1, {20, 20}, now());
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_TRUE(field->isEditing());
  d->refuse = "x";
  // The delegate is asked about one character at a time, and the return value counts those
  // accepted: h, é and y go in, x is refused, which makes 3. A refusal does not stop the
  // characters after it.
  EXPECT_EQ(field->typeText("héxy"), 3u);
  EXPECT_EQ(field->text(), "héy");
  EXPECT_TRUE(field->deleteBackward());
  EXPECT_EQ(field->text(), "hé");
  EXPECT_TRUE(field->pressReturn());
  // A refused end leaves the field editing. The log then shows one "shouldEnd" without a "didEnd",
  // and the second attempt asks again.
  d->allowEnd = false;
  EXPECT_FALSE(field->resignFirstResponder());
  d->allowEnd = true;
  EXPECT_TRUE(field->resignFirstResponder());
  // Positions count characters, not bytes: é takes two bytes in UTF-8, yet the next insertion is
  // at 2. The refused x leaves the position there, so y is offered at 2 as well, and deleting y
  // reports the range 2,1.
  EXPECT_EQ(d->log, (Log{"shouldBegin", "didBegin", "change 0,0 'h'", "change 1,0 'é'", "change 2,0 'x'",
                         "change 2,0 'y'", "change 2,1 ''", "shouldReturn", "shouldEnd", "shouldEnd", "didEnd"}));
  // Four changes: three accepted characters and one deletion. The refused x and the return key
  // send none.
  EXPECT_EQ(events, (Log{"begin", "changed", "changed", "changed", "changed", "end"}));
  d->allowBegin = false;
  EXPECT_FALSE(field->becomeFirstResponder());
}

TEST_F(UIKitTest, TextFieldOutsideAWindowCannotEdit) {
  auto field = UITextField::make(CGRectMake(0, 0, 100, 30));
  // The field has no window yet, so it cannot become first responder; the same call succeeds once
  // it has been added.
  EXPECT_FALSE(field->becomeFirstResponder());
  auto other = UITextField::make(CGRectMake(0, 40, 100, 30));
  window_->addSubview(field);
  window_->addSubview(other);
  EXPECT_TRUE(field->becomeFirstResponder());
  // There is one first responder at a time, so giving the role to the second field ends editing in
  // the first without a separate resign call.
  EXPECT_TRUE(other->becomeFirstResponder());  // takes over
  EXPECT_FALSE(field->isEditing());
  field->setClearButtonMode(UITextFieldViewModeWhileEditing);
  field->setText("abc");
  // The field has text but is not editing, and this mode asks for both; the button shows as soon
  // as the field is first responder again.
  EXPECT_FALSE(field->isClearButtonVisible());
  EXPECT_TRUE(field->becomeFirstResponder());
  EXPECT_TRUE(field->isClearButtonVisible());
  EXPECT_TRUE(field->tapClearButton());
  EXPECT_EQ(field->text(), "");
}

TEST_F(UIKitTest, ProgressAndActivityViews) {
  UIProgressView progress;
  // Progress is clamped to the range 0 to 1 on the way in, so reading it back gives the limit, not
  // the value passed.
  progress.setProgress(1.5f);
  EXPECT_FLOAT_EQ(progress.progress(), 1);
  progress.setProgress(-1);
  EXPECT_FLOAT_EQ(progress.progress(), 0);
  UIActivityIndicatorView spinner(UIActivityIndicatorViewStyleWhiteLarge);
  // A new spinner is stopped, and by default a stopped spinner hides itself. Its width comes from
  // the style, since no frame is given.
  EXPECT_TRUE(spinner.isHidden());
  EXPECT_DOUBLE_EQ(spinner.bounds().size.width, 37);
  spinner.startAnimating();
  EXPECT_FALSE(spinner.isHidden());
  // With hiding turned off, stopping ends the animation but leaves the view on screen.
  spinner.setHidesWhenStopped(false);
  spinner.stopAnimating();
  EXPECT_FALSE(spinner.isHidden());
  EXPECT_FALSE(spinner.isAnimating());
}

TEST_F(UIKitTest, StackViewsFillEquallyOrByIntrinsicSize) {
  auto stack = std::make_shared<UIStackView>();
  stack->setFrame(CGRectMake(0, 0, 310, 40));
  stack->setSpacing(5);
  auto a = UIView::make(), b = UIView::make(), c = UIView::make();
  for (auto& v : {a, b, c}) stack->addArrangedSubview(v);
  stack->setDistribution(UIStackViewDistributionFillEqually);
  stack->layoutIfNeeded();
  // Two gaps of 5 leave 300 of the 310 points, 100 for each view, so the second starts at 105.
  // Across the axis a view gets the full 40.
  EXPECT_TRUE(CGRectEqualToRect(b->frame(), CGRectMake(105, 0, 100, 40)));
  // A hidden arranged view gives up its share and its gap: one gap of 5 leaves 305, so the two
  // others get 152.5 each and the last starts at 157.5.
  b->setHidden(true);
  stack->setNeedsLayout();
  stack->layoutIfNeeded();
  EXPECT_TRUE(CGRectEqualToRect(c->frame(), CGRectMake(157.5, 0, 152.5, 40)));
  // Same rule along the other axis, with the middle view still hidden: (105 - 5) / 2 = 50 high,
  // the last at y = 55.
  stack->setAxis(UILayoutConstraintAxisVertical);
  stack->setFrame(CGRectMake(0, 0, 40, 105));
  stack->layoutIfNeeded();
  EXPECT_TRUE(CGRectEqualToRect(c->frame(), CGRectMake(0, 55, 40, 50)));
}

// A view of a fixed intrinsic height (no intrinsic width).
class TallView : public UIView {
 public:
  explicit TallView(CGFloat h) : h_(h) {}
  CGSize intrinsicContentSize() const override { return {UIViewNoIntrinsicMetric, h_}; }

 private:
  CGFloat h_;
};

// Equal spacing keeps the views' own heights and evens out the gaps, none
// below its least size; views that do not fit shrink alike.
TEST_F(UIKitTest, StackViewsSpaceEqually) {
  constexpr CGFloat k = 40.0 / 70;  // 70 points of views in 40 points of room
  // A negative customAfterFirst means that no custom gap is set. With flexibleMiddle the middle
  // view is a plain one that reports no height of its own.
  const struct {
    const char* what;
    CGFloat height, customAfterFirst;
    bool flexibleMiddle;
    // Expected tops and heights. With 130 points, 70 of views leave 60, so both gaps are 30 and
    // the tops are 0, 50 and 110. A custom 40 after the first view leaves 20 for the second gap. A
    // middle view without a height keeps both gaps at 10 and takes the remaining 130 - 40 - 20 =
    // 70.
    CGFloat y[3], h[3];
  } kCases[] = {
      {"room to spare", 130, -1, false, {0, 50, 110}, {20, 30, 20}},
      {"exact fit", 90, -1, false, {0, 30, 70}, {20, 30, 20}},
      {"too little room", 60, -1, false, {0, 20 * k + 10, 50 * k + 20}, {20 * k, 30 * k, 20 * k}},
      {"a wider least gap", 130, 40, false, {0, 60, 110}, {20, 30, 20}},
      {"a view without a height", 130, -1, true, {0, 30, 110}, {20, 70, 20}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    auto stack = std::make_shared<UIStackView>();
    stack->setAxis(UILayoutConstraintAxisVertical);
    stack->setDistribution(UIStackViewDistributionEqualSpacing);
    stack->setSpacing(10);
    stack->setFrame(CGRectMake(0, 0, 40, c.height));
    std::vector<std::shared_ptr<UIView>> views{std::make_shared<TallView>(20),
                                               c.flexibleMiddle ? UIView::make() : std::make_shared<TallView>(30),
                                               std::make_shared<TallView>(20)};
    for (auto& v : views) stack->addArrangedSubview(v);
    // The custom gap belongs to a view, not to an index, and applies after that view.
    if (c.customAfterFirst >= 0) stack->setCustomSpacing(c.customAfterFirst, views[0]);
    stack->layoutIfNeeded();
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(views[i]->frame().origin.y, c.y[i], 1e-9) << i;
      EXPECT_NEAR(views[i]->frame().size.height, c.h[i], 1e-9) << i;
    }
    // The last view must end at the stack's far edge: spare room goes into gaps or views, never
    // after the last one.
    EXPECT_NEAR(CGRectGetMaxY(views[2]->frame()), c.height, 1e-9);
  }
}
}  // namespace
