#include "platform/uikit/UILongPressGestureRecognizer.h"

#include <cmath>

void UILongPressGestureRecognizer::stopTimer() {
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void UILongPressGestureRecognizer::touchesBegan(const UITouchSet&, const std::shared_ptr<UIEvent>&) {
  if (state() != UIGestureRecognizerStatePossible) return;
  if (numberOfTouches() > touchesRequired_) {
    stopTimer();
    setState(UIGestureRecognizerStateFailed);
    return;
  }
  if (numberOfTouches() < touchesRequired_) return;
  start_ = locationInView(nullptr);
  if (duration_ <= 0) {
    setState(UIGestureRecognizerStateBegan);
    return;
  }
  std::weak_ptr<UIGestureRecognizer> weak = weak_from_this();
  timer_ = NSTimer::scheduledTimerWithTimeInterval(duration_, false, [weak](NSTimer&) {
    auto g = weak.lock();
    if (g && g->state() == UIGestureRecognizerStatePossible) g->setState(UIGestureRecognizerStateBegan);
  });
}

void UILongPressGestureRecognizer::touchesMoved(const UITouchSet&, const std::shared_ptr<UIEvent>&) {
  if (state() == UIGestureRecognizerStatePossible) {
    CGPoint p = locationInView(nullptr);
    if (timer_ && std::hypot(p.x - start_.x, p.y - start_.y) > movement_) {
      stopTimer();
      setState(UIGestureRecognizerStateFailed);
    }
    return;
  }
  setState(UIGestureRecognizerStateChanged);
}

void UILongPressGestureRecognizer::touchesEnded(const UITouchSet&, const std::shared_ptr<UIEvent>&) {
  stopTimer();
  if (state() == UIGestureRecognizerStatePossible) {
    setState(UIGestureRecognizerStateFailed);
  } else {
    setState(UIGestureRecognizerStateEnded);
  }
}

void UILongPressGestureRecognizer::touchesCancelled(const UITouchSet&, const std::shared_ptr<UIEvent>&) {
  stopTimer();
  setState(state() == UIGestureRecognizerStatePossible ? UIGestureRecognizerStateFailed
                                                       : UIGestureRecognizerStateCancelled);
}

void UILongPressGestureRecognizer::reset() {
  stopTimer();
  UIGestureRecognizer::reset();
}
