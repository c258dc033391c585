#include "platform/uikit/UIPinchGestureRecognizer.h"

#include <cmath>

CGFloat UIPinchGestureRecognizer::distance() const {
  if (numberOfTouches() < 2) return current_;
  CGPoint a = touches()[0]->locationInView(nullptr), b = touches()[1]->locationInView(nullptr);
  return std::hypot(a.x - b.x, a.y - b.y);
}

CGFloat UIPinchGestureRecognizer::scale() const { return start_ > 0 ? base_ * current_ / start_ : base_; }

void UIPinchGestureRecognizer::setScale(CGFloat s) {
  base_ = s;
  start_ = current_;
}

void UIPinchGestureRecognizer::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  if (numberOfTouches() < 2 || state() != UIGestureRecognizerStatePossible) return;
  current_ = initial_ = start_ = distance();
  lastTime_ = touches.front()->timestamp();
}

void UIPinchGestureRecognizer::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  if (numberOfTouches() < 2) return;
  CGFloat before = scale();
  current_ = distance();
  double now = touches.front()->timestamp();
  if (now > lastTime_) velocity_ = (scale() - before) / (now - lastTime_);
  lastTime_ = now;
  if (state() == UIGestureRecognizerStatePossible) {
    if (std::fabs(current_ - initial_) > kHysteresis) setState(UIGestureRecognizerStateBegan);
    return;
  }
  setState(UIGestureRecognizerStateChanged);
}

void UIPinchGestureRecognizer::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  size_t remaining = numberOfTouches() - std::min(numberOfTouches(), touches.size());
  if (state() == UIGestureRecognizerStatePossible) {
    if (remaining == 0) setState(UIGestureRecognizerStateFailed);
  } else if (remaining < 2) {
    setState(UIGestureRecognizerStateEnded);
  }
}

void UIPinchGestureRecognizer::touchesCancelled(const UITouchSet&, const std::shared_ptr<UIEvent>&) {
  setState(state() == UIGestureRecognizerStatePossible ? UIGestureRecognizerStateFailed
                                                       : UIGestureRecognizerStateCancelled);
}

void UIPinchGestureRecognizer::reset() {
  base_ = 1;
  start_ = initial_ = current_ = velocity_ = 0;
  UIGestureRecognizer::reset();
}
