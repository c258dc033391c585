#pragma once
// Scripted touches for tests and for the recorded-input source: each call
// builds one touch event for a window and hands it to the application's
// `sendEvent`, exactly as a touchscreen would. Fingers are named by small
// integers chosen by the caller; touches already down and not mentioned
// in a call are stationary in its event.
//
//   UITouchInjector in(window);
//   in.down(1, {10, 10}, 0.0);
//   in.move(1, {40, 10}, 0.05);
//   in.up(1, {40, 10}, 0.1);
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UIWindow.h"

class UITouchInjector {
 public:
  // One finger's change in an event. Coalesced samples precede the final
  // values of the touch (which end the coalesced list); predicted samples
  // follow them.
  struct Input {
    int finger = 0;
    UITouchPhase phase = UITouchPhaseMoved;
    UITouch::Sample sample;  // location in the window's space
    UITouchType type = UITouchTypeDirect;
    std::vector<UITouch::Sample> coalesced;
    std::vector<UITouch::Sample> predicted;
  };
  // New values for a sample that expected updates (found by its estimation
  // update index).
  struct Update {
    int finger = 0;
    int64_t estimationIndex = 0;
    std::optional<CGFloat> force, altitude, azimuth;
    std::optional<CGPoint> location;
    unsigned stillEstimated = 0;  // properties still expecting updates
  };

  explicit UITouchInjector(std::shared_ptr<UIWindow> window) : window_(std::move(window)) {}

  // A sample at `p` and time `t` with the device's maximum force.
  static UITouch::Sample sampleAt(CGPoint p, double t);

  // Sends one event holding `changes`; returns it.
  std::shared_ptr<UIEvent> send(const std::vector<Input>& changes, double timestamp);
  void down(int finger, CGPoint p, double t, UITouchType type = UITouchTypeDirect);
  void move(int finger, CGPoint p, double t);
  void up(int finger, CGPoint p, double t);
  void cancel(int finger, double t);
  // Delivers new values for estimated properties of a touch's sample (also
  // after the touch lifted).
  void updateEstimatedProperties(const std::vector<Update>& updates);

  // The live touch object of a finger (kept after lift-off until the finger
  // number is reused).
  std::shared_ptr<UITouch> touch(int finger) const;
  const std::shared_ptr<UIWindow>& window() const { return window_; }

 private:
  unsigned tapCountFor(CGPoint p, double t);
  // Sends one finger's change with a plain sample at `p`.
  void sendOne(int finger, UITouchPhase phase, CGPoint p, double t, UITouchType type = UITouchTypeDirect);

  std::shared_ptr<UIWindow> window_;
  std::map<int, std::shared_ptr<UITouch>> touches_;
  UITouchSet down_;  // in touch-down order
  struct LastTap {
    CGPoint location;
    double time = -1;
    unsigned count = 0;
  } lastTap_;
};
