/*
 * Lays a stroke down as closely spaced, rotated ellipses whose size follows a taper. strokeBegin
 * zeroes the travelled distance and starts the sampler and taper; in strokeMove the sampler's
 * callback advances both before each ellipse is drawn. strokeWillEndAtTime needs that running
 * distance to plan the closing taper.
 */
#include "brushes/pens/PenCalligraphy.h"

#include <algorithm>

#include "brushes/pens/BrushPen.h"
#include "raster/IMStageVector.h"

PenCalligraphy::PenCalligraphy() {
  _taper.setRamp(1);
  _values.setObject(2.0f, "simplify");
  _values.setObject(45.0f, "angle");
  _values.setObject(0.75f, "taper");
  _values.setObject(true, "relative");
}

NSAny PenCalligraphy::getParameters() {
  return NSAny::array({"IMParamsSectionBegin", "Calligraphy", "IMParamsSlider", "Simplify", 0, 32, "%0.0f",
                       "simplify", "IMParamsSlider", "Angle", 0, 180, "%0.0f", "angle", "IMParamsSlider", "Taper", 0,
                       1, "%0.0f%%", "taper", "IMParamsSwitch", "Canvas relative", "relative", "IMParamsSectionEnd"});
}

void PenCalligraphy::strokeBegin(CGPoint point, double time) {
  _distance = 0;
  setSmoothing(valueFloat("simplify", 2));
  Pen::strokeBegin(point, time);
  _sampler.beginAt(_currPos, time);
  _taper.setValue(1 - valueFloat("taper", 0.75f), 1, kTaperRate);
}

void PenCalligraphy::strokeMove(CGPoint point, double time) {
  Pen::strokeMove(point, time);
  float angle = valueFloat("angle", 45) * 0.017453292519943295f;
  auto tool = brush();
  if (valueBool("relative", true) && tool && tool->strokeParams()) angle -= tool->strokeParams()->canvasAngle();
  float s = _size * 0.05f * 0.5f * 0.1f * _taper.value();
  if (s < 0.5f) s = 0.5f;
  auto vec = vectorBuffer();
  _sampler.moveTo(_currPos, time, s, [&](float, float x, float y) {
    _distance += s;
    _taper.update(s);
    const float v = _taper.value();
    // Eases the half-height as size / 2 · v · (2 - v): half the size at v = 1, about 0.22 · size
    // at v = 0.25.
    const float h = (v - 2) * v * (_size * -0.5f);
    if (vec) dirtyRectAdd(vec->drawEllipse(CGRectMake(x - 0.1f * h, y - h, 0.2f * h, 2 * h), 1, angle));
  });
}

void PenCalligraphy::strokeWillEndAtTime(double, float remaining) {
  float a = std::min(remaining, kTaperRate);
  const float total = _distance + remaining;
  // Too short for a full rise and fall, the stroke is shared in proportion. With 20 units drawn
  // and 30 remaining, a = 30 and total = 50, so a becomes 30 / 101.9 · 50 ≈ 14.7 and after is
  // 15.3.
  if (a + kTaperRate >= total) a = a / (a + kTaperRate) * total;
  const float after = std::max(total - a - _distance, 0.0f);
  _taper.queueTarget(1 - valueFloat("taper", 0.75f), a, after);
}
