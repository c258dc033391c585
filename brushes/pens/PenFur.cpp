/*
 * Draws each stroke segment and then hairs linking its end to earlier points kept by the line
 * history. strokeBegin sets the interpolation density, and drawStroke picks the points at random
 * by squared distance.
 */
#include "brushes/pens/PenFur.h"

#include <cmath>
#include <cstdlib>

PenFur::PenFur() : PenLineHistory(false) {
  _values.setObject(0.05f, "flow");
  _values.setObject(2.0f, "fuzzy");
  _values.setObject(2.0f, "spacing");
  _values.setObject(false, "connect");
  setInterpRate(8);
  setPreviewMode(1);
}

NSAny PenFur::getParameters() {
  return NSAny::array({"IMParamsSectionBegin", "Fur", "IMParamsSlider", "Flow", 0, 1, "%0.0f%%", "flow",
                       "IMParamsSlider", "Fuzzy", 0, 4, "%0.0f%%", "fuzzy", "IMParamsSlider", "Spacing", 1, 10,
                       "%0.0f%", "spacing", "IMParamsSwitch", "Connect strokes", "connect", "IMParamsSectionEnd"});
}

void PenFur::strokeBegin(CGPoint point, double time) {
  PenLineHistory::strokeBegin(point, time);
  setInterpRate(std::sqrt(_size) * valueFloat("spacing", 2));
  setInterpMax(8);
}

void PenFur::drawStroke(br_float2 a, br_float2 b) {
  const float flow = valueFloat("flow", 0.05f) * toolPressure(), fuzzy = valueFloat("fuzzy", 2) * _size;
  const float reach = 2000 * _size;
  drawLine(a, b, flow, 1);
  for (size_t i = firstVisited(kMaxPoints); i < _points.size(); ++i) {
    const br_float2 p = _points[i];
    br_float2 d{p.x - b.x, p.y - b.y};
    const float dd = d.x * d.x + d.y * d.y;
    // The chance falls linearly with squared distance. At size 1 reach is 2000, so a point 20
    // units away (dd = 400) passes when the random number exceeds 0.2.
    if (!(dd < reach) || !(strokeRandom() > dd / reach)) continue;
    if (fuzzy != 0) {
      d.x *= strokeRandom();
      d.y *= strokeRandom();
    }
    // Scales to 0..1 where RAND_MAX is 2^31 - 1.
    const float u = float(std::rand()) * 0x1p-31f, v = float(std::rand()) * 0x1p-31f;
    const float h = 0.5f * _size;
    // The hair overshoots both ends by h · d: at size 1, half of the roughened offset.
    drawLine({b.x - h * d.x, b.y - h * d.y}, {p.x + h * d.x + fuzzy * u, p.y + h * d.y + fuzzy * v}, flow, 1);
  }
}
