#include "platform/uikit/UITwoFingerGestureRecognizer.h"

#include <algorithm>

CGFloat UITwoFingerGestureRecognizer::measureNow() const {
  if (numberOfTouches() < 2) return current_;
  return measure(touches()[0]->locationInView(nullptr), touches()[1]->locationInView(nullptr));
}

void UITwoFingerGestureRecognizer::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  if (numberOfTouches() < 2 || state() != UIGestureRecognizerStatePossible) return;
  current_ = initial_ = start_ = measureNow();
  lastTime_ = touches.front()->timestamp();
}

void UITwoFingerGestureRecognizer::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  if (numberOfTouches() < 2) return;
  CGFloat before = value();
  current_ = measureNow();
  double now = touches.front()->timestamp();
  if (now > lastTime_) velocity_ = (value() - before) / (now - lastTime_);
  lastTime_ = now;
  if (state() == UIGestureRecognizerStatePossible) {
    if (beyondHysteresis(initial_, current_)) setState(UIGestureRecognizerStateBegan);
    return;
  }
  setState(UIGestureRecognizerStateChanged);
}

void UITwoFingerGestureRecognizer::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  size_t remaining = numberOfTouches() - std::min(numberOfTouches(), touches.size());
  if (state() == UIGestureRecognizerStatePossible) {
    if (remaining == 0) setState(UIGestureRecognizerStateFailed);
  } else if (remaining < 2) {
    setState(UIGestureRecognizerStateEnded);
  }
}

void UITwoFingerGestureRecognizer::touchesCancelled(const UITouchSet&, const std::shared_ptr<UIEvent>&) {
  setState(state() == UIGestureRecognizerStatePossible ? UIGestureRecognizerStateFailed
                                                       : UIGestureRecognizerStateCancelled);
}

void UITwoFingerGestureRecognizer::reset() {
  start_ = initial_ = current_ = velocity_ = 0;
  UIGestureRecognizer::reset();
}
