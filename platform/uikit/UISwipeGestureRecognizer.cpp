#include "platform/uikit/UISwipeGestureRecognizer.h"

#include <cmath>

void UISwipeGestureRecognizer::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  if (numberOfTouches() > touchesRequired_) {
    setState(UIGestureRecognizerStateFailed);
    return;
  }
  start_ = locationInView(nullptr);
  startTime_ = touches.front()->timestamp();
}

void UISwipeGestureRecognizer::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  if (state() != UIGestureRecognizerStatePossible) return;
  if (touches.front()->timestamp() - startTime_ > kMaximumDuration) {
    setState(UIGestureRecognizerStateFailed);
    return;
  }
  CGPoint p = locationInView(nullptr);
  CGFloat dx = p.x - start_.x, dy = p.y - start_.y;
  struct Way {
    unsigned bit;
    CGFloat along, across;
  } ways[] = {{UISwipeGestureRecognizerDirectionRight, dx, std::fabs(dy)},
              {UISwipeGestureRecognizerDirectionLeft, -dx, std::fabs(dy)},
              {UISwipeGestureRecognizerDirectionUp, -dy, std::fabs(dx)},
              {UISwipeGestureRecognizerDirectionDown, dy, std::fabs(dx)}};
  bool onCourse = false;
  for (auto& w : ways) {
    if (!(direction_ & w.bit) || w.along <= w.across) continue;
    onCourse = true;
    if (w.along >= kMinimumDistance && numberOfTouches() == touchesRequired_) {
      setState(UIGestureRecognizerStateEnded);
      return;
    }
  }
  if (!onCourse && std::hypot(dx, dy) > kAllowableDrift) setState(UIGestureRecognizerStateFailed);
}

void UISwipeGestureRecognizer::touchesEnded(const UITouchSet&, const std::shared_ptr<UIEvent>&) {
  if (state() == UIGestureRecognizerStatePossible) setState(UIGestureRecognizerStateFailed);
}

void UISwipeGestureRecognizer::touchesCancelled(const UITouchSet&, const std::shared_ptr<UIEvent>&) {
  if (state() == UIGestureRecognizerStatePossible) setState(UIGestureRecognizerStateFailed);
}
