/*
 * Places a row of teeth across a running tangent and joins each tooth to its place at the previous
 * move. The tangent a move uses was worked out at the end of the move before, so the row turns one
 * move late. strokeBegin zeroes it, which tells strokeMove that there are no earlier teeth to
 * join.
 */
#include "brushes/pens/PenRake.h"

#include <algorithm>
#include <cmath>

PenRake::PenRake() {
  _values.setObject(0.0f, "simplify");
  _values.setObject(6.0f, "count");
  _values.setObject(0.333f, "thickness");
}

NSAny PenRake::getParameters() {
  return NSAny::array({"IMParamsSectionBegin", "Rake", "IMParamsSlider", "Simplify", 0, 32, "%0.0f%", "simplify",
                       "IMParamsSlider", "Count", 2, 10, "%0.0f%", "count", "IMParamsSlider", "Thickness", 0, 1,
                       "%0.0f%%", "thickness", "IMParamsSectionEnd"});
}

int PenRake::teeth() const { return std::clamp(valueInt("count", 6), 2, kMaxTeeth); }

void PenRake::strokeBegin(CGPoint point, double time) {
  Pen::strokeBegin(point, time);
  setSmoothing(valueFloat("simplify", 0));
  _tangent = {0, 0};
}

void PenRake::strokeMove(CGPoint point, double time) {
  Pen::strokeMove(point, time);
  const br_float2 p = _currPos, q = _prevPos;
  const int n = teeth();
  const float width = valueFloat("thickness", 0.333f) * _size / float(n);
  const bool first = _tangent.x == 0 && _tangent.y == 0;
  if (first) _tangent = unit({p.x - q.x, p.y - q.y});
  const br_float2 t = _tangent;
  // Tooth i sits at (1 − 2i/(n − 1)) · size/2 along the normal (−t.y, t.x).
  for (int i = 0; i < n; ++i) {
    // Six teeth at size 20 sit at 10, 6, 2, −2, −6 and −10.
    const float k = (1 - 2 * float(i) / float(n - 1)) * (_size / 2);
    const br_float2 tooth{p.x - k * t.y, p.y + k * t.x};
    if (!first) drawLine(_points[i], tooth, 1, width);
    _points[i] = tooth;
  }
  const float l = std::hypot(p.x - q.x, p.y - q.y);
  // Aims from a point a third of the step along the old tangent: turning from (1, 0) into a move
  // of (0, 3) gives (−1, 3) before unit().
  _tangent = unit({p.x - (q.x + l / 3 * t.x), p.y - (q.y + l / 3 * t.y)});
}
