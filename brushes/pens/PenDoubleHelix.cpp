/*
 * Draws two line strands that swing from side to side across the path in opposite senses. Each
 * strokeMove places both strand points from the smoothed tangent and the phase, joins them to the
 * previous pair, then updates the tangent for the next move.
 */
#include "brushes/pens/PenDoubleHelix.h"

#include <cmath>

#include "raster/IMStageVector.h"

PenDoubleHelix::PenDoubleHelix() {
  _values.setObject(0.0f, "simplify");
  _values.setObject(1.0f, "frequency");
  _values.setObject(1.0f, "thickness");
  _values.setObject(1.0f, "amplitude");
  _values.setObject(0.0f, "jitterFrequency");
}

NSAny PenDoubleHelix::getParameters() {
  return NSAny::array({"IMParamsSectionBegin", "Double Helix", "IMParamsSlider", "Simplify", 0, 32, "%0.0f",
                       "simplify", "IMParamsSlider", "Amplitude", 0, 1, "%0.0f%%", "amplitude", "IMParamsSlider",
                       "Frequency", 0, 4, "%0.0f%%", "frequency", "IMParamsSlider", "Thickness", 0.1, 4,
                       "%0.0f%%", "thickness", "IMParamsSectionEnd"});
}

void PenDoubleHelix::strokeBegin(CGPoint point, double time) {
  Pen::strokeBegin(point, time);
  setSmoothing(valueFloat("simplify", 0));
  _tangent = {0, 0};
  _distMoved = 0;
}

void PenDoubleHelix::strokeMove(CGPoint point, double time) {
  Pen::strokeMove(point, time);
  const float frequency = valueFloat("frequency", 1), thickness = valueFloat("thickness", 1);
  const float amplitude = valueFloat("amplitude", 1);
  const br_float2 p = _currPos, q = _prevPos;
  // A zero tangent marks a stroke with no direction yet. Such a move only records the strand
  // points, so _lastLeft and _lastRight are not read before this stroke has set them.
  const bool first = _tangent.x == 0 && _tangent.y == 0;
  if (first) _tangent = unit({p.x - q.x, p.y - q.y});
  const float d = std::hypot(p.x - q.x, p.y - q.y);
  _distMoved += d * frequency;
  const float w = thickness * _size * 0.0625f, radius = _size * 0.5f + w;
  const br_float2 t = _tangent;
  const br_float2 l{p.x + radius * t.y, p.y - radius * t.x}, r{p.x - radius * t.y, p.y + radius * t.x};
  // k slides each strand from its own side (0) over the path (1) to the far side (2). At size 8,
  // frequency 1 and amplitude 1 a turn takes 32 units: k is 1 at distance 0, 2 at 8 and 0 at 24.
  const float k = amplitude * (1 + std::sin(2 * float(M_PI) * _distMoved / (4 * _size)));
  const br_float2 left{l.x + (p.x - l.x) * k, l.y + (p.y - l.y) * k};
  const br_float2 right{r.x + (p.x - r.x) * k, r.y + (p.y - r.y) * k};
  auto vec = vectorBuffer();
  if (!first && vec) {
    dirtyRectAdd(vec->drawLineFrom(CGPointMake(left.x, left.y), CGPointMake(_lastLeft.x, _lastLeft.y), 1, 2 * w));
    dirtyRectAdd(vec->drawLineFrom(CGPointMake(right.x, right.y), CGPointMake(_lastRight.x, _lastRight.y), 1, 2 * w));
  }
  _lastLeft = left;
  _lastRight = right;
  // Takes the end direction of a quadratic curve whose control point lies d / 3 along the old
  // tangent. Blending in only a quarter of it damps jitter; the result isn't renormalised, so
  // sharp turns draw the strands closer.
  const br_float2 dir = unit({2 * (p.x - (q.x + t.x * d / 3)), 2 * (p.y - (q.y + t.y * d / 3))});
  _tangent = {t.x + (dir.x - t.x) * 0.25f, t.y + (dir.y - t.y) * 0.25f};
}
