#include "platform/uikit/UITouchInjector.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/im_device.h"
#include "platform/uikit/UIApplication.h"

namespace {
// Successive touch-downs this close in time and space count as one more tap.
constexpr double kTapInterval = 0.35;
constexpr CGFloat kTapSlop = 44;

// Frozen copies of `touch` carrying `samples`.
UITouchSet samplesOf(const std::shared_ptr<UITouch>& touch, const std::vector<UITouch::Sample>& samples) {
  UITouchSet out;
  for (auto& s : samples) {
    auto sample = touch->snapshot();
    sample->applySample(s, true);
    out.push_back(sample);
  }
  return out;
}

// The device profile's largest touch force, read again only after the
// profile changed (reading the profile copies it under its lock).
double maximum_force() {
  thread_local bool known = false;
  thread_local uint64_t generation = 0;
  thread_local double force = 0;
  const uint64_t now = im_device_profile_generation();
  if (!known || now != generation) {
    force = im_device_profile().maximumTouchForce;
    generation = now;
    known = true;
  }
  return force;
}
}  // namespace

UITouch::Sample UITouchInjector::sampleAt(CGPoint p, double t) {
  UITouch::Sample s;
  s.location = s.preciseLocation = p;
  s.timestamp = t;
  s.maximumForce = maximum_force();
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
    UITouchSet coalesced = samplesOf(t, in.coalesced);
    coalesced.push_back(t->snapshot());
    event->setCoalescedTouches(t, std::move(coalesced));
    event->setPredictedTouches(t, samplesOf(t, in.predicted));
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

void UITouchInjector::sendOne(int finger, UITouchPhase phase, CGPoint p, double t, UITouchType type) {
  Input in;
  in.finger = finger;
  in.phase = phase;
  in.sample = sampleAt(p, t);
  in.type = type;
  send({in}, t);
}

void UITouchInjector::down(int finger, CGPoint p, double t, UITouchType type) {
  sendOne(finger, UITouchPhaseBegan, p, t, type);
}

void UITouchInjector::move(int finger, CGPoint p, double t) { sendOne(finger, UITouchPhaseMoved, p, t); }

void UITouchInjector::up(int finger, CGPoint p, double t) { sendOne(finger, UITouchPhaseEnded, p, t); }

void UITouchInjector::cancel(int finger, double t) {
  if (auto live = touch(finger)) sendOne(finger, UITouchPhaseCancelled, live->locationInView(nullptr), t);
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
