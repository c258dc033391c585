/*
 * Turns the ink pen's line into dashes through a perturb callback that zeroes the size inside
 * gaps, using values strokeNewBegin fixes for the stroke.
 */
#include "brushes/pens/PenDashed.h"

#include <cmath>

PenDashed::PenDashed() {
  PenDashed::loadDefaults();
  _perturb = [this](float*, float*, float* size, float*, br_float2, ink_walk_state* state) {
    // d counts periods. With length 8 and size 2 a period is 16 units, so at ratio 0.5 distance 20
    // (1.25) draws and 28 (1.75) is gap.
    const float d = state->inputs[br_input_distance] * _lengthInv;
    if (d - std::floor(d) > _ratio) *size = 0;
  };
}

void PenDashed::loadDefaults() {
  PenInk::loadDefaults();
  _values.setObject(8.0f, "length");
  _values.setObject(0.5f, "ratio");
}

NSAny PenDashed::getParameters() {
  NSAnyArray a = {"IMParamsSectionBegin", "Dashed", "IMParamsSlider", "Length", 1, 15, "%0.0f", "length",
                  "IMParamsSlider", "Ratio", 0.05, 1, "%0.0f%%", "ratio", "IMParamsSectionEnd"};
  const NSAnyArray ink = inkParameters().arrayItems();
  a.insert(a.end(), ink.begin(), ink.end());
  return NSAny::arrayWithItems(std::move(a));
}

void PenDashed::strokeNewBegin(br_stroke_s* stroke) {
  PenInk::strokeNewBegin(stroke);
  _lengthInv = 1 / (valueFloat("length", 8) * _size);
  _ratio = valueFloat("ratio", 0.5f);
}
