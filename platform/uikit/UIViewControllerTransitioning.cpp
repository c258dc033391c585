#include "platform/uikit/UIViewControllerTransitioning.h"

#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"

UIViewControllerContextTransitioning::UIViewControllerContextTransitioning(std::shared_ptr<UIView> container,
                                                                         std::shared_ptr<UIViewController> from,
                                                                         std::shared_ptr<UIViewController> to,
                                                                         bool animated,
                                                                         std::function<void(bool)> onComplete)
    : container_(std::move(container)),
      from_(std::move(from)),
      to_(std::move(to)),
      animated_(animated),
      onComplete_(std::move(onComplete)) {}

std::shared_ptr<UIView> UIViewControllerContextTransitioning::fromView() const {
  return from_ ? from_->viewIfLoaded() : nullptr;
}

std::shared_ptr<UIView> UIViewControllerContextTransitioning::toView() const { return to_ ? to_->view() : nullptr; }

CGRect UIViewControllerContextTransitioning::finalFrameForViewController(
    const std::shared_ptr<UIViewController>& vc) const {
  if (vc == to_ && container_) return container_->bounds();
  return CGRectZero;
}

void UIViewControllerContextTransitioning::completeTransition(bool didComplete) {
  if (complete_) return;
  complete_ = true;
  cancelled_ = !didComplete;
  auto done = std::move(onComplete_);
  if (done) done(didComplete);
}
