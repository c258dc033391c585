#pragma once
// A synthetic touch for feeding the canvas without a screen: it answers
// every location question with `position`, whatever view asks, and its
// timestamp with `time`. It never belongs to a window, so no conversion
// applies; every other property keeps a touch's default.
//
//   auto touch = IMDebugTouch::make(CGPointMake(128, 0), im_clock_now());
//   sketchView->inputBegan(touch);
#include <memory>

#include "platform/uikit/UITouch.h"

class IMDebugTouch : public UITouch {
 public:
  static std::shared_ptr<IMDebugTouch> make(CGPoint position = CGPointZero, double time = 0);

  CGPoint position() const { return position_; }
  void setPosition(CGPoint position);
  double time() const { return time_; }
  void setTime(double time);

 private:
  void apply();

  CGPoint position_ = CGPointZero;
  double time_ = 0;
};
