/*
 * Turns touches on the box into its transform, and a tap into typing. Each touch goes in desktop
 * coordinates to the tracker mpz_, whose rebuilt transform passes through the right-angle snap
 * onto the view; a lift after movement then commits the state through the controller. While
 * typing, the live text view stands in for the text drawn by the layer, and becomeFirstResponder
 * and doneEditing swap the two. The controller is held weakly, so each use checks that it still
 * exists.
 */
#include "desktop/IMTextView.h"

#include <cmath>

#include "canvas/SketchView.h"
#include "desktop/IMTextController.h"
#include "desktop/right_angle.h"
#include "platform/base/im_clock.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UITextView.h"
#include "platform/uikit/UITouch.h"
#include "raster/IMLayer.h"
#include "util/transform.h"

namespace {

mpz_xform_s to_mpz(CGAffineTransform t) { return {t.a, t.b, t.c, t.d, t.tx, t.ty}; }
CGAffineTransform from_mpz(mpz_xform_s t) { return CGAffineTransformMake(t.a, t.b, t.c, t.d, t.tx, t.ty); }
// The touch object's address is its identity, so the down, move and up of one finger must come
// with the same object.
uint64_t touch_id(const std::shared_ptr<UITouch>& touch) { return uint64_t(reinterpret_cast<uintptr_t>(touch.get())); }

}  // namespace

IMTextView::IMTextView() : UIView(CGRectMake(0, 0, 100, 100)) {
  setCenter(CGPointZero);
  layer()->setBorderWidth(1);
  layer()->setBorderColor(UIColor::colorWithWhite(0.5, 1)->CGColor());
  setUserInteractionEnabled(true);
  setMultipleTouchEnabled(true);
  mpz_reset(&mpz_, {0, 0});
  textView_ = UITextView::make(bounds());
  textView_->setEditable(true);
  textView_->setScrollEnabled(false);
  textView_->setTextContainerInset(UIEdgeInsets{0, 0, 0, 0});
  textView_->setAllowsEditingTextAttributes(true);
  textView_->setBackgroundColor(UIColor::clearColor());
  // Off until typing starts, so that touches reach the box and move it. becomeFirstResponder and
  // doneEditing switch interaction, hidden and alpha together.
  textView_->setUserInteractionEnabled(false);
  textView_->setHidden(true);
  textView_->setAlpha(0);
}

std::shared_ptr<IMTextView> IMTextView::make() {
  auto view = std::make_shared<IMTextView>();
  view->addSubview(view->textView_);
  // The view keeps the recogniser and the recogniser keeps this block; a strong pointer in it
  // would keep the view alive for good.
  std::weak_ptr<IMTextView> weak = view;
  auto tap = std::make_shared<UITapGestureRecognizer>(view, [weak](UIGestureRecognizer& sender) {
    if (const auto box = weak.lock()) box->onTap(sender);
  });
  tap->setDelegate(view);
  view->addGestureRecognizer(tap);
  return view;
}

void IMTextView::setBounds(CGRect bounds) {
  UIView::setBounds(bounds);
  if (textView_) textView_->setFrame(bounds);
}

void IMTextView::setFrame(CGRect frame) {
  UIView::setFrame(frame);
  if (textView_) textView_->setBounds(bounds());
}

void IMTextView::setTransform(CGAffineTransform t) {
  UIView::setTransform(t);
  const float scale = transform_get_scale(t);
  // At scale 2 the border is 0.5 wide in box units and shows as 1. A scale of 0 must not reach the
  // division.
  layer()->setBorderWidth(scale != 0 ? 1 / CGFloat(scale) : 1);
}

bool IMTextView::becomeFirstResponder() {
  textView_->setHidden(false);
  textView_->setUserInteractionEnabled(true);
  textView_->setAlpha(1);
  if (const auto c = controller()) {
    // The flag has to be set before the redraw, or the layer would still draw its text beneath the
    // live one.
    if (const auto layer = c->layer()) layer->setTextHiddenForEditing(true);
    c->rerasterizeLayer();
  }
  return textView_->becomeFirstResponder();
}

// Swaps the display back but does not resign the text view; ending the typing itself is up to the
// caller.
void IMTextView::doneEditing() {
  textView_->setUserInteractionEnabled(false);
  textView_->setHidden(true);
  textView_->setAlpha(0);
  if (const auto c = controller()) {
    if (const auto layer = c->layer()) layer->setTextHiddenForEditing(false);
    c->rerasterizeLayer();
  }
}

void IMTextView::onTap(UIGestureRecognizer& sender) {
  if (sender.state() != UIGestureRecognizerStateEnded) return;
  becomeFirstResponder();
  const size_t at = textView_->closestPositionToPoint(sender.locationInView(textView_));
  textView_->setSelectedRange(NSMakeRange(at, 0));
}

// With a finger still tracked, a tap has to be short and still: 0.3 seconds with 4 points of drift
// passes, 0.6 seconds or 12 points does not.
bool IMTextView::gestureRecognizerShouldBegin(UIGestureRecognizer&) {
  if (!mpz_active(&mpz_)) return true;
  return im_clock_now() - touchTime_ <= kTapSeconds && mpz_pan_distance(&mpz_) <= kTapDistance;
}

bool IMTextView::pointInside(CGPoint p, const std::shared_ptr<UIEvent>& event) const {
  // While a finger is on the box, points outside it count as inside too, so a second finger can
  // land beside a small box and join the gesture.
  return UIView::pointInside(p, event) || mpz_active(&mpz_);
}

void IMTextView::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  // Only the first finger restarts the clock and the tracker; later ones join the running gesture.
  if (!mpz_active(&mpz_)) {
    touchTime_ = float(im_clock_now());
    mpz_reset(&mpz_, {0, 0});
  }
  const auto desktop = superview();
  for (const auto& touch : touches) {
    // Measured in the superview, because the box's own coordinates shift with each transform set
    // during the gesture.
    const CGPoint p = touch->locationInView(desktop);
    mpz_touch_down(&mpz_, touch_id(touch), {p.x, p.y}, to_mpz(transform()));
  }
}

CGAffineTransform IMTextView::snapped(CGAffineTransform x, const std::shared_ptr<UIEvent>& event) {
  const UITouchSet mine = event ? event->touchesForView(sharedView()) : UITouchSet{};
  if (mine.size() < 2) return x;
  float translation[2], scale[2], rotation = 0, shear = 0;
  if (!transform_decompose(CATransform3DMakeAffineTransform(x), translation, scale, &rotation, &shear)) return x;
  const auto c = controller();
  const auto canvas = c ? c->sketchView() : nullptr;
  const float rc = canvas ? transform_get_angle(canvas->transform()) : 0;
  if (!angle_near_right_angle(rotation - rc, kSnapDegrees)) return x;
  // The snap works on the turn relative to the canvas. With the canvas at 30 degrees and the box
  // at 117, the difference of 87 snaps to 90 and the box goes to 120.
  const float snappedAngle = angle_snap_right_angle(rotation - rc, kSnapDegrees) + rc;
  CGAffineTransform out =
      CATransform3DGetAffineTransform(transform_make(translation[0], translation[1], scale[0], scale[1], snappedAngle));
  // Keep the point between the fingers where it is.
  CGPoint mean = {0, 0};
  for (const auto& touch : mine) {
    const CGPoint p = touch->locationInView(sharedView());
    mean.x += p.x / CGFloat(mine.size());
    mean.y += p.y / CGFloat(mine.size());
  }
  const CGSize size = bounds().size;
  const CGPoint v = {(mean.x - size.width / 2) * scale[0], (mean.y - size.height / 2) * scale[0]};
  auto turn = [&](float angle) {
    return CGPointMake(std::cos(angle) * v.x - std::sin(angle) * v.y, std::sin(angle) * v.x + std::cos(angle) * v.y);
  };
  // Snapping turns the box about its centre, which would slide it under the fingers. For v = (100,
  // 0) turned from 87 to 90 degrees, the point goes from about (5.2, 99.9) to (0, 100), so the box
  // is shifted by (5.2, -0.1).
  const CGPoint before = turn(rotation), after = turn(snappedAngle);
  out.tx += before.x - after.x;
  out.ty += before.y - after.y;
  return out;
}

void IMTextView::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  const auto desktop = superview();
  for (const auto& touch : touches) {
    const CGPoint p = touch->locationInView(desktop);
    if (!mpz_touch_move(&mpz_, touch_id(touch), {p.x, p.y})) continue;
    // The snap touches only the transform shown; the tracker keeps the raw one, so turning on past
    // the limit frees the box again.
    setTransform(snapped(from_mpz(build_xform(&mpz_)), event));
    moved_ = true;
    if (xformBlock_) xformBlock_();
  }
}

void IMTextView::touchesGone(const UITouchSet& touches) {
  // The tracker takes the transform as shown, snap included, as each finger leaves.
  for (const auto& touch : touches) mpz_touch_up(&mpz_, touch_id(touch), to_mpz(transform()));
  // A touch that never moved the box commits nothing, so a plain tap adds no undo step.
  if (!moved_) return;
  moved_ = false;
  if (const auto c = controller()) c->updateLayerContents();
}

void IMTextView::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) { touchesGone(touches); }

void IMTextView::touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  // A cancelled gesture keeps its movement and commits it like a finished one.
  touchesGone(touches);
}
