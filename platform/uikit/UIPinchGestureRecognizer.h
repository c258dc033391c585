#pragma once
// Two-finger pinch: `scale` is the fingers' distance over their distance
// when the second finger went down (times the scale last set). Began once
// the distance changed by more than 8 points, changed on moves, ended when
// a finger lifts; failed when the fingers lift before it began.
#include "platform/uikit/UIGestureRecognizer.h"

class UIPinchGestureRecognizer : public UIGestureRecognizer {
 public:
  using UIGestureRecognizer::UIGestureRecognizer;
  std::string className() const override { return "UIPinchGestureRecognizer"; }
  static constexpr CGFloat kHysteresis = 8;
  CGFloat scale() const;
  void setScale(CGFloat s);
  CGFloat velocity() const { return velocity_; }

  void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void reset() override;

 private:
  CGFloat distance() const;
  CGFloat base_ = 1;
  CGFloat start_ = 0;     // distance the scale is measured from
  CGFloat initial_ = 0;   // distance when the second finger went down
  CGFloat current_ = 0;
  CGFloat velocity_ = 0;
  double lastTime_ = 0;
};
