// The transform view's touches and handles: one or two fingers move, scale
// and turn the content through the scale limit and snapping; a handle drag
// rebuilds the transform from the four corners, and a step whose corners
// make no usable quadrilateral is refused, keeping the last good transform.
#include <algorithm>
#include <cmath>

#include "desktop/IMXformView.h"
#include "desktop/xform_geometry.h"
#include "panels/IMDashedLineView.h"
#include "platform/uikit/UITouch.h"
#include "util/transform.h"

namespace {

// Turns finger touches and handle drags into one stored transform, xform_, and keeps the handles,
// outline and snap lines drawn to match it. Finger gestures measure movement from
// touchBeginPoints_ and apply it to touchStartTransform_, so those two must change together
// whenever a finger lands or lifts. Handle drags work from the handles' own centres in the
// superview's coordinates and solve for the transform instead. The flags handleActive_ and
// interacting_ keep the two kinds of input apart and hold back edge handles until the input ends.
constexpr double kFade = 0.25;

// The touches in address order, as the finger transform takes them.
UITouchSet byIdentity(UITouchSet touches) {
  std::sort(touches.begin(), touches.end(), [](const auto& a, const auto& b) { return a.get() < b.get(); });
  return touches;
}

// Handles whose positions follow a dragged one (the edge handles between
// moved corners); bit i is handle i.
constexpr uint32_t kFollowers[8] = {0x30, 0x50, 0xA0, 0x60, 0x90, 0x90, 0x60, 0x00};
// The corners each edge handle sits between.
constexpr int kEdgeCorners[4][2] = {{0, 1}, {0, 2}, {1, 3}, {2, 3}};

}  // namespace

// Pairs each finger's cached begin point with its present position, using at most two fingers.
// Sorting by address keeps the choice and order of fingers the same from one event to the next;
// touches without a cached begin point are skipped.
CATransform3D IMXformView::incrementalTransformWithTouches(const UITouchSet& touches) const {
  std::vector<CGPoint> begin, current;
  for (const auto& touch : byIdentity(touches)) {
    auto cached = touchBeginPoints_.find(touch.get());
    if (cached == touchBeginPoints_.end()) continue;
    begin.push_back(cached->second);
    current.push_back(touch->locationInView(const_cast<IMXformView*>(this)->sharedView()));
    if (begin.size() == 2) break;
  }
  const CGPoint centre = CGPointMake(canvasSize_.width / 2, canvasSize_.height / 2);
  return xform_from_touches(begin.data(), current.data(), begin.size(), centre);
}

void IMXformView::cacheBeginPointForTouches(const UITouchSet& touches) {
  for (const auto& touch : touches) touchBeginPoints_[touch.get()] = touch->locationInView(self());
}

void IMXformView::removeTouchesFromCache(const UITouchSet& touches) {
  for (const auto& touch : touches) touchBeginPoints_.erase(touch.get());
}

void IMXformView::removeAllTouchesFromCache() { touchBeginPoints_.clear(); }

// Folds the movement so far into touchStartTransform_, then restarts measuring from the fingers'
// present positions. The transform must be computed before the begin points are overwritten. For
// example, a finger that went from x = 100 to 140 leaves its 40 in the start transform and gets
// 140 as its begin point, so the content does not jump when a second finger joins.
void IMXformView::updateOriginalTransformForTouches(const UITouchSet& touches) {
  if (!touches.empty()) {
    setConstrainedTransform(CATransform3DConcat(touchStartTransform_, incrementalTransformWithTouches(touches)));
    touchStartTransform_ = xform_;
  }
  cacheBeginPointForTouches(touches);
}

// The one route by which finger gestures change xform_. Scale is limited against xformOriginal_
// first, and snapping then works on the limited result, being told whether exactly one finger is
// cached.
void IMXformView::setConstrainedTransform(const CATransform3D& candidate) {
  CATransform3D t = xform_limit_scale(candidate, xformOriginal_);
  uint32_t bits = 0;
  if (snap_) t = xform_snap(t, canvasSize_, reach(), touchBeginPoints_.size() == 1, &bits);
  // A non-finite result is dropped before any state changes, so xform_, the handles and the snap
  // lines stay as they were.
  if (!xform_finite(t)) return;
  xform_ = t;
  setNeedsDisplay();
  placeHandles(0xFF);
  snapLinesShow(bits);
}

void IMXformView::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  // A handle drag owns the transform while it lasts, so finger touches are ignored until it ends.
  if (handleActive_) return;
  UITouchSet others;
  if (event) {
    for (const auto& touch : event->allTouches())
      if (std::find(touches.begin(), touches.end(), touch) == touches.end() &&
          touch->phase() != UITouchPhaseEnded && touch->phase() != UITouchPhaseCancelled)
        others.push_back(touch);
  }
  // Fingers already down have their movement absorbed before the new one is cached; otherwise the
  // old begin points would be combined with a different set of fingers.
  if (!others.empty()) {
    updateOriginalTransformForTouches(others);
  } else {
    // A new gesture: entries of touches that ended unseen must not count.
    removeAllTouchesFromCache();
  }
  cacheBeginPointForTouches(touches);
  if (auto d = xformDelegate_.lock()) d->transformBegin();
  startInteractive();
}

void IMXformView::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  if (handleActive_) return;
  // The event's full set is used because touches holds just the fingers that moved; a resting
  // second finger still counts for scale and turn. The result is rebuilt from touchStartTransform_
  // each time, so limiting and snapping do not accumulate.
  const UITouchSet all = event ? event->allTouches() : touches;
  setConstrainedTransform(CATransform3DConcat(touchStartTransform_, incrementalTransformWithTouches(all)));
}

void IMXformView::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  if (handleActive_) return;
  // The limited and snapped result becomes the new start. Ended touches leave the cache first
  // because the event still lists them; the fingers that remain are then cached at their present
  // positions, so the content holds still as one lifts.
  touchStartTransform_ = xform_;
  removeTouchesFromCache(touches);
  if (event) {
    UITouchSet remaining;
    for (const auto& touch : event->allTouches())
      if (touchBeginPoints_.count(touch.get())) remaining.push_back(touch);
    cacheBeginPointForTouches(remaining);
  }
  if (touchBeginPoints_.empty()) snapLinesClear();
  if (auto d = xformDelegate_.lock()) d->transformEnd();
  stopInteractive();
}

// A cancelled gesture keeps the transform it had reached; it is not rolled back.
void IMXformView::touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  touchesEnded(touches, event);
}

void IMXformView::startInteractive() {
  interacting_ = true;
  fadeHandles(0xFF, 0);
}

void IMXformView::stopInteractive() {
  // The flag must be cleared before placeHandles, which will not fade edge handles in while it is
  // set. Only the corners (0x0F) are faded in here, since placeHandles decides from each edge's
  // length whether its handle shows.
  interacting_ = false;
  fadeHandles(0x0F, 1);
  placeHandles(0xFF);
}

void IMXformView::fadeHandles(uint32_t mask, CGFloat alpha) {
  // Weak references let a handle be destroyed while its fade is still pending.
  std::vector<std::weak_ptr<TransformHandle>> faded;
  for (int i = 0; i < kHandleCount; i++)
    if ((mask >> i) & 1 && handles_[size_t(i)]) faded.push_back(handles_[size_t(i)]);
  UIView::animateWithDuration(kFade, [faded, alpha] {
    for (const auto& weak : faded)
      if (auto h = weak.lock()) h->setAlpha(alpha);
  });
}

// ---- placement ----

CGPoint IMXformView::convertToSuper(CGPoint p) const {
  auto container = superview();
  return container ? convertPointToView(p, container) : p;
}

// Corners are measured from the canvas centre: bit 0 of i picks the right side, bit 1 the bottom.
// On a 200 by 100 canvas, corner 1 is (100, -50) and corner 2 is (-100, 50).
CGPoint IMXformView::sourceCorner(int i) const {
  const double W = canvasSize_.width, H = canvasSize_.height;
  return CGPointMake((i & 1) ? W / 2 : -W / 2, (i & 2) ? H / 2 : -H / 2);
}

// Corner i of the quad in view pixels.
CGPoint IMXformView::cornerInView(int i) const {
  const CGPoint p = xform_map(xform_, sourceCorner(i));
  return CGPointMake(p.x + canvasSize_.width / 2, p.y + canvasSize_.height / 2);
}

void IMXformView::placeHandles(uint32_t mask) {
  if (canvasSize_.width == 0 || canvasSize_.height == 0 || !xformLayer_ || !handles_[0]) return;
  auto container = superview();
  // Handles live in the superview, so its scale is divided out to keep their size on screen: at a
  // container scale of 2 they are laid out at half kHandleSize.
  const double containerScale = container ? transform_get_scale(container->transform()) : 1;
  const double size = kHandleSize / (containerScale > 0 ? containerScale : 1);
  for (int i = 0; i < 4; i++) {
    if (!((mask >> i) & 1)) continue;
    const CGPoint c = convertToSuper(cornerInView(i));
    if (std::isfinite(c.x) && std::isfinite(c.y))
      handles_[size_t(i)]->setFrame(CGRectMake(c.x - size / 2, c.y - size / 2, size, size));
  }
  for (int e = 0; e < 4; e++) {
    if (!((mask >> (e + 4)) & 1)) continue;
    // Edge handles sit midway between the corner handles' current centres, which is why the
    // corners are placed first.
    const CGPoint a = handles_[size_t(kEdgeCorners[e][0])]->center();
    const CGPoint b = handles_[size_t(kEdgeCorners[e][1])]->center();
    TransformHandle& handle = *handles_[size_t(e + 4)];
    handle.setFrame(CGRectMake((a.x + b.x) / 2 - size / 2, (a.y + b.y) / 2 - size / 2, size, size));
    // An edge shorter than two handle sizes hides its handle, which would otherwise crowd the
    // corners.
    const CGFloat wish = std::hypot(a.x - b.x, a.y - b.y) < 2 * size ? 0 : 1;
    if (wish == handle.alpha()) continue;
    if (interacting_ || handleActive_) {
      if (wish == 0) handle.setAlpha(0);  // shown again when the drag or gesture ends
      continue;
    }
    std::weak_ptr<TransformHandle> weak = handles_[size_t(e + 4)];
    UIView::animateWithDuration(kFade, [weak, wish] {
      if (auto h = weak.lock()) h->setAlpha(wish);
    });
  }
  placeLines();
}

// Joins the corner handles' centres into the outline, so it has to run after the handles have
// moved.
void IMXformView::placeLines() {
  static const int kJoins[4][2] = {{0, 1}, {2, 0}, {1, 3}, {3, 2}};
  if (lines_.size() < 4 || !handles_[0]) return;
  for (int i = 0; i < 4; i++)
    lines_[size_t(i)]->placeFrom(handles_[size_t(kJoins[i][0])]->center(), handles_[size_t(kJoins[i][1])]->center());
}

CGPoint IMXformView::snapPoint(CGPoint p) {
  uint32_t bits = 0;
  const CGPoint snapped = xform_snap_point(p, canvasSize_, reach(), &bits);
  snapLinesShow(bits);
  return snapped;
}

void IMXformView::snapLinesShow(uint32_t bits) {
  const double W = canvasSize_.width, H = canvasSize_.height;
  for (size_t i = 0; i < snapLines_.size(); i++) {
    IMDashedLineView& line = *snapLines_[i];
    const bool shown = (bits >> i) & 1;
    line.setHidden(!shown);
    if (!shown) continue;
    // Vertical lines at x = 0, W, W/2; horizontal at y = 0, H, H/2.
    static const double kAt[6] = {0, 0, 1, 1, 0.5, 0.5};
    const bool vertical = i % 2 == 0;
    // Each line reaches ten canvas sizes either way from the origin, so it runs well past the
    // canvas edges. With W = 200, bit 2 shows a vertical line at x = 200.
    const CGPoint a = vertical ? CGPointMake(kAt[i] * W, -10 * H) : CGPointMake(-10 * W, kAt[i] * H);
    const CGPoint b = vertical ? CGPointMake(kAt[i] * W, 10 * H) : CGPointMake(10 * W, kAt[i] * H);
    line.placeFrom(convertToSuper(a), convertToSuper(b));
  }
}

// ---- handle drags ----

bool IMXformView::transformHandleBegin(size_t index) {
  if (handleActive_ || interacting_) return false;
  // All centres are recorded before anything moves; transformHandleMoved passes the four corner
  // ones to the solver as the drag's starting quad.
  for (int i = 0; i < kHandleCount; i++) handleStartPos_[size_t(i)] = handles_[size_t(i)]->center();
  fadeHandles(0xFF & ~(1u << index), 0);
  handleActive_ = true;
  if (auto d = xformDelegate_.lock()) d->transformBegin();
  interacting_ = true;
  return true;
}

void IMXformView::transformHandleMoved(size_t index) {
  if (index >= size_t(kHandleCount)) return;
  auto container = superview();
  TransformHandle& dragged = *handles_[index];
  if (snap_ && container) {
    // Snapping works in view pixels while handle centres are in the superview, so the point is
    // converted there and back.
    const CGPoint inView = container->convertPointToView(dragged.center(), sharedView());
    dragged.setCenter(convertToSuper(snapPoint(inView)));
  }
  CGPoint start[4], current[4], corners[4];
  for (int i = 0; i < 4; i++) {
    start[i] = handleStartPos_[size_t(i)];
    current[i] = handles_[size_t(i)]->center();
  }
  CATransform3D t;
  bool ok = xform_handle_corners(index, dragged.center(), start, current, distortMode_, corners);
  CGPoint inView[4];
  for (int i = 0; ok && i < 4; i++) inView[i] = container ? container->convertPointToView(corners[i], sharedView()) : corners[i];
  // The corners are solved in view coordinates into a local t, so a refusal leaves xform_
  // untouched for placeHandles to restore from.
  ok = ok && xform_from_corners(inView, canvasSize_, &t);
  if (!ok) {
    // Refused: the handles go back to the last good quad.
    placeHandles(0x0F);
    // A dragged edge handle is put back after the corners, because its place is computed from
    // theirs.
    if (index >= 4) placeHandles(1u << index);
    return;
  }
  for (int i = 0; i < 4; i++)
    if (size_t(i) != index) handles_[size_t(i)]->setCenter(corners[i]);
  // Both are set so that a later finger gesture starts from this shape. This path assigns directly
  // and does not pass through setConstrainedTransform.
  xform_ = touchStartTransform_ = t;
  setNeedsDisplay();
  placeHandles(kFollowers[index]);
  placeLines();
}

void IMXformView::transformHandleEnd() {
  // Cleared before stopInteractive, whose placeHandles call would otherwise keep short-lived
  // hidden edge handles from fading back in.
  handleActive_ = false;
  if (auto d = xformDelegate_.lock()) d->transformEnd();
  stopInteractive();
  // Distort mode lasts for one drag; the next needs its own long press.
  distortMode_ = false;
  fadeHandles(0x0F, 1);
  placeHandles(0xFF);
  snapLinesClear();
}

void IMXformView::transformHandleLongPress(size_t index) {
  // Allowed when idle or during a handle drag, but not during a finger gesture.
  if (interacting_ && !handleActive_) return;
  if (index >= size_t(kHandleCount)) return;
  distortMode_ = true;
  std::weak_ptr<TransformHandle> weak = handles_[index];
  // A pulse confirms the mode: the handle doubles in size over 0.125 s, holds for 0.125 s and
  // shrinks back over 0.25 s.
  UIView::animateWithDuration(0.125, 0, UIViewAnimationOptionCurveEaseIn, [weak] {
    if (auto h = weak.lock()) h->setTransform(CGAffineTransformMakeScale(2, 2));
  }, [weak](bool) {
    UIView::animateWithDuration(0.25, 0.125, UIViewAnimationOptionCurveEaseOut, [weak] {
      if (auto h = weak.lock()) h->setTransform(CGAffineTransformIdentity);
    }, nullptr);
  });
}
