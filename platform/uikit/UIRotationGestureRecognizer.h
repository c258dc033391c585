#pragma once
// Two-finger rotation: `rotation` is the turn (radians, clockwise on the
// y-down screen positive) of the line between the fingers since the second
// finger went down, plus the rotation last set. Began once it turned more
// than 0.07 rad; ended when a finger lifts.
#include "platform/uikit/UITwoFingerGestureRecognizer.h"

class UIRotationGestureRecognizer : public UITwoFingerGestureRecognizer {
 public:
  using UITwoFingerGestureRecognizer::UITwoFingerGestureRecognizer;
  std::string className() const override { return "UIRotationGestureRecognizer"; }
  static constexpr CGFloat kHysteresis = 0.07;
  CGFloat rotation() const;
  void setRotation(CGFloat r);
  void reset() override;

 protected:
  CGFloat measure(CGPoint a, CGPoint b) const override;
  bool beyondHysteresis(CGFloat initial, CGFloat current) const override;
  CGFloat value() const override { return rotation(); }

 private:
  CGFloat base_ = 0;
};
