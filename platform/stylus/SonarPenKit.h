#pragma once
// The SonarPen family's kit: a driver, made with the application object and
// its delegate, that reads the stylus through the audio jack once started
// (state 0 initialising, 1 calibrating, 2 running, 3 calibrating the
// maximum; pressure 0..1; whether the pen is down), and a touch handler
// that tells the pen's touch from the fingers'. The button callback comes
// on the kit's thread. Backed by the simulated SonarPen styluses.
//
//   auto driver = SonarPenDriver::make(UIApplication::sharedApplication(), delegate);
//   driver->start();
//   auto handler = std::make_shared<SonarPenTouchHandler>();
//   handler->handleTouches(event, view, driver->penDown());
#include <atomic>
#include <memory>
#include <mutex>

#include "platform/stylus/SimulatedStylus.h"
#include "platform/stylus/StylusKitThread.h"
#include "platform/uikit/UITouch.h"

class UIApplication;
class UIEvent;

class SonarPenDelegate {
 public:
  virtual ~SonarPenDelegate() = default;
  virtual void sonarPenButtonPressed() = 0;
};

class SonarPenDriver : public SimulatedStylusListener, public std::enable_shared_from_this<SonarPenDriver> {
 public:
  enum State { kInitializing = 0, kCalibrating = 1, kRunning = 2, kCalibratingMax = 3 };
  static std::shared_ptr<SonarPenDriver> make(const std::shared_ptr<UIApplication>& application,
                                              std::weak_ptr<SonarPenDelegate> delegate);

  // Starts listening: a plugged pen is calibrated, then runs.
  void start();
  void stop();
  double pressure() const { return pressure_; }
  int state() const { return state_; }
  bool penDown() const { return pressure_ > 0; }
  // While set, the driver takes the present signal as the idle level.
  void setCalibratingIdle(bool on) { calibratingIdle_ = on; }
  bool calibratingIdle() const { return calibratingIdle_; }

  void waitIdle() { thread_.waitIdle(); }

  void stylusSwitchedOn(const std::shared_ptr<SimulatedStylus>& stylus) override;
  void stylusSwitchedOff(const std::shared_ptr<SimulatedStylus>& stylus) override;
  void stylusPressureChanged(const std::shared_ptr<SimulatedStylus>& stylus, float pressure) override;
  void stylusButtonChanged(const std::shared_ptr<SimulatedStylus>& stylus, int index, bool down) override;

 private:
  explicit SonarPenDriver(std::weak_ptr<SonarPenDelegate> delegate) : delegate_(std::move(delegate)) {}
  void calibrate();

  std::weak_ptr<SonarPenDelegate> delegate_;
  std::atomic<bool> started_{false}, calibratingIdle_{false};
  std::atomic<int> state_{kInitializing};
  std::atomic<double> pressure_{0};
  StylusKitThread thread_{"sonarpen"};
};

// Main thread, as the touches arrive: the touch that comes down while the
// pen is down is the pen's.
class SonarPenTouchHandler {
 public:
  void handleTouches(const std::shared_ptr<UIEvent>& event, const std::shared_ptr<UIView>& view, bool penDown);
  size_t numberOfTouches() const { return touches_.size(); }
  std::shared_ptr<UITouch> penTouch() const { return pen_.lock(); }

 private:
  UITouchSet touches_;
  std::weak_ptr<UITouch> pen_;
};
