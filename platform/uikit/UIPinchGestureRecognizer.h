#pragma once
// Two-finger pinch: `scale` is the fingers' distance over their distance
// when the second finger went down (times the scale last set). Began once
// the distance changed by more than 8 points, changed on moves, ended when
// a finger lifts; failed when the fingers lift before it began.
#include "platform/uikit/UITwoFingerGestureRecognizer.h"

class UIPinchGestureRecognizer : public UITwoFingerGestureRecognizer {
 public:
  using UITwoFingerGestureRecognizer::UITwoFingerGestureRecognizer;
  std::string className() const override { return "UIPinchGestureRecognizer"; }
  static constexpr CGFloat kHysteresis = 8;
  CGFloat scale() const;
  void setScale(CGFloat s);
  void reset() override;

 protected:
  CGFloat measure(CGPoint a, CGPoint b) const override;
  bool beyondHysteresis(CGFloat initial, CGFloat current) const override;
  CGFloat value() const override { return scale(); }

 private:
  CGFloat base_ = 1;
};
