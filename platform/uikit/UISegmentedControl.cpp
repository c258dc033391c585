/*
 * Keeps an ordered list of segments, a selected index and title attributes by control state, and
 * works on equal slices of the bounds for both touches and drawing. Edits to the list shift or
 * clear the selection, so that it goes on naming the same segment or none. When a touch ends, its
 * point is turned into a segment index, the selection is set and value-changed is sent. Drawing
 * reads the same state: the fill of the selected slice, then each image or title, then the
 * dividers and the border.
 */
#include "platform/uikit/UISegmentedControl.h"

#include <algorithm>
#include <cmath>

#include "platform/cg/cg_current_context.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIViewRenderer.h"

namespace {

// A selected title over the tint: white on a dark tint, near black on a
// light one, so it stays readable whatever the theme.
std::shared_ptr<UIColor> titleOn(const std::shared_ptr<UIColor>& tint) {
  // The weighted sum below is the tint's perceived brightness from 0 to 1. Yellow (1, 1, 0) gives
  // 0.886 and gets the near-black title, pure blue gives 0.114 and gets white. A null tint, or one
  // that can't give its RGB components, gets white too.
  CGFloat r = 0, g = 0, b = 0, a = 0;
  if (!tint || !tint->getRed(&r, &g, &b, &a)) return UIColor::whiteColor();
  return 0.299 * r + 0.587 * g + 0.114 * b > 0.6 ? UIColor::colorWithWhite(0.1, 1) : UIColor::whiteColor();
}

}  // namespace

// The segments are stored before sizing because sizeThatFits measures them. During construction
// that virtual call runs this class's version, even for a subclass that overrides it.
UISegmentedControl::UISegmentedControl(const std::vector<std::string>& items) : UIControl(CGRectZero) {
  for (auto& item : items) segments_.push_back({item, nullptr, true});
  setOpaque(false);
  CGSize s = sizeThatFits(CGSizeZero);
  setFrame(CGRectMake(0, 0, s.width, s.height));
}

void UISegmentedControl::insertSegment(Segment segment, size_t index) {
  // An index past the end appends.
  index = std::min(index, segments_.size());
  segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(index), std::move(segment));
  // A selected segment at or after the insertion point moves one place right: with 1 selected,
  // inserting at 1 makes it 2. No selection (−1) is below every index and stays as it is.
  if (selected_ >= static_cast<long>(index)) ++selected_;
  setNeedsDisplay();
}

void UISegmentedControl::insertSegmentWithTitle(const std::string& title, size_t index, bool) {
  insertSegment({title, nullptr, true}, index);
}

void UISegmentedControl::insertSegmentWithImage(const std::shared_ptr<UIImage>& image, size_t index, bool) {
  insertSegment({"", image, true}, index);
}

void UISegmentedControl::removeSegmentAtIndex(size_t index, bool) {
  if (index >= segments_.size()) return;
  segments_.erase(segments_.begin() + static_cast<std::ptrdiff_t>(index));
  // Removing the selected segment clears the selection; removing one before it moves the index
  // down, so 2 becomes 1 when segment 0 goes. No value-changed is sent for either.
  if (selected_ == static_cast<long>(index)) selected_ = UISegmentedControlNoSegment;
  else if (selected_ > static_cast<long>(index)) --selected_;
  setNeedsDisplay();
}

void UISegmentedControl::removeAllSegments() {
  segments_.clear();
  selected_ = UISegmentedControlNoSegment;
  setNeedsDisplay();
}

std::string UISegmentedControl::titleForSegmentAtIndex(size_t index) const {
  return index < segments_.size() ? segments_[index].title : std::string();
}
void UISegmentedControl::setTitle(const std::string& title, size_t index) {
  // The whole segment is replaced, which drops its image; otherwise drawRect would go on
  // preferring the image to the new title. The enabled flag is carried over.
  if (index < segments_.size()) segments_[index] = {title, nullptr, segments_[index].enabled};
  setNeedsDisplay();
}
std::shared_ptr<UIImage> UISegmentedControl::imageForSegmentAtIndex(size_t index) const {
  return index < segments_.size() ? segments_[index].image : nullptr;
}
void UISegmentedControl::setImage(const std::shared_ptr<UIImage>& image, size_t index) {
  if (index < segments_.size()) segments_[index] = {"", image, segments_[index].enabled};
  setNeedsDisplay();
}
void UISegmentedControl::setEnabled(bool enabled, size_t index) {
  // No redraw is requested, since drawRect doesn't read this flag; it decides whether a touch can
  // select the segment.
  if (index < segments_.size()) segments_[index].enabled = enabled;
}
bool UISegmentedControl::isEnabledForSegmentAtIndex(size_t index) const {
  return index < segments_.size() && segments_[index].enabled;
}

void UISegmentedControl::setSelectedSegmentIndex(long index) {
  // The size is cast to a signed type so that −1 passes as a valid "none". Setting the index from
  // code sends no value-changed.
  if (index < UISegmentedControlNoSegment || index >= static_cast<long>(segments_.size())) return;
  selected_ = index;
  setNeedsDisplay();
}

void UISegmentedControl::setTitleTextAttributes(const UISegmentTitleAttributes& attributes, unsigned state) {
  attributes_[state] = attributes;
  setNeedsDisplay();
}

UISegmentTitleAttributes UISegmentedControl::titleTextAttributesForState(unsigned state) const {
  auto it = attributes_.find(state);
  return it == attributes_.end() ? UISegmentTitleAttributes{} : it->second;
}

long UISegmentedControl::segmentIndexAtPoint(CGPoint p) const {
  if (segments_.empty() || !CGRectContainsPoint(bounds(), p)) return UISegmentedControlNoSegment;
  // With three segments over 300 points each is 100 wide, so x = 250 gives 2.5 and index 2. The
  // cap at the last index guards against rounding in the division near the right edge.
  CGFloat w = bounds().size.width / segments_.size();
  return std::min(static_cast<long>(segments_.size()) - 1, static_cast<long>((p.x - bounds().origin.x) / w));
}

void UISegmentedControl::endTrackingWithTouch(const std::shared_ptr<UITouch>& touch,
                                              const std::shared_ptr<UIEvent>& event) {
  long index = segmentIndexAtPoint(touch->locationInView(sharedView()));
  // A touch that ends outside the bounds or on a disabled segment leaves the selection alone and
  // sends nothing.
  if (index < 0 || !segments_[static_cast<size_t>(index)].enabled) return;
  // Touching the segment already selected sends nothing, except on a momentary control, where
  // every touch counts as a press.
  bool changed = index != selected_ || momentary_;
  selected_ = index;
  if (changed) sendActionsForControlEvents(UIControlEventValueChanged, event);
  // The index is cleared only after the actions are sent, so that their handlers can still read
  // which segment was pressed.
  if (momentary_) selected_ = UISegmentedControlNoSegment;
  setNeedsDisplay();
}

CGSize UISegmentedControl::sizeThatFits(CGSize) const {
  CGFloat widest = 0;
  auto font = UIFont::systemFontOfSize(13);
  for (auto& s : segments_) {
    CGSize size = s.image ? s.image->size() : sizeWithAttributes(s.title, UITextAttributes(font, nullptr));
    widest = std::max(widest, size.width);
  }
  // All segments get the width of the widest one plus 20 points: a widest title of 40 in three
  // segments gives 180. An empty control is sized as if it had one segment, 20 wide.
  return CGSizeMake(std::ceil((widest + 20) * static_cast<CGFloat>(std::max<size_t>(1, segments_.size()))), 32);
}

UISegmentLabelAppearance& UISegmentedControl::labelAppearance() {
  // One instance shared by all controls and handed out by reference. Changing it doesn't redraw
  // controls already on screen.
  static UISegmentLabelAppearance appearance;
  return appearance;
}

void UISegmentedControl::drawRect(CGRect) {
  auto ctx = cg_current_context();
  if (!ctx || segments_.empty()) return;
  CGRect b = bounds();
  CGFloat w = b.size.width / segments_.size();
  auto tint = tintColor();
  for (size_t i = 0; i < segments_.size(); ++i) {
    CGRect r = CGRectMake(b.origin.x + w * i, b.origin.y, w, b.size.height);
    bool on = static_cast<long>(i) == selected_;
    if (on) {
      CGContextSetFillColorWithColor(ctx, tint->CGColor());
      CGContextFillRect(ctx, r);
    }
    auto& seg = segments_[i];
    if (seg.image) {
      UIDrawImageInRect(ctx, seg.image->CGImage(), UIViewContentModeRect(UIViewContentModeCenter, seg.image->size(), r));
      continue;
    }
    // Only these two states are looked up. Selected attributes don't fall back to the normal ones;
    // a missing font or colour gets the defaults below.
    auto attrs = titleTextAttributesForState(on ? UIControlStateSelected : UIControlStateNormal);
    auto font = attrs.font ? attrs.font : UIFont::systemFontOfSize(13);
    auto color = attrs.foregroundColor ? attrs.foregroundColor : (on ? titleOn(tint) : tint);
    auto& look = labelAppearance();
    auto a = UITextAttributes(font, color, NSTextAlignmentCenter, look.lineBreakMode);
    CGSize size = sizeWithAttributes(seg.title, a);
    // A title 120 wide in a 60-point segment asks for scale 0.5, but a minimum of 0.7 wins and the
    // line break mode handles the rest. The size is measured again because the vertical centring
    // needs the new height.
    if (look.adjustsFontSizeToFitWidth && size.width > w && size.width > 0) {
      // Shrink to the segment's width, not below the minimum scale.
      CGFloat scale = std::max(w / size.width, look.minimumScaleFactor);
      a = UITextAttributes(font->fontWithSize(font->pointSize() * scale), color, NSTextAlignmentCenter,
                           look.lineBreakMode);
      size = sizeWithAttributes(seg.title, a);
    }
    drawInRect(seg.title, CGRectMake(r.origin.x, CGRectGetMidY(r) - size.height / 2, w, size.height), a);
  }
  // A one-point divider at every boundary (a selected segment's fill is the
  // same colour, so it shows only between unselected ones).
  CGContextSetFillColorWithColor(ctx, tint->CGColor());
  for (size_t i = 1; i < segments_.size(); ++i) {
    // Rounding puts the divider on a whole point; it fills the point just left of the boundary.
    CGFloat x = std::round(b.origin.x + w * static_cast<CGFloat>(i));
    CGContextFillRect(ctx, CGRectMake(x - 1, b.origin.y, 1, b.size.height));
  }
  // A stroke is centred on its path, so the half-point inset keeps the one-point border wholly
  // inside the bounds.
  CGContextSetStrokeColorWithColor(ctx, tint->CGColor());
  CGContextStrokeRectWithWidth(ctx, CGRectInset(b, 0.5, 0.5), 1);
}
