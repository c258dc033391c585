#pragma once
// A quick stroke in one of `direction`'s directions: recognized once the
// fingers moved 50 points that way (more along it than across) within
// 0.5 s of touching down. Moving more than 10 points mostly another way,
// taking longer, or lifting first fails it.
#include "platform/uikit/UIGestureRecognizer.h"

enum UISwipeGestureRecognizerDirection : unsigned {
  UISwipeGestureRecognizerDirectionRight = 1u << 0,
  UISwipeGestureRecognizerDirectionLeft = 1u << 1,
  UISwipeGestureRecognizerDirectionUp = 1u << 2,
  UISwipeGestureRecognizerDirectionDown = 1u << 3,
};

class UISwipeGestureRecognizer : public UIGestureRecognizer {
 public:
  using UIGestureRecognizer::UIGestureRecognizer;
  std::string className() const override { return "UISwipeGestureRecognizer"; }
  static constexpr CGFloat kMinimumDistance = 50;
  static constexpr CGFloat kAllowableDrift = 10;
  static constexpr double kMaximumDuration = 0.5;
  unsigned direction() const { return direction_; }
  void setDirection(unsigned d) { direction_ = d; }
  unsigned numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(unsigned n) { touchesRequired_ = n; }

  void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;

 private:
  unsigned direction_ = UISwipeGestureRecognizerDirectionRight;
  unsigned touchesRequired_ = 1;
  CGPoint start_{0, 0};
  double startTime_ = 0;
};
