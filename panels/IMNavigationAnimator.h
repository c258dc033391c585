#pragma once
// The push and pop transition that scales and fades: a push zooms the old
// page out towards the viewer (to 1.25, fading) while the new one grows in
// from 0.75; a pop does the opposite. 0.25 s; always reported complete.
#include "platform/uikit/UINavigationController.h"

class IMNavigationAnimator : public UINavigationControllerDelegate, public UIViewControllerAnimatedTransitioning,
                             public std::enable_shared_from_this<IMNavigationAnimator> {
 public:
  static constexpr double kDuration = 0.25;
  std::shared_ptr<UIViewControllerAnimatedTransitioning> navigationControllerAnimationController(
      UINavigationController&, UINavigationControllerOperation op, const std::shared_ptr<UIViewController>& from,
      const std::shared_ptr<UIViewController>& to) override;
  double transitionDuration(const std::shared_ptr<UIViewControllerContextTransitioning>&) override { return kDuration; }
  void animateTransition(const std::shared_ptr<UIViewControllerContextTransitioning>& context) override;
  bool animationPresenting() const { return presenting_; }

 private:
  bool presenting_ = false;
};
