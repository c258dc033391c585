#include "platform/uikit/UIRotationGestureRecognizer.h"

#include <cmath>

namespace {
CGFloat wrap(CGFloat a) {
  while (a > M_PI) a -= 2 * M_PI;
  while (a <= -M_PI) a += 2 * M_PI;
  return a;
}
}  // namespace

CGFloat UIRotationGestureRecognizer::measure(CGPoint a, CGPoint b) const { return std::atan2(b.y - a.y, b.x - a.x); }

bool UIRotationGestureRecognizer::beyondHysteresis(CGFloat initial, CGFloat current) const {
  return std::fabs(wrap(current - initial)) > kHysteresis;
}

CGFloat UIRotationGestureRecognizer::rotation() const { return base_ + wrap(currentMeasure() - startMeasure()); }

void UIRotationGestureRecognizer::setRotation(CGFloat r) {
  base_ = r;
  restartMeasure();
}

void UIRotationGestureRecognizer::reset() {
  base_ = 0;
  UITwoFingerGestureRecognizer::reset();
}
