#include "platform/uikit/UITapGestureRecognizer.h"

#include <cmath>

void UITapGestureRecognizer::stopTimer() {
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void UITapGestureRecognizer::fail() {
  stopTimer();
  setState(UIGestureRecognizerStateFailed);
}

void UITapGestureRecognizer::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  stopTimer();
  for (auto& t : touches) starts_.push_back({t.get(), t->locationInView(nullptr)});
  down_ += static_cast<unsigned>(touches.size());
  maxDown_ = std::max(maxDown_, down_);
  if (down_ > touchesRequired_) fail();
}

void UITapGestureRecognizer::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  for (auto& t : touches) {
    for (auto& [touch, start] : starts_) {
      if (touch != t.get()) continue;
      CGPoint p = t->locationInView(nullptr);
      if (std::hypot(p.x - start.x, p.y - start.y) > kAllowableMovement) {
        fail();
        return;
      }
    }
  }
}

void UITapGestureRecognizer::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  touchesMoved(touches, event);
  if (state() != UIGestureRecognizerStatePossible) return;
  down_ -= std::min<unsigned>(down_, static_cast<unsigned>(touches.size()));
  if (down_ > 0) return;
  if (maxDown_ != touchesRequired_) {
    fail();
    return;
  }
  ++tapsDone_;
  maxDown_ = 0;
  starts_.clear();
  if (tapsDone_ >= taps_) {
    setState(UIGestureRecognizerStateEnded);
    return;
  }
  std::weak_ptr<UIGestureRecognizer> weak = weak_from_this();
  timer_ = NSTimer::scheduledTimerWithTimeInterval(kMaximumTapInterval, false, [weak](NSTimer&) {
    if (auto g = std::static_pointer_cast<UITapGestureRecognizer>(weak.lock())) g->fail();
  });
}

void UITapGestureRecognizer::touchesCancelled(const UITouchSet&, const std::shared_ptr<UIEvent>&) { fail(); }

void UITapGestureRecognizer::reset() {
  stopTimer();
  tapsDone_ = down_ = maxDown_ = 0;
  starts_.clear();
  UIGestureRecognizer::reset();
}
