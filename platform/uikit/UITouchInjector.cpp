#include "platform/uikit/UITouchInjector.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDeviceProfile.h"

namespace {
// Successive touch-downs this close in time and space count as one more tap.
constexpr double kTapInterval = 0.35;
constexpr CGFloat kTapSlop = 44;
}  // namespace

UITouch::Sample UITouchInjector::sampleAt(CGPoint p, double t) {
  UITouch::Sample s;
  s.location = s.preciseLocation = p;
  s.timestamp = t;
  s.maximumForce = UIDeviceProfile::current().maximumTouchForce;
  s.force = s.maximumForce > 0 ? 1 : 0;
  return s;
}

unsigned UITouchInjector::tapCountFor(CGPoint p, double t) {
  bool repeat = lastTap_.time >= 0 && t - lastTap_.time <= kTapInterval &&
                std::hypot(p.x - lastTap_.location.x, p.y - lastTap_.location.y) <= kTapSlop;
  return repeat ? lastTap_.count + 1 : 1;
}

std::shared_ptr<UIEvent> UITouchInjector::send(const std::vector<Input>& changes, double timestamp) {
  auto event = std::make_shared<UIEvent>();
  event->setTimestamp(timestamp);
  std::vector<std::shared_ptr<UITouch>> changed;
  for (auto& in : changes) {
    std::shared_ptr<UITouch> t;
    if (std::any_of(changed.begin(), changed.end(), [&](const auto& c) { return c == touch(in.finger); })) {
      continue;  // one change per finger and event
    }
    if (in.phase == UITouchPhaseBegan) {
      auto old = touches_.find(in.finger);
      if (old != touches_.end() && std::find(down_.begin(), down_.end(), old->second) != down_.end()) {
        continue;  // that finger is already down
      }
      t = std::make_shared<UITouch>();
      t->setType(in.type);
      t->setTapCount(tapCountFor(in.sample.location, in.sample.timestamp));
      t->applySample(in.sample, false);
      touches_[in.finger] = t;
      down_.push_back(t);
    } else {
      auto it = touches_.find(in.finger);
      if (it == touches_.end() ||
          std::find(down_.begin(), down_.end(), it->second) == down_.end()) {
        continue;  // a finger that is not down
      }
      t = it->second;
      t->applySample(in.sample, true);
    }
    t->setPhase(in.phase);
    changed.push_back(t);
    UITouchSet coalesced;
    for (auto& s : in.coalesced) {
      auto sample = t->snapshot();
      sample->applySample(s, true);
      coalesced.push_back(sample);
    }
    coalesced.push_back(t->snapshot());
    event->setCoalescedTouches(t, std::move(coalesced));
    UITouchSet predicted;
    for (auto& s : in.predicted) {
      auto sample = t->snapshot();
      sample->applySample(s, true);
      predicted.push_back(sample);
    }
    event->setPredictedTouches(t, std::move(predicted));
  }
  for (auto& t : down_) {
    if (std::find(changed.begin(), changed.end(), t) == changed.end()) t->setPhase(UITouchPhaseStationary);
  }
  event->setTouches(down_);
  for (auto& t : down_) {
    if (!t->window()) t->setWindow(window_);
  }
  UIApplication::sharedApplication()->sendEvent(event);
  for (auto& t : changed) {
    if (t->phase() == UITouchPhaseEnded) {
      lastTap_ = {t->locationInView(nullptr), t->timestamp(), t->tapCount()};
    }
    if (t->phase() == UITouchPhaseEnded || t->phase() == UITouchPhaseCancelled) {
      down_.erase(std::remove(down_.begin(), down_.end(), t), down_.end());
    }
  }
  return event;
}

void UITouchInjector::down(int finger, CGPoint p, double t, UITouchType type) {
  Input in;
  in.finger = finger;
  in.phase = UITouchPhaseBegan;
  in.sample = sampleAt(p, t);
  in.type = type;
  send({in}, t);
}

void UITouchInjector::move(int finger, CGPoint p, double t) {
  Input in;
  in.finger = finger;
  in.phase = UITouchPhaseMoved;
  in.sample = sampleAt(p, t);
  send({in}, t);
}

void UITouchInjector::up(int finger, CGPoint p, double t) {
  Input in;
  in.finger = finger;
  in.phase = UITouchPhaseEnded;
  in.sample = sampleAt(p, t);
  send({in}, t);
}

void UITouchInjector::cancel(int finger, double t) {
  auto live = touch(finger);
  if (!live) return;
  Input in;
  in.finger = finger;
  in.phase = UITouchPhaseCancelled;
  in.sample = sampleAt(live->locationInView(nullptr), t);
  send({in}, t);
}

void UITouchInjector::updateEstimatedProperties(const std::vector<Update>& updates) {
  UITouchSet samples;
  for (auto& u : updates) {
    auto live = touch(u.finger);
    if (!live) continue;
    auto sample = live->snapshot();
    UITouch::Sample s;
    s.location = u.location ? *u.location : live->locationInView(nullptr);
    s.preciseLocation = u.location ? *u.location : live->preciseLocationInView(nullptr);
    s.timestamp = live->timestamp();
    s.force = u.force ? *u.force : live->force();
    s.maximumForce = live->maximumPossibleForce();
    s.altitude = u.altitude ? *u.altitude : live->altitudeAngle();
    s.azimuth = u.azimuth ? *u.azimuth : live->azimuthAngleInView(nullptr);
    s.estimated = u.stillEstimated;
    s.expectingUpdates = u.stillEstimated;
    s.estimationIndex = u.estimationIndex;
    sample->applySample(s, true);
    samples.push_back(sample);
  }
  if (!samples.empty()) window_->sendEstimatedPropertiesUpdate(samples);
}

std::shared_ptr<UITouch> UITouchInjector::touch(int finger) const {
  auto it = touches_.find(finger);
  return it == touches_.end() ? nullptr : it->second;
}
