#pragma once
// Two-finger rotation: `rotation` is the turn (radians, clockwise on the
// y-down screen positive) of the line between the fingers since the second
// finger went down, plus the rotation last set. Began once it turned more
// than 0.07 rad; ended when a finger lifts.
#include "platform/uikit/UIGestureRecognizer.h"

class UIRotationGestureRecognizer : public UIGestureRecognizer {
 public:
  using UIGestureRecognizer::UIGestureRecognizer;
  std::string className() const override { return "UIRotationGestureRecognizer"; }
  static constexpr CGFloat kHysteresis = 0.07;
  CGFloat rotation() const;
  void setRotation(CGFloat r);
  CGFloat velocity() const { return velocity_; }

  void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void reset() override;

 private:
  CGFloat angle() const;
  CGFloat base_ = 0, start_ = 0, initial_ = 0, current_ = 0, velocity_ = 0;
  double lastTime_ = 0;
};
