/*
 * Maps a value to a thumb position and back. Setters clamp the value and ask for a redraw;
 * thumbRectForBounds turns the value into a rectangle used for both drawing and grabbing, and
 * valueAt is its inverse for a moving finger. A drag must start in beginTrackingWithTouch, which
 * sets the flag and grab offset that the later tracking calls rely on.
 */
#include "platform/uikit/UISlider.h"

#include <algorithm>

#include "platform/cg/cg_current_context.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIViewRenderer.h"

UISlider::UISlider(CGRect frame) : UIControl(frame) { setOpaque(false); }

void UISlider::setValue(float v, bool) {
  // std::clamp needs its lower bound not to exceed the upper one, which the inner max ensures.
  value_ = std::clamp(v, min_, std::max(min_, max_));
  setNeedsDisplay();
}

void UISlider::setMinimumValue(float v) {
  min_ = v;
  // The other end is pushed along so the range never inverts: raising the minimum of 0..1 to 5
  // gives 5..5, and setting the value again then clamps it to 5.
  if (max_ < min_) max_ = min_;
  setValue(value_);
}

void UISlider::setMaximumValue(float v) {
  max_ = v;
  if (min_ > max_) min_ = max_;
  setValue(value_);
}

std::shared_ptr<UIImage> UISlider::thumbImageForState(unsigned s) const {
  auto it = thumbs_.find(s);
  // A state without its own image uses the normal one; null means the plain round thumb is drawn.
  if (it == thumbs_.end()) it = thumbs_.find(UIControlStateNormal);
  return it == thumbs_.end() ? nullptr : it->second;
}

CGRect UISlider::trackRectForBounds(CGRect b) const {
  return CGRectMake(b.origin.x, CGRectGetMidY(b) - kTrackHeight / 2, b.size.width, kTrackHeight);
}

CGRect UISlider::thumbRectForBounds(CGRect b, CGRect track, float v) const {
  auto image = thumbImageForState(state());
  CGSize size = image ? image->size() : CGSizeMake(kThumbSize, kThumbSize);
  CGFloat range = max_ - min_;
  // An empty range would divide by zero, so the thumb then rests at the left end. Otherwise, a
  // 128-point track and a 28-point thumb leave 100 points of travel, and 0.25 in 0..1 puts the
  // thumb's left edge at 25.
  CGFloat t = range > 0 ? (v - min_) / range : 0;
  CGFloat travel = track.size.width - size.width;
  CGFloat x = track.origin.x + t * std::max<CGFloat>(0, travel);
  return CGRectMake(x, CGRectGetMidY(b) - size.height / 2, size.width, size.height);
}

float UISlider::valueAt(CGPoint p) const {
  CGRect track = trackRectForBounds(bounds());
  // Only the thumb's width is used here, so any value would do.
  CGRect thumb = thumbRectForBounds(bounds(), track, min_);
  CGFloat travel = track.size.width - thumb.size.width;
  if (travel <= 0) return min_;
  // Works on the thumb's centre: on the same 128-point track, a finger at 69 that grabbed 5 points
  // right of centre gives (69 − 5 − 14) / 100 = 0.5.
  CGFloat t = (p.x - grabOffset_ - track.origin.x - thumb.size.width / 2) / travel;
  return min_ + static_cast<float>(std::clamp<CGFloat>(t, 0, 1)) * (max_ - min_);
}

bool UISlider::beginTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>&) {
  CGPoint p = touch->locationInView(sharedView());
  CGRect thumb = thumbRectForBounds(bounds(), trackRectForBounds(bounds()), value_);
  // The thumb is grabbed within a margin around it.
  dragging_ = CGRectContainsPoint(CGRectInset(thumb, -10, -10), p);
  // Remembering where the thumb was grabbed keeps it from jumping to centre under the finger.
  grabOffset_ = dragging_ ? p.x - CGRectGetMidX(thumb) : 0;
  return dragging_;
}

bool UISlider::continueTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) {
  if (!dragging_) return false;
  float before = value_;
  setValue(valueAt(touch->locationInView(sharedView())));
  // The comparison uses the clamped value, so dragging on past an end sends nothing more.
  if (continuous_ && value_ != before) sendActionsForControlEvents(UIControlEventValueChanged, event);
  return true;
}

void UISlider::endTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) {
  if (!dragging_) return;
  dragging_ = false;
  float before = value_;
  setValue(valueAt(touch->locationInView(sharedView())));
  // A non-continuous slider reports here even if the value is unchanged; a continuous one only if
  // this last point moved it.
  if (!continuous_ || value_ != before) sendActionsForControlEvents(UIControlEventValueChanged, event);
}

CGSize UISlider::sizeThatFits(CGSize size) const { return CGSizeMake(size.width > 0 ? size.width : 100, 34); }

void UISlider::drawRect(CGRect) {
  auto ctx = cg_current_context();
  if (!ctx) return;
  CGRect track = trackRectForBounds(bounds());
  CGRect thumb = thumbRectForBounds(bounds(), track, value_);
  // The two track parts meet under the thumb's centre, which hides the seam.
  CGFloat split = CGRectGetMidX(thumb);
  CGRect left = CGRectMake(track.origin.x, track.origin.y, split - track.origin.x, track.size.height);
  CGRect right = CGRectMake(split, track.origin.y, CGRectGetMaxX(track) - split, track.size.height);
  auto minTint = minTint_ ? minTint_ : tintColor();
  auto maxTint = maxTint_ ? maxTint_ : UIColor::colorWithWhite(0.8, 1);
  if (minTrack_) UIDrawResizableImageInRect(ctx, *minTrack_, left);
  else { CGContextSetFillColorWithColor(ctx, minTint->CGColor()); CGContextFillRect(ctx, left); }
  if (maxTrack_) UIDrawResizableImageInRect(ctx, *maxTrack_, right);
  else { CGContextSetFillColorWithColor(ctx, maxTint->CGColor()); CGContextFillRect(ctx, right); }
  if (auto image = thumbImageForState(state())) {
    UIDrawImageInRect(ctx, image->CGImage(), thumb);
    return;
  }
  // The grey disc, one point lower, is drawn first so that its edge shows below the white one as a
  // shadow.
  CGContextSetFillColorWithColor(ctx, UIColor::colorWithWhite(0.6, 1)->CGColor());
  CGContextFillEllipseInRect(ctx, CGRectOffset(thumb, 0, 1));
  CGContextSetFillColorWithColor(ctx, UIColor::whiteColor()->CGColor());
  CGContextFillEllipseInRect(ctx, CGRectInset(thumb, 0.5, 0.5));
}
