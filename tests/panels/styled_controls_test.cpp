// Themed controls and decorative views, and the theme's styling operations.
#include <gtest/gtest.h>

#include "panels/IMButton.h"
#include "panels/IMDashedLineView.h"
#include "panels/IMStyle.h"
#include "panels/IMTextField.h"
#include "panels/KeyboardBar.h"
#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/dispatch.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UIPopoverController.h"
#include "platform/uikit/UIStackView.h"
#include "platform/uikit/UIViewController.h"
#include "util/UIColorAdditions.h"

namespace {

// Each test runs under a virtual clock starting at 5 s, so timers move only as far as the run loop
// is told to run. The theme colours are set through static calls and TearDown does not put them
// back; SetUp writes the same five again, which gives each test a known start.
class StyledControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    im_set_main_thread();
    clock_ = std::make_shared<ImVirtualClock>(5.0);
    im_clock_set(clock_);
    IMStyle::setColor(color_from_rgb_hex(0xc30c2b), kIMStyleAccent);
    IMStyle::setColor(color_from_rgb_hex(0x3a3a3a), kIMStyleBtnDefaultBg);
    IMStyle::setColor(color_from_rgb_hex(0xe0e0e0), kIMStyleBtnDefaultColor);
    IMStyle::setColor(color_from_rgb_hex(0xffffff), kIMStyleBtnAccentColor);
    IMStyle::setColor(color_from_rgb_hex(0xe0e0e0), kIMStyleTextColor);
  }
  // Queued work is drained while the virtual clock is still installed, so it does not run under
  // whatever clock follows.
  void TearDown() override {
    im_run_loop_drain();
    im_clock_set(nullptr);
  }
  // A null colour becomes "none", so a missing colour shows up as a readable mismatch instead of a
  // null dereference.
  static std::string css(const std::shared_ptr<UIColor>& c) { return c ? cssStringFromColor(*c) : "none"; }
  std::shared_ptr<ImVirtualClock> clock_;
};

TEST_F(StyledControlsTest, TintingAButtonAndBackRestoresItsLook) {
  auto button = IMButton::make(CGRectMake(0, 0, 100, 40));
  button->setTitle("Save", UIControlStateNormal);
  // Kept from before the tint, so that the check after tinting and untinting compares with the
  // very font the button started with.
  auto font = button->titleLabel()->font();
  EXPECT_EQ(css(button->backgroundColor()), "#3A3A3A");
  EXPECT_EQ(button->layer()->cornerRadius(), 8);
  button->setTinted(true);
  EXPECT_EQ(css(button->backgroundColor()), "#C30C2B");
  EXPECT_EQ(css(button->titleColorForState(UIControlStateNormal)), "#FFFFFF");
  button->setTinted(false);
  EXPECT_EQ(css(button->backgroundColor()), "#3A3A3A");
  EXPECT_EQ(css(button->titleColorForState(UIControlStateNormal)), "#E0E0E0");
  EXPECT_EQ(button->titleLabel()->font(), font);
  EXPECT_TRUE(button->clipsToBounds());
}

TEST_F(StyledControlsTest, KeyboardBarHandsOnTrimmedTextAndEmptiesTheField) {
  EXPECT_FALSE(KeyboardBar::active());
  // Declared outside the inner block because the bar's callback captures it by reference; the list
  // must outlive the bar. Leaving that block drops the last references held here, which is what
  // turns active() false again.
  std::vector<std::string> sent;
  {
    auto bar = KeyboardBar::make(CGRectMake(0, 0, 300, 40));
    EXPECT_TRUE(KeyboardBar::active());
    bar->setBlock([&](const std::string& t) { sent.push_back(t); });
    auto field = bar->textField();
    // The field sits 5 points inside the bar on each side: 300 - 2 * 5 = 290 wide and 40 - 2 * 5 =
    // 30 high.
    EXPECT_TRUE(CGRectEqualToRect(field->frame(), CGRectMake(5, 5, 290, 30)));
    // Text of spaces alone still reaches the callback, as an empty string, so a receiver must
    // expect one.
    field->setText("   ");
    EXPECT_TRUE(field->pressReturn());
    field->setText("\n hello there \t");
    field->pressReturn();
    EXPECT_EQ(field->text(), "");
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"", "hello there"}));
  EXPECT_FALSE(KeyboardBar::active());
}

TEST_F(StyledControlsTest, DashedLinesPlaceThemselvesAndMarchOnOneTimer) {
  auto line = std::make_shared<IMDashedLineView>();
  // The line is 100 points long, so the width is 100 and the centre is the midpoint, (10, (10 +
  // 110) / 2) = (10, 60). It points straight along y, which makes the transform's cosine 0 and its
  // sine 1.
  line->placeFrom({10, 10}, {10, 110});
  EXPECT_NEAR(line->bounds().size.width, 100, 1e-4);
  EXPECT_EQ(line->center().x, 10);
  EXPECT_EQ(line->center().y, 60);
  CGAffineTransform t = line->transform();
  EXPECT_NEAR(t.a, 0, 1e-6);
  EXPECT_NEAR(t.b, 1, 1e-6);  // a quarter turn
  EXPECT_NEAR(line->alpha(), 0.85, 1e-6);
  line->setAnimated(false);  // still: nothing happens
  EXPECT_FALSE(line->isTimerRunning());
  line->setAnimated(true);
  // The repeated call must not start a second timer, whose steps would add to the index checked
  // below.
  line->setAnimated(true);
  EXPECT_TRUE(line->animated());
  // The extra microsecond keeps a step due at 0.1 s from being missed through rounding.
  im_run_loop_run_for(0.1 + 1e-6);
  EXPECT_EQ(line->animIndex(), 3);  // one timer: three steps in 0.1 s
  line->setAnimated(false);
  EXPECT_FALSE(line->animated());
  im_run_loop_run_for(0.1);
  EXPECT_EQ(line->animIndex(), 3);
}

TEST_F(StyledControlsTest, AColouredLineThatAnimatesMakesTheMissingPatterns) {
  // The patterns are shared by the lines and go with the last one, so a line left alive by another
  // test would upset the checks below.
  ASSERT_EQ(IMDashedLineView::liveCount(), 0);
  auto line = std::make_shared<IMDashedLineView>(UIColor::colorWithRed(0, 1, 0, 1));
  EXPECT_FALSE(IMDashedLineView::patternsExist());
  // Called directly, without a timer, so exactly one step is taken and the index becomes 1.
  line->animate();
  EXPECT_TRUE(IMDashedLineView::patternsExist());
  EXPECT_EQ(line->animIndex(), 1);
  line.reset();
  EXPECT_FALSE(IMDashedLineView::patternsExist());  // released with the last line
}

TEST_F(StyledControlsTest, TextFieldsAndLabelsTakeTheTheme) {
  auto plain = IMTextField::make(CGRectMake(0, 0, 200, 30));
  EXPECT_EQ(plain->placeholderColor(), nullptr);
  // Text is inset 8 points at the sides and 4 at top and bottom: 200 - 16 = 184 and 30 - 8 = 22.
  EXPECT_TRUE(CGRectEqualToRect(plain->textRectForBounds(plain->bounds()), CGRectMake(8, 4, 184, 22)));
  auto field = UITextField::make(CGRectMake(0, 0, 200, 30));
  field->setPlaceholder("Name");
  IMStyle::styleTextField(*field);
  EXPECT_EQ(css(field->placeholderColor()), "#E0E0E0");
  EXPECT_EQ(css(field->backgroundColor()), "#3A3A3A");
  // Labels in a stack view are styled; labels inside other views are not.
  auto root = UIView::make(CGRectMake(0, 0, 200, 200));
  auto stack = std::make_shared<UIStackView>();
  auto inStack = UILabel::make();
  stack->addSubview(inStack);
  auto box = UIView::make();
  auto inBox = UILabel::make();
  box->addSubview(inBox);
  root->addSubview(stack);
  root->addSubview(box);
  IMStyle::styleAllLabelsInView(root);
  EXPECT_EQ(css(inStack->textColor()), "#E0E0E0");
  EXPECT_EQ(inStack->font()->pointSize(), 17);  // the label's own size
  EXPECT_NE(css(inBox->textColor()), "#E0E0E0");
  // Bold segments take the condensed face in every state.
  UISegmentedControl segment({"A", "B"});
  IMStyle::styleSegment(segment, true);
  for (unsigned state : {UIControlStateNormal, UIControlStateHighlighted, UIControlStateDisabled,
                         UIControlStateSelected}) {
    auto font = segment.titleTextAttributesForState(state).font;
    ASSERT_TRUE(font);
    EXPECT_EQ(font->fontName(), "Futura-CondensedExtraBold");
    EXPECT_EQ(font->pointSize(), 16);
  }
}

}  // namespace

namespace {

TEST_F(StyledControlsTest, PopoversTakeThePageColourAtThreeQuarters) {
  // SetUp does not set the body colour, so the test does. Its three channels differ, so a swapped
  // pair would show.
  IMStyle::setColor(color_from_rgb_hex(0x204060), kIMStyleBodyBg);
  UIPopoverController popover(std::make_shared<UIViewController>());
  IMStyle::stylePopover(popover);
  CGFloat r = 0, g = 0, b = 0, a = 0;
  // The next line dereferences the colour, so a null one has to end the test here.
  ASSERT_TRUE(popover.backgroundColor());
  popover.backgroundColor()->getRed(&r, &g, &b, &a);
  EXPECT_NEAR(r, 0x20 / 255.0, 1e-6);
  EXPECT_NEAR(g, 0x40 / 255.0, 1e-6);
  EXPECT_NEAR(b, 0x60 / 255.0, 1e-6);
  EXPECT_NEAR(a, 0.75, 1e-6);
}

}  // namespace
