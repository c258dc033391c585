// The reference picture under the fingers: each move sets the view
// transform to where the gesture step started (originalTransform) followed
// by the fingers' increment since their cached begin points, with the
// scale held to [1/32, 64]; while picking colours, touches pick instead.
#include <algorithm>
#include <cmath>

#include "canvas/SketchView.h"
#include "colorlayers/ColorSampleView.h"
#include "desktop/ReferenceFloater.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UITouch.h"

namespace {

CGPoint offset_from(CGPoint p, CGPoint o) { return CGPointMake(p.x - o.x, p.y - o.y); }

bool holds_touch(const UITouchSet& touches, const UITouch* touch) {
  return std::any_of(touches.begin(), touches.end(), [touch](const auto& t) { return t.get() == touch; });
}

}  // namespace

// ---- begin points ----

void ReferenceFloater::cacheBeginPointForTouches(const UITouchSet& touches) {
  const auto parent = superview();
  for (const auto& t : touches) {
    const CGPoint p = t->locationInView(parent);
    const auto at = std::find_if(touchBeginPoints_.begin(), touchBeginPoints_.end(),
                                 [&](const auto& e) { return e.first == t.get(); });
    if (at != touchBeginPoints_.end())
      at->second = p;
    else
      touchBeginPoints_.emplace_back(t.get(), p);
  }
}

void ReferenceFloater::removeTouchesFromCache(const UITouchSet& touches) {
  std::erase_if(touchBeginPoints_, [&](const auto& e) { return holds_touch(touches, e.first); });
}

bool ReferenceFloater::beginPoint(const UITouch& touch, CGPoint* point) const {
  for (const auto& [t, p] : touchBeginPoints_)
    if (t == &touch) {
      *point = p;
      return true;
    }
  return false;
}

UITouchSet ReferenceFloater::ownTouches(const std::shared_ptr<UIEvent>& event) {
  return event ? event->touchesForView(sharedView()) : UITouchSet();
}

// ---- the increment ----

CGAffineTransform ReferenceFloater::incrementalTransformWithTouches(const UITouchSet& touches) const {
  std::vector<const UITouch*> sorted;
  for (const auto& t : touches) sorted.push_back(t.get());
  std::sort(sorted.begin(), sorted.end(), [](const UITouch* a, const UITouch* b) { return a->compareAddress(*b) < 0; });
  if (sorted.empty()) return CGAffineTransformIdentity;
  const auto parent = superview();
  CGPoint p0;
  if (!beginPoint(*sorted[0], &p0)) return CGAffineTransformIdentity;
  const CGPoint here0 = sorted[0]->locationInView(parent);
  if (sorted.size() == 1) return CGAffineTransformMakeTranslation(here0.x - p0.x, here0.y - p0.y);
  CGPoint p1;
  if (!beginPoint(*sorted[1], &p1)) return CGAffineTransformMakeTranslation(here0.x - p0.x, here0.y - p0.y);
  // Measured from the point the view turns about.
  const CGPoint o = center();
  p0 = offset_from(p0, o);
  p1 = offset_from(p1, o);
  const CGPoint q0 = offset_from(here0, o), q1 = offset_from(sorted[1]->locationInView(parent), o);
  const CGPoint v = offset_from(p0, p1), w = offset_from(q0, q1);
  const double v2 = v.x * v.x + v.y * v.y;
  if (v2 < 0.1) return CGAffineTransformMakeTranslation(q0.x - p0.x, q0.y - p0.y);
  // The similarity (a, b, −b, a) that carries p0 − p1 onto q0 − q1, then p0 onto q0.
  const double a = (v.x * w.x + v.y * w.y) / v2, c = (v.y * w.x - v.x * w.y) / v2, b = -c;
  return CGAffineTransform{a, b, c, a, q0.x - (a * p0.x + c * p0.y), q0.y - (b * p0.x + a * p0.y)};
}

void ReferenceFloater::setConstrainedTransform(CGAffineTransform transform) {
  const CGFloat s = std::hypot(transform.a, transform.b);
  if (s > 0 && (s < kMinScale || s > kMaxScale)) {
    const CGFloat k = std::clamp(s, kMinScale, kMaxScale) / s;
    transform = CGAffineTransformScale(transform, k, k);
  }
  setTransform(transform);
}

void ReferenceFloater::updateOriginalTransformForTouches(const UITouchSet& touches) {
  if (touches.empty()) return;
  setConstrainedTransform(CGAffineTransformConcat(originalTransform_, incrementalTransformWithTouches(touches)));
  originalTransform_ = transform();
}

void ReferenceFloater::resetTransform() {
  setTransform(CGAffineTransformIdentity);
  originalTransform_ = CGAffineTransformIdentity;
}

// ---- touches ----

void ReferenceFloater::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  if (touches.empty()) return;
  lastTouchPos_ = touches.front()->locationInView(sharedView());
  if (colorPickingEnabled_) {
    colorPick(lastTouchPos_);
    NSNotificationCenter::defaultCenter()->postNotificationName(IMColorSampleCapturedNotification,
                                                                NSAny::object(sharedView()));
    return;
  }
  UITouchSet others;
  for (const auto& t : ownTouches(event))
    if (!holds_touch(touches, t.get())) others.push_back(t);
  if (!others.empty()) {
    updateOriginalTransformForTouches(others);
    cacheBeginPointForTouches(others);
  }
  cacheBeginPointForTouches(touches);
}

void ReferenceFloater::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  if (touches.empty()) return;
  lastTouchPos_ = touches.front()->locationInView(sharedView());
  if (colorPickingEnabled_) {
    if (colorSampleView_) colorSampleView_->setCenter(lastTouchPos_);
    colorPick(lastTouchPos_);
    return;
  }
  setConstrainedTransform(CGAffineTransformConcat(originalTransform_, incrementalTransformWithTouches(ownTouches(event))));
}

void ReferenceFloater::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  if (touches.empty()) return;
  lastTouchPos_ = touches.front()->locationInView(sharedView());
  endColorPicking(lastTouchPos_);
  originalTransform_ = transform();
  removeTouchesFromCache(touches);
  UITouchSet remaining;
  for (const auto& t : ownTouches(event))
    if (!holds_touch(touches, t.get())) remaining.push_back(t);
  cacheBeginPointForTouches(remaining);
}

void ReferenceFloater::touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  touchesEnded(touches, event);
}
