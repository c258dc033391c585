/*
 * Drops single round dots at input positions as the path length crosses multiples of a spacing.
 * strokeBegin resets the length and the last dot index, and strokeMove compares the current index
 * with that one to decide whether to draw.
 */
#include "brushes/pens/PenDotted.h"

#include <algorithm>
#include <cmath>

#include "brushes/IMMath.h"
#include "raster/IMStageVector.h"

PenDotted::PenDotted() {
  _values.setObject(0.0f, "simplify");
  _values.setObject(2.0f, "spacing");
  _values.setObject(0.0f, "jitterFlow");
  _values.setObject(0.0f, "jitterSize");
}

NSAny PenDotted::getParameters() {
  return NSAny::array({"IMParamsSectionBegin", "Shape", "IMParamsSlider", "Simplify", 0, 32, "%0.0f", "simplify",
                       "IMParamsSlider", "Spacing", 0, 10, "%0.0f%%", "spacing", "IMParamsSectionEnd",
                       "IMParamsSectionBegin", "Jitter", "IMParamsSlider", "Flow", 0, 1, "%0.0f%%", "jitterFlow",
                       "IMParamsSlider", "Size", 0, 1, "%0.0f%%", "jitterSize", "IMParamsSectionEnd"});
}

void PenDotted::strokeBegin(CGPoint point, double time) {
  Pen::strokeBegin(point, time);
  setSmoothing(valueFloat("simplify", 0));
  _distance = 0;
  // No distance gives index -1, so the first move draws a dot at index 0.
  _lastDotIndex = -1;
}

void PenDotted::strokeMove(CGPoint point, double time) {
  Pen::strokeMove(point, time);
  _distance += std::hypot(_currPos.x - _prevPos.x, _currPos.y - _prevPos.y);
  const float s = std::max(valueFloat("spacing", 2) * 2 * _size, 1.0f);
  float r = _size * 0.5f;
  const float jitterSize = valueFloat("jitterSize", 0);
  if (jitterSize != 0) r *= 1 + (IMMath::random01() - 1) * jitterSize;
  // With size 10 and spacing 2, s is 40. Going from distance 39 to 85 in one move takes k from 0
  // to 2 and draws one dot, not two.
  const int32_t k = int32_t(_distance / s);
  if (k == _lastDotIndex) return;
  _lastDotIndex = k;
  const float alpha = 1 + (IMMath::random01() - 1) * valueFloat("jitterFlow", 0);
  if (auto vec = vectorBuffer())
    dirtyRectAdd(vec->drawEllipse(CGRectMake(_currPos.x - r, _currPos.y - r, 2 * r, 2 * r), alpha));
}
