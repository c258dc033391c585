// The tags view: model, buttons and the edit filter of its field. Lengths
// are grapheme clusters and equality canonical equivalence (ns_unicode.h);
// the field's ranges are UTF-16 units and are applied as such, so the text
// a deletion predicts is exactly the text the field will hold.
#include "panels/IMTagsView.h"

#include <algorithm>
#include <cmath>

#include "platform/cg/cg_text.h"
#include "platform/foundation/ns_character_set.h"
#include "platform/foundation/ns_string.h"
#include "platform/foundation/ns_unicode.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScrollView.h"

namespace {

constexpr double kAnimationDuration = 0.25;
constexpr CGFloat kDeleteButtonSide = 17;

// Space, newline, tab and the marker.
const NSCharacterSet& trimSet() {
  static const NSCharacterSet set = NSCharacterSet::characterSetWithCharactersInString(" \n\t\u200B");
  return set;
}

// `text` with the UTF-16 range replaced (a range past the end is clipped).
std::string replacedRange(const std::string& text, NSRange range, const std::string& with) {
  // The text is UTF-8, so both ends are converted to byte offsets first. In "é1" the range at 1 of
  // length 1 covers byte 2 to 3, because "é" is one UTF-16 unit but two bytes.
  size_t from = cg_utf16_to_byte(text, range.location);
  size_t to = cg_utf16_to_byte(text, range.end());
  std::string out = text;
  out.replace(from, to - from, with);
  return out;
}

}  // namespace

IMTagsView::IMTagsView(CGRect frame)
    : UIView(frame),
      font_(UIFont::systemFontOfSize(14)),
      tagBackgroundColor_(UIColor::colorWithWhite(1.0 / 3, 1)),  // the platform's dark grey
      inputTextColor_(UIColor::colorWithWhite(1.0 / 3, 1)),
      tagForegroundColor_(UIColor::whiteColor()) {}

// The controls are built after make_shared, not in the constructor, because setUpControls passes
// sharedView() to the field and the buttons, which needs an object already owned by a shared
// pointer.
std::shared_ptr<IMTagsView> IMTagsView::initWithFrame(CGRect frame) {
  auto view = std::make_shared<IMTagsView>(frame);
  view->setUpControls();
  view->rebuildTagViews();
  return view;
}

// The view has no controls until awakeFromNib. Settings and tags given in between are only stored,
// which is why the other methods test the control pointers.
std::shared_ptr<IMTagsView> IMTagsView::initWithCoder(CGRect frame) { return std::make_shared<IMTagsView>(frame); }

void IMTagsView::awakeFromNib() {
  // scrollView_ doubles as the sign that the controls exist, so a second call, or one after
  // initWithFrame, changes nothing.
  if (scrollView_) return;
  setUpControls();
  rebuildTagViews();
  tagInputView_->setTextColor(inputTextColor_);
  tagInputView_->setAttributedPlaceholder(placeHolderForInput_);
  // Images set before the button existed are applied in the order they came, so the last one for a
  // state wins.
  for (auto& [image, state] : pendingDeleteImages_) deleteButton_->setBackgroundImage(image, state);
  pendingDeleteImages_.clear();
  if (focusOnAddTag_) tagInputView_->becomeFirstResponder();
}

// ---- Settings ----

void IMTagsView::setFont(std::shared_ptr<UIFont> font) {
  font_ = std::move(font);
  for (auto& b : tagViews_) b->titleLabel()->setFont(font_);
}

void IMTagsView::setTagBackgroundColor(std::shared_ptr<UIColor> color) {
  tagBackgroundColor_ = std::move(color);
  for (auto& b : tagViews_) b->setBackgroundColor(tagBackgroundColor_);
}

void IMTagsView::setInputTextColor(std::shared_ptr<UIColor> color) {
  inputTextColor_ = std::move(color);
  if (tagInputView_) tagInputView_->setTextColor(inputTextColor_);
}

void IMTagsView::setTagForegroundColor(std::shared_ptr<UIColor> color) {
  tagForegroundColor_ = std::move(color);
  for (auto& b : tagViews_) b->setTitleColor(tagForegroundColor_, UIControlStateNormal);
}

void IMTagsView::setPlaceHolderForInput(std::shared_ptr<NSAttributedString> placeholder) {
  placeHolderForInput_ = std::move(placeholder);
  if (tagInputView_) tagInputView_->setAttributedPlaceholder(placeHolderForInput_);
}

// The wish is stored even without a field; awakeFromNib then acts on it.
void IMTagsView::setFocusOnAddTag(bool focus) {
  focusOnAddTag_ = focus;
  if (!tagInputView_) return;
  if (focus) {
    tagInputView_->becomeFirstResponder();
  } else {
    tagInputView_->resignFirstResponder();
  }
}

// ---- Controls and measures ----

void IMTagsView::setUpControls() {
  scrollView_ = std::make_shared<UIScrollView>(bounds());
  scrollView_->setBackgroundColor(UIColor::clearColor());
  scrollView_->setScrollsToTop(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  addSubview(scrollView_);
  // Comes after addSubview, since the constraints need a superview and the helper does nothing
  // without one.
  pinToSuperviewEdges(scrollView_, UIEdgeInsetsZero);

  inputBaseView_ = UIView::make();
  inputBaseView_->setBackgroundColor(UIColor::clearColor());
  scrollView_->addSubview(inputBaseView_);

  tagInputView_ = UITextField::make(inputBaseView_->bounds());
  tagInputView_->setDelegate(std::dynamic_pointer_cast<IMTagsView>(sharedView()));
  tagInputView_->setAutocorrectionType(UITextAutocorrectionTypeNo);
  tagInputView_->setReturnKeyType(UIReturnKeyDone);
  tagInputView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  inputBaseView_->addSubview(tagInputView_);

  // The button is made hidden and without a parent; a tap on a tag puts it into the scroll view.
  deleteButton_ = std::make_shared<UIButton>(CGRectMake(0, 0, kDeleteButtonSide, kDeleteButtonSide));
  deleteButton_->addTarget(
      sharedView(), [this](UIControl&, const std::shared_ptr<UIEvent>&) { deleteButtonDidPushWithSender(); },
      UIControlEventTouchUpInside);
  deleteButton_->setHidden(true);
}

void IMTagsView::pinToSuperviewEdges(const std::shared_ptr<UIView>& view, UIEdgeInsets insets) {
  auto parent = view->superview();
  if (!parent) return;
  // Left on, the autoresizing mask would be turned into constraints of its own that conflict with
  // the four edges below.
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  std::map<std::string, CGFloat> metrics{
      {"left", insets.left}, {"right", insets.right}, {"top", insets.top}, {"bottom", insets.bottom}};
  std::map<std::string, std::shared_ptr<UIView>> views{{"view", view}};
  NSLayoutConstraint::activateConstraints(
      NSLayoutConstraint::constraintsWithVisualFormat("H:|-left-[view]-right-|", metrics, views));
  NSLayoutConstraint::activateConstraints(
      NSLayoutConstraint::constraintsWithVisualFormat("V:|-top-[view]-bottom-|", metrics, views));
}

CGFloat IMTagsView::textWidth(const std::string& text) const {
  return sizeWithAttributes(text, UITextAttributes(font_, nullptr)).width;
}

// The 25 points are room beyond the text. With a minimum of 80, text 40 wide gives 80 and text 70
// wide gives 95.
CGFloat IMTagsView::inputWidth(const std::string& text) const {
  return std::max<CGFloat>(minimumWidthOfTag_, textWidth(text) + 25);
}

// Gives the place for a new tag and, when all tags stand, for the input box. A last tag at x 10
// and 50 wide with a gap of 5 gives 65.
CGFloat IMTagsView::nextTagX() const {
  if (tagViews_.empty()) return tagGap_;
  CGRect last = tagViews_.back()->frame();
  return last.origin.x + last.size.width + tagGap_;
}

bool IMTagsView::containsTag(const std::vector<std::string>& list, const std::string& tag) const {
  // Canonical equality makes a precomposed "é" match an "e" followed by a combining accent, so the
  // two count as duplicates.
  return std::any_of(list.begin(), list.end(), [&](const std::string& s) { return ns_canonically_equal(s, tag); });
}

// ---- Tag buttons ----

std::shared_ptr<UIButton> IMTagsView::makeTagButton(const std::string& text, CGFloat x) {
  auto button = std::make_shared<UIButton>();
  button->titleLabel()->setFont(font_);
  button->setBackgroundColor(tagBackgroundColor_);
  button->setTitleColor(tagForegroundColor_, UIControlStateNormal);
  button->setTitle(text, UIControlStateNormal);
  button->addTarget(
      sharedView(),
      [this](UIControl& sender, const std::shared_ptr<UIEvent>&) {
        tagButtonDidPushedWithSender(static_cast<UIButton&>(sender));
      },
      UIControlEventTouchUpInside);
  CGFloat width = textWidth(text) + 2 * insetForTag_.left;
  // The height is 0 here and is set, with the corner radius, by layoutSubviews, so whoever adds a
  // button must ask for a layout. Rounding outwards to whole points turns x 10.4 and width 20.3
  // into 10 and 21.
  button->setFrame(CGRectIntegral(CGRectMake(x, 0, width, 0)));
  button->layer()->setCornerRadius(button->frame().size.height / 2);
  return button;
}

// Restores the rule the other methods rely on: tagViews_[i] shows tagsMade_[i] and carries i as
// its tag. The delete button finds its tag through that number.
void IMTagsView::rebuildTagViews() {
  std::vector<std::shared_ptr<UIButton>> made;
  CGFloat x = tagGap_;
  for (size_t i = 0; i < tagsMade_.size(); ++i) {
    auto button = makeTagButton(tagsMade_[i], x);
    button->setTag(static_cast<long>(i));
    scrollView_->addSubview(button);
    // Advances by the button's rounded width, not the measured one, so the gaps stay equal.
    x += button->frame().size.width + tagGap_;
    made.push_back(button);
  }
  for (auto& old : tagViews_) old->removeFromSuperview();
  tagViews_ = std::move(made);
  setNeedsLayout();
}

void IMTagsView::appendTagView(const std::string& text, bool animated) {
  auto button = makeTagButton(text, nextTagX());
  // The size before the push is the index the new button gets.
  button->setTag(static_cast<long>(tagViews_.size()));
  tagViews_.push_back(button);
  scrollView_->addSubview(button);
  if (!animated) return;
  button->setAlpha(0);
  UIView::animateWithDuration(kAnimationDuration, [button] { button->setAlpha(1); });
}

// Takes out the button only; the caller has already erased the text from tagsMade_. An index past
// the end returns without running the completion.
void IMTagsView::removeTagView(size_t index, bool animated, std::function<void()> completion) {
  if (index >= tagViews_.size()) return;
  tagViews_[index]->removeFromSuperview();
  tagViews_.erase(tagViews_.begin() + static_cast<std::ptrdiff_t>(index));
  // Closes the gap and renumbers the buttons, so that their tags are indices into tagsMade_ again.
  // With a gap of 5 and widths 40, 50 and 30, removing the first leaves the others at 5 and 60.
  auto move = [this] {
    CGFloat x = tagGap_;
    for (size_t i = 0; i < tagViews_.size(); ++i) {
      CGRect f = tagViews_[i]->frame();
      tagViews_[i]->setFrame(CGRectMake(x, f.origin.y, f.size.width, f.size.height));
      tagViews_[i]->setTag(static_cast<long>(i));
      x += f.size.width + tagGap_;
    }
  };
  if (animated) {
    UIView::animateWithDuration(kAnimationDuration, move, [completion](bool) {
      if (completion) completion();
    });
  } else {
    move();
    if (completion) completion();
  }
}

// ---- Layout ----

void IMTagsView::layoutSubviews() {
  UIView::layoutSubviews();
  if (!scrollView_) return;
  // A view 40 high with insets of 5 above and below gives tags 30 high with a radius of 15. Only y
  // and height change here; x and width stay as the button was placed.
  CGFloat h = bounds().size.height - insetForTag_.top - insetForTag_.bottom;
  for (auto& b : tagViews_) {
    CGRect f = b->frame();
    b->setFrame(CGRectMake(f.origin.x, insetForTag_.top, f.size.width, h));
    b->layer()->setCornerRadius(h / 2);
  }
  layoutInputBox();
}

void IMTagsView::layoutInputBox() {
  CGFloat h = bounds().size.height - insetForTag_.top - insetForTag_.bottom;
  tagInputView_->setFont(font_);
  tagInputView_->setBackgroundColor(UIColor::clearColor());
  tagInputView_->setTextColor(inputTextColor_);
  // Measured from the text in the field, so the box follows text set by code as soon as a layout
  // runs.
  CGFloat w = inputWidth(tagInputView_->text());
  inputBaseView_->setFrame(CGRectMake(nextTagX(), insetForTag_.top, w + 2 * insetForTag_.left, h));
  inputBaseView_->layer()->setBorderWidth(1);
  inputBaseView_->layer()->setBorderColor(tagBackgroundColor_->CGColor());
  inputBaseView_->layer()->setCornerRadius(h / 2);
  // The descender is negative: the field sits slightly high.
  tagInputView_->setFrame(CGRectMake(insetForTag_.left, 0.2 * font_->descender(), w, h));
  CGRect box = inputBaseView_->frame();
  // Leaves 20 points free after the box and keeps the content height.
  scrollView_->setContentSize(CGSizeMake(box.origin.x + box.size.width + 20, scrollView_->contentSize().height));
  scrollInputIntoView();
}

void IMTagsView::scrollInputIntoView() {
  CGRect box = inputBaseView_->frame();
  CGPoint offset = scrollView_->contentOffset();
  // How far the box reaches past the visible right edge. If it ends at 350 and the view shows 0 to
  // 300, the overflow is 50 and the offset becomes 90, with 40 points to spare. A box that ends
  // within view moves nothing.
  CGFloat overflow = box.origin.x + box.size.width - (offset.x + scrollView_->bounds().size.width);
  if (overflow > 0) scrollView_->setContentOffset(CGPointMake(offset.x + overflow + 40, offset.y), false);
}

// ---- Operations ----

void IMTagsView::hideDeleteButton() {
  if (!deleteButton_) return;
  deleteButton_->setHidden(true);
  deleteButton_->removeFromSuperview();
}

void IMTagsView::clear() {
  // The marker, not an empty string, goes into the field, so that a backspace still has a
  // character to delete and reaches the edit filter.
  if (tagInputView_) tagInputView_->setText(kMarker);
  tagsMade_.clear();
  hideDeleteButton();
  if (scrollView_) rebuildTagViews();
}

void IMTagsView::setTextToInputSlotWithText(const std::string& text) {
  if (tagInputView_) tagInputView_->setText(text);
}

void IMTagsView::addTags(const std::vector<std::string>& tags) {
  for (const auto& tag : tags) {
    // Checks against the growing list, so repeats within `tags` are dropped too, whatever
    // allowDuplication_ says. Unlike addTagToLast, this neither trims the texts nor tells the
    // delegate.
    if (!containsTag(tagsMade_, tag)) tagsMade_.push_back(tag);
  }
  hideDeleteButton();
  if (scrollView_) rebuildTagViews();
}

void IMTagsView::removeTags(const std::vector<std::string>& tags) {
  // Takes out every equal tag and doesn't tell the delegate, whereas removeTag takes out one and
  // does.
  std::erase_if(tagsMade_, [&](const std::string& s) { return containsTag(tags, s); });
  hideDeleteButton();
  if (scrollView_) rebuildTagViews();
}

// The path for typed and submitted tags. Text that is empty after trimming, or a duplicate that
// isn't allowed, returns early and leaves the field and the delegate alone. The delegate is called
// last, when model, field and button already agree.
void IMTagsView::addTagToLast(const std::string& text, bool animated) {
  std::string tag = NSString::stringByTrimmingCharactersInSet(text, trimSet());
  if (tag.empty()) return;
  if (!allowDuplication_ && containsTag(tagsMade_, tag)) return;
  tagsMade_.push_back(tag);
  if (tagInputView_) tagInputView_->setText(kMarker);
  if (scrollView_) appendTagView(tag, animated);
  // Gives the new button its height and moves the input box behind it.
  setNeedsLayout();
  if (auto d = delegate()) d->tagWriteViewWithViewDidMakeTag(*this, tag);
}

void IMTagsView::removeTag(const std::string& given, bool animated) {
  const std::string text = given;  // `given` may be one of the tags erased below
  // Searches from the back, so of several equal tags the last one goes. With a, b, a and the text
  // "a", the distance to rend is 3 and the index 2.
  auto it = std::find_if(tagsMade_.rbegin(), tagsMade_.rend(),
                         [&](const std::string& s) { return ns_canonically_equal(s, text); });
  if (it == tagsMade_.rend()) return;
  size_t index = static_cast<size_t>(std::distance(it, tagsMade_.rend())) - 1;
  tagsMade_.erase(tagsMade_.begin() + static_cast<std::ptrdiff_t>(index));
  // A delete button on this tag or a later one would now name another tag.
  if (deleteButton_ && !deleteButton_->isHidden() && deleteButton_->tag() >= static_cast<long>(index)) {
    hideDeleteButton();
  }
  // The completion may run after the animation, when the view could be gone, so it holds the view
  // weakly.
  std::weak_ptr<UIView> weak = sharedView();
  removeTagView(index, animated, [weak] {
    if (auto self = weak.lock()) self->setNeedsLayout();
  });
  if (auto d = delegate()) d->tagWriteViewWithViewDidRemoveTag(*this, text);
}

void IMTagsView::submitInputtedTagWithAnimated(bool animated) {
  if (!tagInputView_) return;
  // The field is reset only when the tag is accepted; a refused text stays there to be edited.
  addTagToLast(NSString::stringByTrimmingCharactersInSet(tagInputView_->text(), trimSet()), animated);
}

void IMTagsView::setDeleteButtonBackgroundImage(std::shared_ptr<UIImage> image, unsigned state) {
  if (deleteButton_) {
    deleteButton_->setBackgroundImage(std::move(image), state);
  } else {
    pendingDeleteImages_.emplace_back(std::move(image), state);
  }
}

void IMTagsView::tagButtonDidPushedWithSender(UIButton& sender) {
  // A second tap on the same tag takes the delete button away again.
  if (!deleteButton_->isHidden() && deleteButton_->tag() == sender.tag()) {
    hideDeleteButton();
    return;
  }
  CGRect tag = sender.frame(), del = deleteButton_->frame();
  // Centres the button just inside the tag's top right corner, by a fifth of its own size. For a
  // tag 60 by 30 at (10, 5) and a button of 17, the centre is (66.6, 8.4).
  deleteButton_->setCenter(CGPointMake(CGRectGetMidX(tag) + (0.5 * tag.size.width - 0.2 * del.size.width),
                                       CGRectGetMidY(tag) - (0.5 * tag.size.height - 0.2 * del.size.height)));
  deleteButton_->setTag(sender.tag());
  // Removing and adding it again brings the button to the front, above tags added since.
  deleteButton_->removeFromSuperview();
  scrollView_->addSubview(deleteButton_);
  deleteButton_->setHidden(false);
}

void IMTagsView::deleteButtonDidPushWithSender() {
  long index = deleteButton_->tag();
  // The number was stored at the tap on the tag, so it is checked against the present list before
  // use.
  if (index < 0 || static_cast<size_t>(index) >= tagsMade_.size()) return;
  hideDeleteButton();
  removeTag(tagsMade_[static_cast<size_t>(index)], true);
}

// ---- The edit filter ----

bool IMTagsView::isFinishingString(const std::string& text) {
  if (text == "\n") return true;
  // When single spaces are allowed, the first space is kept as text and only a second one right
  // after it finishes the tag. Typing "new york" and two spaces thus makes one tag, as the "y"
  // clears the flag set by the first space. This changes state, so it must run once per edit.
  if (text == " ") {
    if (allowToUseSingleSpace_ && !readyToFinishMaking_) {
      readyToFinishMaking_ = true;
      return false;
    }
    readyToFinishMaking_ = false;
    return true;
  }
  readyToFinishMaking_ = false;
  return false;
}

void IMTagsView::finishTyping(const std::string& fieldText, bool newline) {
  // fieldText is the text before the edit, so the separator never gets into the tag. A marker
  // alone also counts as one character, but addTagToLast trims it to nothing and returns. The
  // field is reset even when the tag was refused.
  if (ns_composed_character_count(fieldText) >= 1) {
    addTagToLast(fieldText, true);
    tagInputView_->setText(kMarker);
  }
  if (newline) tagInputView_->resignFirstResponder();
}

void IMTagsView::handleBackspaceOnEmpty() {
  // One character here means the marker alone, that is, a field that looks empty. The first
  // backspace only sets readyToDelete_, and the next one removes the last tag, so a single key
  // press too many costs no tag.
  if (ns_composed_character_count(tagInputView_->text()) != 1) return;
  if (!readyToDelete_) {
    readyToDelete_ = true;
    return;
  }
  if (tagsMade_.empty()) return;
  readyToDelete_ = false;
  removeTag(tagsMade_.back(), true);
}

// Decides on each edit before the field applies it; false leaves the field's text as this method
// set it. A separator finishes the tag, then the delegate may refuse the predicted text, then the
// length limit applies, and deletions at the marker are handled here.
bool IMTagsView::textFieldShouldChangeCharactersInRange(UITextField& field, NSRange range, const std::string& text) {
  const std::string current = field.text();
  if (isFinishingString(text)) {
    finishTyping(current, text == "\n");
    return false;
  }
  std::string after = replacedRange(current, range, text);
  auto d = delegate();
  if (d && !d->tagWriteViewWithViewShouldChangeText(*this, after)) return false;
  size_t n = ns_composed_character_count(current);
  if (!text.empty()) {
    // The count includes the marker. With a limit of 10, the marker and nine typed characters fill
    // the field, and one more makes 11 and is refused.
    if (static_cast<int64_t>(n + ns_composed_character_count(text)) > maxTagLength_) return false;
  } else if (n <= 1) {
    if (n == 1 && current != kMarker) {
      // The one typed character goes and the marker takes its place, so
      // the next backspace reaches the tags again.
      field.setText(kMarker);
      setNeedsLayout();
    } else {
      handleBackspaceOnEmpty();
    }
    return false;
  }
  // The field doesn't hold the new text yet, so the box is sized from the predicted one, and the
  // content width changes by the difference between the two.
  CGRect box = inputBaseView_->frame();
  inputBaseView_->setFrame(CGRectMake(box.origin.x, box.origin.y, inputWidth(after), box.size.height));
  CGSize content = scrollView_->contentSize();
  content.width += inputWidth(after) - inputWidth(current);
  scrollView_->setContentSize(content);
  scrollInputIntoView();
  if (d) d->tagWriteViewWithViewDidChangeText(*this, current);
  return true;
}

void IMTagsView::textFieldDidBeginEditing(UITextField& field) {
  if (auto d = delegate()) d->tagWriteViewDidBeginEditingWithView(*this);
  // While editing, the marker stands in for an empty text, which is what lets a backspace reach
  // the tags.
  if (field.text().empty()) field.setText(kMarker);
}

void IMTagsView::textFieldDidEndEditing(UITextField& field) {
  if (auto d = delegate()) d->tagWriteViewDidEndEditingWithView(*this);
  // A marker left alone is taken out, so the field is really empty and its placeholder can show.
  if (field.text() == kMarker) field.setText("");
}

bool IMTagsView::textFieldShouldReturn(UITextField& field) {
  // Sends the return key through the same filter as a typed newline, as an insertion at the end of
  // the text. The filter does all the work, so the field is told not to act itself.
  textFieldShouldChangeCharactersInRange(field, NSMakeRange(NSString::length(field.text()), 0), "\n");
  return false;
}
