/*
 * Joins the current point to randomly chosen earlier ones from the inherited history. strokeBegin
 * sets the interpolation density from the pen size, and drawStroke draws the segment and then its
 * threads.
 */
#include "brushes/pens/PenWeb.h"

#include <algorithm>

PenWeb::PenWeb() : PenLineHistory(true) {
  _values.setObject(0.15f, "flow");
  _values.setObject(true, "connect");
  setInterpRate(8);
  setPreviewMode(1);
}

NSAny PenWeb::getParameters() {
  return NSAny::array({"IMParamsSectionBegin", "Web", "IMParamsSlider", "Flow", 0, 1, "%0.0f%%", "flow",
                       "IMParamsSwitch", "Connect strokes", "connect", "IMParamsSectionEnd"});
}

void PenWeb::strokeBegin(CGPoint point, double time) {
  PenLineHistory::strokeBegin(point, time);
  const PenSizeRange range = getSizeRange();
  // Size 100 lies halfway through 50 to 150 and gives 4.5.
  setInterpRate(1 + 7 * std::clamp(float((_size - range.min) / (range.max - range.min)), 0.0f, 1.0f));
  setInterpMax(8);
}

void PenWeb::drawStroke(br_float2 a, br_float2 b) {
  const float flow = valueFloat("flow", 0.15f), reach = _size * _size;
  drawLine(a, b, 0.5f, 1);
  for (size_t i = firstVisited(kMaxPoints); i < _points.size(); ++i) {
    const br_float2 p = _points[i];
    // Squared distance, compared with the squared size.
    const float dd = (p.x - b.x) * (p.x - b.x) + (p.y - b.y) * (p.y - b.y);
    // Only points within reach consume a random number.
    if (dd < reach && strokeRandom() > 0.9f) drawLine(b, p, flow, 1);
  }
}
