#pragma once
// Custom transitions: an animator object gets a context naming the
// container view and the two controllers, animates as it likes, and calls
// `completeTransition` once when done; the owner then finishes the
// appearance calls.
#include <functional>
#include <memory>

#include "platform/uikit/UIGeometry.h"

class UIView;
class UIViewController;

class UIViewControllerContextTransitioning {
 public:
  UIViewControllerContextTransitioning(std::shared_ptr<UIView> container, std::shared_ptr<UIViewController> from,
                                       std::shared_ptr<UIViewController> to, bool animated,
                                       std::function<void(bool)> onComplete);
  const std::shared_ptr<UIView>& containerView() const { return container_; }
  const std::shared_ptr<UIViewController>& fromViewController() const { return from_; }
  const std::shared_ptr<UIViewController>& toViewController() const { return to_; }
  std::shared_ptr<UIView> fromView() const;
  std::shared_ptr<UIView> toView() const;
  // Where the arriving controller's view ends (the container's bounds).
  CGRect finalFrameForViewController(const std::shared_ptr<UIViewController>& vc) const;
  bool isAnimated() const { return animated_; }
  bool transitionWasCancelled() const { return cancelled_; }
  // Ends the transition (only the first call counts).
  void completeTransition(bool didComplete);
  bool isComplete() const { return complete_; }

 private:
  std::shared_ptr<UIView> container_;
  std::shared_ptr<UIViewController> from_, to_;
  bool animated_;
  bool cancelled_ = false;
  bool complete_ = false;
  std::function<void(bool)> onComplete_;
};

class UIViewControllerAnimatedTransitioning {
 public:
  virtual ~UIViewControllerAnimatedTransitioning() = default;
  virtual double transitionDuration(const std::shared_ptr<UIViewControllerContextTransitioning>& context) = 0;
  virtual void animateTransition(const std::shared_ptr<UIViewControllerContextTransitioning>& context) = 0;
  virtual void animationEnded(bool /*completed*/) {}
};
