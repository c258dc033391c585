/*
 * Draws a stroke as discs joined by quads, with a radius that chases a target set by speed.
 * strokePressure stores the speed measure, strokeMove works out the target and limits the change
 * by the distance travelled, and drawPiece draws and then records the position, radius and time
 * the next piece starts from. The thinner pen replaces the target and the limits but draws through
 * the same two helpers.
 */
#include "brushes/pens/PenThicker.h"

#include <algorithm>
#include <cmath>

#include "brushes/pens/pen_stylus.h"
#include "platform/cg/cg_path.h"
#include "raster/IMStageVector.h"

PenThicker::PenThicker() : PenThicker("Thicker") {}

PenThicker::PenThicker(const char* title) : _title(title) { _values.setObject(0.0f, "simplify"); }

NSAny PenThicker::getParameters() {
  return NSAny::array(
      {"IMParamsSectionBegin", _title, "IMParamsSlider", "Simplify", 0, 32, "%0.0f%", "simplify", "IMParamsSectionEnd"});
}

void PenThicker::strokePressure(float pressure, float velocity) {
  _velocity = pen_stylus().pressureActive() ? pressure * 1500 : velocity;
}

void PenThicker::strokeBegin(CGPoint point, double time) {
  Pen::strokeBegin(point, time);
  setSmoothing(valueFloat("simplify", 0));
  _startTime = _endTime = _lastTime = time;
  _radius = 0;
}

void PenThicker::strokeWillEndAtTime(double time, float) {
  // The closing taper runs from the last drawn piece to the end time.
  _endStartTime = _lastTime;
  _endTime = time;
}

float PenThicker::targetRadius(float v, float f) const {
  const float lo = _size / 16, hi = _size / 2;
  // Speeds up to 50 give the minimum, size / 16. Size 32 at speed 550 with f = 1 gives 2 + 14 ·
  // 0.5 = 9.
  return lo + (hi - lo) * f * (1 - 1 / (1 + std::max(0.0f, v - 50) / 500));
}

void PenThicker::firstCircle(float r) {
  _radius = r;
  drawDisc(_prevPos, r, 1);
}

void PenThicker::strokeMove(CGPoint point, double time) {
  Pen::strokeMove(point, time);
  float f = std::min(1.0, 4 * (time - _startTime));
  // An end time different from the start time shows that strokeWillEndAtTime has run. With the
  // last piece at 2.0 and the end at 2.2, a sample at 2.1 gets f = 0.5.
  if (_endTime != _startTime) f = std::min(f, float((_endTime - time) / (_endTime - _endStartTime)));
  const br_float2 p = _currPos;
  const float d = std::hypot(p.x - _prevPos.x, p.y - _prevPos.y);
  const float g = targetRadius(_velocity, f);
  // Radius 0 means that this stroke has no disc yet.
  if (_radius == 0) firstCircle(_size / 16);
  float r = _radius;
  const float k = pen_stylus().pressureActive() ? 1.0f / 6 : 1.0f / 12;
  if (g > r) {
    // Grows by at most a twelfth of the distance: 24 units allow 2.
    r += std::min(d / 12, g - r);
  } else {
    r -= std::min(d * k, std::fabs(g - r));
  }
  drawPiece(p, std::max(r, _size / 16), time);
}

void PenThicker::drawPiece(br_float2 p, float R, double time) {
  drawDisc(p, R, 1);
  const br_float2 q = _prevPos, n = unit({p.x - q.x, p.y - q.y}), s{-n.y, n.x};
  CGMutablePathRef quad = CGPathCreateMutable();
  // The quad's near side needs the previous centre and radius, so both are overwritten only after
  // drawing.
  CGPathMoveToPoint(quad, nullptr, q.x + _radius * s.x, q.y + _radius * s.y);
  CGPathAddLineToPoint(quad, nullptr, p.x + R * s.x, p.y + R * s.y);
  CGPathAddLineToPoint(quad, nullptr, p.x - R * s.x, p.y - R * s.y);
  CGPathAddLineToPoint(quad, nullptr, q.x - _radius * s.x, q.y - _radius * s.y);
  CGPathCloseSubpath(quad);
  if (auto vec = vectorBuffer()) dirtyRectAdd(vec->drawPath(quad, nullptr, CGPointZero, CGPointZero, 1));
  _prevPos = p;
  _radius = R;
  _lastTime = time;
}

// Size 40 gives 20 at rest and 10 at speed 400.
float PenThinner::targetRadius(float v) const { return (_size / 2) / (1 + std::max(0.0f, v) / 400); }

float PenThinner::minRadius() const { return std::max(0.075f * _size, 0.5f); }

void PenThinner::strokeMove(CGPoint point, double time) {
  Pen::strokeMove(point, time);
  const br_float2 p = _currPos;
  const float d = std::hypot(p.x - _prevPos.x, p.y - _prevPos.y);
  const float g = targetRadius(_velocity);
  if (_radius == 0) firstCircle(std::max(_size / 4, g - 5));
  // With pressure active the radius may change four times as fast per unit travelled.
  const float e = d * (pen_stylus().pressureActive() ? 0.25f : 0.0625f);
  float r = _radius;
  if (g > r) {
    r += std::min(e, g - r);
  } else {
    r -= std::min(e, std::fabs(g - r));
  }
  drawPiece(p, std::max(r, minRadius()), time);
}
