#include "platform/uikit/UIPinchGestureRecognizer.h"

#include <cmath>

CGFloat UIPinchGestureRecognizer::measure(CGPoint a, CGPoint b) const { return std::hypot(a.x - b.x, a.y - b.y); }

bool UIPinchGestureRecognizer::beyondHysteresis(CGFloat initial, CGFloat current) const {
  return std::fabs(current - initial) > kHysteresis;
}

CGFloat UIPinchGestureRecognizer::scale() const {
  return startMeasure() > 0 ? base_ * currentMeasure() / startMeasure() : base_;
}

void UIPinchGestureRecognizer::setScale(CGFloat s) {
  base_ = s;
  restartMeasure();
}

void UIPinchGestureRecognizer::reset() {
  base_ = 1;
  UITwoFingerGestureRecognizer::reset();
}
