#pragma once
// A press held for `minimumPressDuration` (0.5 s) without moving more than
// `allowableMovement` (10 points): began when the time is up (at once for
// a duration of 0), changed on moves, ended on lift-off. Lifting or moving
// too far before that fails it.
#include "platform/dispatch/NSTimer.h"
#include "platform/uikit/UIGestureRecognizer.h"

class UILongPressGestureRecognizer : public UIGestureRecognizer {
 public:
  using UIGestureRecognizer::UIGestureRecognizer;
  std::string className() const override { return "UILongPressGestureRecognizer"; }
  double minimumPressDuration() const { return duration_; }
  void setMinimumPressDuration(double d) { duration_ = d; }
  CGFloat allowableMovement() const { return movement_; }
  void setAllowableMovement(CGFloat m) { movement_ = m; }
  unsigned numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(unsigned n) { touchesRequired_ = n; }

  void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void reset() override;

 private:
  void stopTimer();
  double duration_ = 0.5;
  CGFloat movement_ = 10;
  unsigned touchesRequired_ = 1;
  CGPoint start_{0, 0};
  std::shared_ptr<NSTimer> timer_;
};
