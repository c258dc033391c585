#include "platform/stylus/SonarPenKit.h"

#include <algorithm>

#include "platform/uikit/UIEvent.h"

std::shared_ptr<SonarPenDriver> SonarPenDriver::make(const std::shared_ptr<UIApplication>&,
                                                     std::weak_ptr<SonarPenDelegate> delegate) {
  std::shared_ptr<SonarPenDriver> driver(new SonarPenDriver(std::move(delegate)));
  SimulatedStylus::listen(StylusFamily::SonarPen, driver);
  return driver;
}

void SonarPenDriver::start() {
  if (started_.exchange(true)) return;
  if (!SimulatedStylus::switchedOn(StylusFamily::SonarPen).empty()) thread_.post([this] { calibrate(); });
}

void SonarPenDriver::stop() {
  started_ = false;
  state_ = kInitializing;
  pressure_ = 0;
}

// On the kit's thread: a plugged pen is measured at rest, then runs.
void SonarPenDriver::calibrate() {
  if (!started_) return;
  state_ = kCalibrating;
  state_ = kRunning;
}

void SonarPenDriver::stylusSwitchedOn(const std::shared_ptr<SimulatedStylus>&) {
  thread_.post([this] { calibrate(); });
}

void SonarPenDriver::stylusSwitchedOff(const std::shared_ptr<SimulatedStylus>&) {
  thread_.post([this] {
    pressure_ = 0;
    if (started_) state_ = kInitializing;
  });
}

void SonarPenDriver::stylusPressureChanged(const std::shared_ptr<SimulatedStylus>& stylus, float pressure) {
  thread_.post([this, value = double(pressure / stylus->maximumPressure())] {
    if (started_ && state_ == kRunning) pressure_ = value;
  });
}

void SonarPenDriver::stylusButtonChanged(const std::shared_ptr<SimulatedStylus>&, int, bool down) {
  if (!down) return;
  thread_.post([this] {
    if (!started_) return;
    if (auto d = delegate_.lock()) d->sonarPenButtonPressed();
  });
}

void SonarPenTouchHandler::handleTouches(const std::shared_ptr<UIEvent>& event, const std::shared_ptr<UIView>&,
                                         bool penDown) {
  if (!event) return;
  for (const auto& touch : event->allTouches()) {
    const bool held = std::find(touches_.begin(), touches_.end(), touch) != touches_.end();
    const UITouchPhase phase = touch->phase();
    if (phase == UITouchPhaseEnded || phase == UITouchPhaseCancelled) {
      std::erase(touches_, touch);
      if (pen_.lock() == touch) pen_.reset();
    } else if (!held) {
      touches_.push_back(touch);
      if (penDown && !pen_.lock()) pen_ = touch;
    }
  }
}
