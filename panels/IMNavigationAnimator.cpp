/*
 * Serves as both the navigation delegate and the animator it hands out: the delegate call records
 * the direction, which animateTransition then reads to choose its scales.
 */
#include "panels/IMNavigationAnimator.h"

std::shared_ptr<UIViewControllerAnimatedTransitioning> IMNavigationAnimator::navigationControllerAnimationController(
    UINavigationController&, UINavigationControllerOperation op, const std::shared_ptr<UIViewController>&,
    const std::shared_ptr<UIViewController>&) {
  presenting_ = op == UINavigationControllerOperationPush;
  // Shares ownership with this object, so it must itself be held by a shared pointer.
  return std::shared_ptr<UIViewControllerAnimatedTransitioning>(shared_from_this(), this);
}

void IMNavigationAnimator::animateTransition(const std::shared_ptr<UIViewControllerContextTransitioning>& context) {
  auto container = context->containerView();
  auto from = context->fromView();
  auto to = context->toView();
  CGFloat start = presenting_ ? 0.75 : 1.25, away = presenting_ ? 1.25 : 0.75;
  to->setTransform(CGAffineTransformMakeScale(start, start));
  to->setAlpha(0);
  // Without an old page in the container, the new one is simply added.
  if (from && from->superview() == container) container->insertSubviewAbove(to, from);
  else container->addSubview(to);
  UIView::animateWithDuration(kDuration, [from, to, away] {
    if (from) {
      from->setAlpha(0);
      from->setTransform(CGAffineTransformMakeScale(away, away));
    }
    to->setAlpha(1);
    to->setTransform(CGAffineTransformIdentity);
  }, [context, from, to](bool) {
    // Undoes the fade and scale, or the old page would still be invisible when shown again.
    if (from) {
      from->setAlpha(1);
      from->setTransform(CGAffineTransformIdentity);
    }
    to->setTransform(CGAffineTransformIdentity);
    context->completeTransition(true);
  });
}
