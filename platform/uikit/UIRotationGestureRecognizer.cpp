#include "platform/uikit/UIRotationGestureRecognizer.h"

#include <cmath>

namespace {
CGFloat wrap(CGFloat a) {
  while (a > M_PI) a -= 2 * M_PI;
  while (a <= -M_PI) a += 2 * M_PI;
  return a;
}
}  // namespace

CGFloat UIRotationGestureRecognizer::angle() const {
  if (numberOfTouches() < 2) return current_;
  CGPoint a = touches()[0]->locationInView(nullptr), b = touches()[1]->locationInView(nullptr);
  return std::atan2(b.y - a.y, b.x - a.x);
}

CGFloat UIRotationGestureRecognizer::rotation() const { return base_ + wrap(current_ - start_); }

void UIRotationGestureRecognizer::setRotation(CGFloat r) {
  base_ = r;
  start_ = current_;
}

void UIRotationGestureRecognizer::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  if (numberOfTouches() < 2 || state() != UIGestureRecognizerStatePossible) return;
  current_ = initial_ = start_ = angle();
  lastTime_ = touches.front()->timestamp();
}

void UIRotationGestureRecognizer::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  if (numberOfTouches() < 2) return;
  CGFloat before = rotation();
  current_ = angle();
  double now = touches.front()->timestamp();
  if (now > lastTime_) velocity_ = (rotation() - before) / (now - lastTime_);
  lastTime_ = now;
  if (state() == UIGestureRecognizerStatePossible) {
    if (std::fabs(wrap(current_ - initial_)) > kHysteresis) setState(UIGestureRecognizerStateBegan);
    return;
  }
  setState(UIGestureRecognizerStateChanged);
}

void UIRotationGestureRecognizer::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  size_t remaining = numberOfTouches() - std::min(numberOfTouches(), touches.size());
  if (state() == UIGestureRecognizerStatePossible) {
    if (remaining == 0) setState(UIGestureRecognizerStateFailed);
  } else if (remaining < 2) {
    setState(UIGestureRecognizerStateEnded);
  }
}

void UIRotationGestureRecognizer::touchesCancelled(const UITouchSet&, const std::shared_ptr<UIEvent>&) {
  setState(state() == UIGestureRecognizerStatePossible ? UIGestureRecognizerStateFailed
                                                       : UIGestureRecognizerStateCancelled);
}

void UIRotationGestureRecognizer::reset() {
  base_ = start_ = initial_ = current_ = velocity_ = 0;
  UIGestureRecognizer::reset();
}
