// The synthetic touch keeps its two values as the touch's only sample.
#include "app/IMDebugTouch.h"

std::shared_ptr<IMDebugTouch> IMDebugTouch::make(CGPoint position, double time) {
  auto touch = std::make_shared<IMDebugTouch>();
  touch->position_ = position;
  touch->time_ = time;
  touch->apply();
  return touch;
}

void IMDebugTouch::setPosition(CGPoint position) {
  position_ = position;
  apply();
}

void IMDebugTouch::setTime(double time) {
  time_ = time;
  apply();
}

void IMDebugTouch::apply() {
  Sample sample;
  sample.location = position_;
  sample.preciseLocation = position_;
  sample.timestamp = time_;
  applySample(sample, false);
}
