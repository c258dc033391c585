#include "platform/uikit/UIPanGestureRecognizer.h"

#include <cmath>

#include "platform/uikit/UIWindow.h"

CGPoint UIPanGestureRecognizer::centroidWithout(const UITouchSet& leaving) const {
  CGPoint sum{0, 0};
  size_t n = 0;
  for (auto& t : touches()) {
    if (std::find(leaving.begin(), leaving.end(), t) != leaving.end()) continue;
    CGPoint p = t->locationInView(nullptr);
    sum.x += p.x;
    sum.y += p.y;
    ++n;
  }
  return n ? CGPointMake(sum.x / n, sum.y / n) : current_;
}

CGPoint UIPanGestureRecognizer::windowToViewVector(CGPoint v, const std::shared_ptr<UIView>& view) const {
  auto w = touches().empty() ? nullptr : touches().front()->window();
  if (!view) return v;
  if (!w) w = view->window();
  if (!w) return v;
  CGPoint a = view->convertPointFromView(CGPointZero, w);
  CGPoint b = view->convertPointFromView(v, w);
  return CGPointMake(b.x - a.x, b.y - a.y);
}

CGPoint UIPanGestureRecognizer::viewToWindowVector(CGPoint v, const std::shared_ptr<UIView>& view) const {
  if (!view || !view->window()) return v;
  auto w = view->window();
  CGPoint a = view->convertPointToView(CGPointZero, w);
  CGPoint b = view->convertPointToView(v, w);
  return CGPointMake(b.x - a.x, b.y - a.y);
}

CGPoint UIPanGestureRecognizer::translationInView(const std::shared_ptr<UIView>& view) const {
  CGPoint t{current_.x - origin_.x + offset_.x, current_.y - origin_.y + offset_.y};
  return windowToViewVector(t, view);
}

void UIPanGestureRecognizer::setTranslation(CGPoint translation, const std::shared_ptr<UIView>& view) {
  offset_ = viewToWindowVector(translation, view);
  origin_ = current_;
}

CGPoint UIPanGestureRecognizer::velocityInView(const std::shared_ptr<UIView>& view) const {
  return windowToViewVector(velocity_, view);
}

void UIPanGestureRecognizer::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  CGPoint before = current_;
  bool first = numberOfTouches() == touches.size();
  current_ = centroidWithout({});
  if (first) {
    if (!acceptsStart(current_)) {
      setState(UIGestureRecognizerStateFailed);
      return;
    }
    origin_ = current_;
    offset_ = CGPointZero;
  } else {
    // Rebase so that the new finger does not make the translation jump.
    offset_ = CGPointMake(before.x - origin_.x + offset_.x, before.y - origin_.y + offset_.y);
    origin_ = current_;
  }
  lastTime_ = touches.front()->timestamp();
  velocity_ = CGPointZero;
}

void UIPanGestureRecognizer::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  CGPoint previous = current_;
  current_ = centroidWithout({});
  double now = touches.front()->timestamp();
  if (now > lastTime_) {
    velocity_ = CGPointMake((current_.x - previous.x) / (now - lastTime_), (current_.y - previous.y) / (now - lastTime_));
  }
  lastTime_ = now;
  size_t n = numberOfTouches();
  if (state() == UIGestureRecognizerStatePossible) {
    if (n < min_ || n > max_) return;
    CGPoint t = translationInView(nullptr);
    if (std::hypot(t.x, t.y) > kHysteresis) setState(UIGestureRecognizerStateBegan);
    return;
  }
  setState(UIGestureRecognizerStateChanged);
}

void UIPanGestureRecognizer::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  size_t remaining = numberOfTouches() - std::min(numberOfTouches(), touches.size());
  CGPoint before = current_;
  if (state() == UIGestureRecognizerStatePossible) {
    if (remaining == 0) setState(UIGestureRecognizerStateFailed);
  } else if (remaining < min_) {
    setState(UIGestureRecognizerStateEnded);
    return;
  }
  if (remaining > 0) {
    current_ = centroidWithout(touches);
    offset_ = CGPointMake(before.x - origin_.x + offset_.x, before.y - origin_.y + offset_.y);
    origin_ = current_;
  }
}

void UIPanGestureRecognizer::touchesCancelled(const UITouchSet&, const std::shared_ptr<UIEvent>&) {
  setState(state() == UIGestureRecognizerStatePossible ? UIGestureRecognizerStateFailed
                                                       : UIGestureRecognizerStateCancelled);
}

void UIPanGestureRecognizer::reset() {
  origin_ = offset_ = current_ = velocity_ = CGPointZero;
  UIGestureRecognizer::reset();
}

bool UIScreenEdgePanGestureRecognizer::acceptsStart(CGPoint p) const {
  auto v = view();
  auto w = v ? v->window() : nullptr;
  if (!w) return false;
  CGRect b = w->bounds();
  constexpr CGFloat kEdge = 20;
  return ((edges_ & UIRectEdgeLeft) && p.x - CGRectGetMinX(b) <= kEdge) ||
         ((edges_ & UIRectEdgeRight) && CGRectGetMaxX(b) - p.x <= kEdge) ||
         ((edges_ & UIRectEdgeTop) && p.y - CGRectGetMinY(b) <= kEdge) ||
         ((edges_ & UIRectEdgeBottom) && CGRectGetMaxY(b) - p.y <= kEdge);
}
