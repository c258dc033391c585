/*
 * Draws a stroke line plus hatching to earlier points by handing the inherited point history to
 * the line_hatch functions. strokeBegin sets how densely the path is interpolated; each drawStroke
 * then builds a fresh LineHatch, and the two pens differ only in the window they ask for and the
 * hatch function they call.
 */
#include "brushes/pens/PenSketchy.h"

#include <cmath>

#include "brushes/BrushStrokeParams.h"
#include "brushes/line_hatch.h"

PenSketchy::PenSketchy(const char* title) : PenLineHistory(false), _title(title) {
  _values.setObject(0.0f, "fallOff");
  _values.setObject(0.05f, "flow");
  _values.setObject(2.0f, "spacing");
  _values.setObject(false, "connect");
  setInterpRate(8);
  setPreviewMode(1);
}

NSAny PenSketchy::getParameters() {
  return NSAny::array({"IMParamsSectionBegin", _title, "IMParamsSlider", "Fall off", 0, 1, "%0.0f%%", "fallOff",
                       "IMParamsSlider", "Flow", 0, 1, "%0.0f%%", "flow", "IMParamsSlider", "Spacing", 1, 10,
                       "%0.0f%", "spacing", "IMParamsSwitch", "Connect strokes", "connect", "IMParamsSectionEnd"});
}

void PenSketchy::strokeBegin(CGPoint point, double time) {
  PenLineHistory::strokeBegin(point, time);
  // Replaces the constructor's rate of 8: spacing 2 at size 4 gives 2 · √4 = 4.
  setInterpRate(valueFloat("spacing", 2) * std::sqrt(_size));
  setInterpMax(8);
}

LineHatch PenSketchy::hatch(size_t window) {
  auto params = strokeParams();
  const float width = _size;
  // Holds a raw pointer into _points and a callback on this pen, so use it before the history
  // changes.
  return {_points.data(),
          firstVisited(window),
          _points.size(),
          valueFloat("fallOff", 0),
          valueFloat("flow", 0.05f) * toolPressure(),
          params ? params->rand() : nullptr,
          [this, width](br_float2 a, br_float2 b, float alpha) { drawLine(a, b, alpha, width); }};
}

void PenSketchy::drawStroke(br_float2 a, br_float2 b) { line_hatch_sketchy(hatch(kMaxPoints), a, b); }

void PenSmooth::drawStroke(br_float2 a, br_float2 b) { line_hatch_smooth(hatch(1024), a, b); }
