// One touch drawn as the local participant's live stroke: each touch event
// becomes one engine call holding all its samples. A finger's stroke is
// drawn during the 0.1 s start window but withdrawn if a second touch lands
// in it; samples awaiting estimate updates wait here until corrected.
#include "live/SkStrokeGesture.h"

#include <algorithm>

#include "platform/uikit/UIScreen.h"
#include "sk/sk_client.h"
#include "sk/sk_log.h"
#include "sk/sk_state.h"
#include "sk/sk_stroke.h"

namespace {

// The bits add up to 7. A stylus sample still waiting for its force has flags 16 + 2 = 18, and 18
// & 7 is nonzero, so flush stops there; a predicted (8) or stylus (16) bit alone holds nothing
// back.
constexpr uint32_t kAwaitingFlags = SkStrokeGesture::kFlagPositionEstimated |
                                    SkStrokeGesture::kFlagPressureEstimated | SkStrokeGesture::kFlagTiltEstimated;

// Maps an azimuth of -pi..pi to 0..1, so 0 gives 0.5.
float tiltX(CGFloat azimuth) { return static_cast<float>(azimuth) / 3.1415925f * 0.5f + 0.5f; }
// An upright stylus (altitude pi/2) gives 0, one lying flat (altitude 0) gives 1.
float tiltY(CGFloat altitude) { return static_cast<float>(altitude) / -1.5707963f + 1.0f; }

bool contains(const UITouchSet& set, const std::shared_ptr<UITouch>& t) {
  return std::find(set.begin(), set.end(), t) != set.end();
}

}  // namespace

SkStrokeGesture::SkStrokeGesture(const std::shared_ptr<void>& target, Action action)
    : UIGestureRecognizer(target, std::move(action)) {}

SkStrokeGesture::~SkStrokeGesture() {
  // A scheduled timer is held by the run loop, so it would outlive the recognizer until it fired.
  if (fingerStartTimer_) fingerStartTimer_->invalidate();
}

void SkStrokeGesture::setIsForPencil(bool p) {
  isForPencil_ = p;
  // The touch type filter is set only here; the constructor leaves the base class default in
  // place.
  setAllowedTouchTypes(p ? std::vector<int>{UITouchTypePencil} : std::vector<int>{UITouchTypeDirect});
}

std::shared_ptr<UIView> SkStrokeGesture::coordinateView() const {
  // The view is held weakly, so once it is gone the recognizer's own view takes over.
  auto v = coordinateSpaceView();
  return v ? v : view();
}

sk_point_t SkStrokeGesture::pointForTouch(const UITouch& touch, bool predicted) const {
  const auto c = coordinateView();
  const CGFloat s = UIScreen::mainScreen()->scale();
  sk_point_t p;
  sk_point_init(&p);
  const CGPoint at = touch.preciseLocationInView(c);
  // Points become pixels: x = 100.5 at scale 2 gives 201. correctPoint must use the same view and
  // scale, or corrected samples would jump.
  p.pos_x = static_cast<float>(at.x * s);
  p.pos_y = static_cast<float>(at.y * s);
  // Without force support the pressure from sk_point_init stays, instead of a force of 0.
  if (touch.maximumPossibleForce() > 0) p.pressure = static_cast<float>(touch.force());
  p.tilt_x = tiltX(touch.azimuthAngleInView(c));
  p.tilt_y = tiltY(touch.altitudeAngle());
  p.time = touch.timestamp();
  const unsigned expecting = touch.estimatedPropertiesExpectingUpdates();
  if (expecting != 0) {
    if (expecting & UITouchPropertyLocation) p.flags |= kFlagPositionEstimated;
    if (expecting & UITouchPropertyForce) p.flags |= kFlagPressureEstimated;
    if (expecting & (UITouchPropertyAzimuth | UITouchPropertyAltitude)) p.flags |= kFlagTiltEstimated;
  }
  if (predicted) p.flags |= kFlagPredicted;
  if (touch.type() == UITouchTypePencil) p.flags |= kFlagStylus;
  // The index is kept only while updates are due; touchesEstimatedPropertiesUpdated finds the held
  // sample by it.
  if (expecting != 0 && touch.estimationUpdateIndex())
    p.estimation_index = static_cast<uint32_t>(*touch.estimationUpdateIndex());
  return p;
}

// ---- touches ---------------------------------------------------------------

void SkStrokeGesture::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  sk_log(0, "touchesBegan\n");
  // Only the first touch is tracked. A later one never replaces it before reset.
  if (!trackedTouch_ && !touches.empty()) {
    trackedTouch_ = touches.front();
    initialTimestamp_ = trackedTouch_->timestamp();
    if (!isForPencil_) {
      // A weak reference keeps the timer's block from extending the recognizer's life.
      std::weak_ptr<UIGestureRecognizer> weak = weak_from_this();
      fingerStartTimer_ = NSTimer::scheduledTimerWithTimeInterval(cancellationTimeInterval, false, [weak](NSTimer&) {
        auto self = weak.lock();
        // The touch may have ended or failed within the 0.1 s, and then the state must not go back
        // to Began.
        if (self && self->state() == UIGestureRecognizerStatePossible) self->setState(UIGestureRecognizerStateBegan);
      });
    }
  }
  // A stylus begins at once. A finger stays Possible until the timer fires, though appendTouches
  // has already opened its stroke in the engine.
  if (appendTouches(touches, event) && isForPencil_) setState(UIGestureRecognizerStateBegan);
}

void SkStrokeGesture::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  // A finger still in its start window keeps adding samples here without leaving Possible.
  if (appendTouches(touches, event) && state() == UIGestureRecognizerStateBegan)
    setState(UIGestureRecognizerStateChanged);
}

void SkStrokeGesture::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  // The last samples are appended before the stroke closes; the end of a touch that isn't tracked
  // stops here.
  if (!appendTouches(touches, event)) return;
  setState(UIGestureRecognizerStateEnded);
  closeStroke(true);
}

void SkStrokeGesture::touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  if (!appendTouches(touches, event)) return;
  closeStroke(false);
  setState(UIGestureRecognizerStateFailed);
}

bool SkStrokeGesture::secondTouchInWindow(const UITouchSet& touches) const {
  for (const auto& t : touches)
    if (t != trackedTouch_ && t->timestamp() - *initialTimestamp_ < cancellationTimeInterval) return true;
  return false;
}

bool SkStrokeGesture::appendTouches(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  if (!trackedTouch_ || !contains(touches, trackedTouch_) || !skState_) return false;
  sk_client_s* me = sk_state_get_client(skState_);
  if (secondTouchInWindow(touches)) {
    // A recognizer that has not begun can only fail; one that has begun must be cancelled.
    setState(state() == UIGestureRecognizerStatePossible ? UIGestureRecognizerStateFailed
                                                         : UIGestureRecognizerStateCancelled);
    held_.clear();
    sk_client_stroke_cancel(me);
    return false;
  }
  // Predictions still waiting are stale once newer samples arrive.
  std::erase_if(held_, [](const sk_point_t& p) { return (p.flags & kFlagPredicted) != 0; });
  const auto points = collectPoints(event);
  held_.insert(held_.end(), points.begin(), points.end());
  // The stroke must be open before flush sends its first move; later events find it open and add
  // to it.
  if (!sk_client_get_stroke(me)) sk_client_stroke_begin(me);
  flush(false);
  return true;
}

std::vector<sk_point_t> SkStrokeGesture::collectPoints(const std::shared_ptr<UIEvent>& event) const {
  // Real samples come first and predictions last, an order flush relies on. Coalesced touches
  // already include the event's main sample, so it isn't added separately.
  std::vector<sk_point_t> out;
  if (!collectsCoalescedTouches_)
    out.push_back(pointForTouch(*trackedTouch_, false));
  else if (event)
    for (const auto& t : event->coalescedTouchesForTouch(trackedTouch_)) out.push_back(pointForTouch(*t, false));
  if (usesPredictedSamples_ && event)
    for (const auto& t : event->predictedTouchesForTouch(trackedTouch_)) out.push_back(pointForTouch(*t, true));
  return out;
}

void SkStrokeGesture::flush(bool all) {
  // n counts the leading points ready to send, and real is nonzero once one of them isn't a
  // prediction. With two finished samples, one awaiting force and one prediction, n stops at 2:
  // two points go out and two stay held. Stopping at the first waiting sample keeps the stroke in
  // order.
  size_t n = 0, real = 0;
  while (n < held_.size() && (all || !(held_[n].flags & kAwaitingFlags))) {
    if (!(held_[n].flags & kFlagPredicted)) real = n + 1;
    ++n;
  }
  // Predictions go only behind real samples of the same call: the engine
  // replaces earlier predictions when a call opens with a real sample.
  if (real == 0) {
    std::erase_if(held_, [](const sk_point_t& p) { return (p.flags & kFlagPredicted) != 0; });
    return;
  }
  sk_client_s* me = sk_state_get_client(skState_);
  sk_client_stroke_move(me, static_cast<uint32_t>(n), held_.data());
  // Erased only after the call, which reads straight from held_.
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(n));
}

void SkStrokeGesture::closeStroke(bool commit) {
  sk_client_s* me = sk_state_get_client(skState_);
  if (commit) {
    // No more corrections can be used once the stroke ends, so samples still waiting go out with
    // their estimated values.
    flush(true);
    sk_client_stroke_end(me);
  } else {
    held_.clear();
    sk_client_stroke_cancel(me);
  }
}

// ---- estimated values ------------------------------------------------------

void SkStrokeGesture::correctPoint(sk_point_t& p, const UITouch& touch) const {
  const auto c = coordinateView();
  // A flag is cleared only when no further update is due for that value. With flags 3 (position
  // and pressure) and only location still expected, both values are refreshed, the flags drop to
  // 1, and flush keeps holding the sample.
  const unsigned still = touch.estimatedPropertiesExpectingUpdates();
  if (p.flags & kFlagPressureEstimated) {
    p.pressure = static_cast<float>(touch.force());
    if (!(still & UITouchPropertyForce)) p.flags &= ~kFlagPressureEstimated;
  }
  if (p.flags & kFlagTiltEstimated) {
    p.tilt_x = tiltX(touch.azimuthAngleInView(c));
    p.tilt_y = tiltY(touch.altitudeAngle());
    if (!(still & (UITouchPropertyAltitude | UITouchPropertyAzimuth))) p.flags &= ~kFlagTiltEstimated;
  }
  if (p.flags & kFlagPositionEstimated) {
    const CGFloat s = UIScreen::mainScreen()->scale();
    const CGPoint at = touch.preciseLocationInView(c);
    p.pos_x = static_cast<float>(at.x * s);
    p.pos_y = static_cast<float>(at.y * s);
    if (!(still & UITouchPropertyLocation)) p.flags &= ~kFlagPositionEstimated;
  }
}

void SkStrokeGesture::touchesEstimatedPropertiesUpdated(const UITouchSet& touches) {
  sk_client_s* me = skState_ ? sk_state_get_client(skState_) : nullptr;
  if (!me || !sk_client_get_stroke(me)) {
    sk_log(1, "Warning: got update estimates after stroke committed\n");
    return;
  }
  for (const auto& t : touches) {
    if (!t->estimationUpdateIndex()) continue;
    const auto index = static_cast<uint32_t>(*t->estimationUpdateIndex());
    // The search runs from the newest sample back, so the latest one with this index is corrected.
    // A sample no longer held is skipped.
    auto it = std::find_if(held_.rbegin(), held_.rend(),
                           [index](const sk_point_t& p) { return p.estimation_index == index; });
    if (it != held_.rend()) correctPoint(*it, *t);
  }
  // One correction can release several samples: finished ones queued behind the corrected sample
  // go out in the same call.
  flush(false);
}

void SkStrokeGesture::reset() {
  sk_log(0, "reset with state %s\n", UIGestureRecognizerStateName(state()));
  if (skState_) {
    sk_client_s* me = sk_state_get_client(skState_);
    // touchesEnded and touchesCancelled close the stroke themselves; this catches one still open
    // when the state changed by another route. The state must be read before the base class reset
    // below.
    const bool open = sk_client_get_stroke(me) != nullptr;
    if (open && (state() == UIGestureRecognizerStateFailed || state() == UIGestureRecognizerStateCancelled))
      closeStroke(false);
    else if (open && state() == UIGestureRecognizerStateEnded)
      closeStroke(true);
  }
  // Cleared only after closeStroke, whose commit still sends these points. initialTimestamp_ may
  // stay, since touchesBegan overwrites it with the next tracked touch.
  held_.clear();
  trackedTouch_.reset();
  if (fingerStartTimer_) fingerStartTimer_->invalidate();
  fingerStartTimer_.reset();
  UIGestureRecognizer::reset();
}
