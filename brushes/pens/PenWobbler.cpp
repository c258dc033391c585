/*
 * Perturbs the ink pen's stamps through the _perturb callback installed by the constructor.
 * strokeNewBegin turns the settings into amplitudes and frequencies for the current size, and
 * wobble applies them to each stamp it is handed.
 */
#include "brushes/pens/PenWobbler.h"

#include <algorithm>

#include "brushes/IMMath.h"

namespace {
// Position, flow and size read the same noise field. Flow and size also share a sample point, so
// at equal frequencies they rise and fall together.
float noise(float x, float y, float f) {
  return IMMath::noisePerlin(br_float2{x * f, y * f});
}
}  // namespace

PenWobbler::PenWobbler() {
  PenWobbler::loadDefaults();
  // Captures this, so the callback is tied to this pen object.
  _perturb = [this](float* x, float* y, float* size, float* opacity, br_float2 tangent, ink_walk_state*) {
    wobble(x, y, size, opacity, tangent);
  };
}

void PenWobbler::loadDefaults() {
  PenInk::loadDefaults();
  for (const char* key : {"posWobble", "flowWobble", "sizeWobble"}) _values.setObject(0.65f, key);
  for (const char* key : {"posFreq", "flowFreq", "sizeFreq"}) _values.setObject(1.0f, key);
}

NSAny PenWobbler::getParameters() {
  NSAnyArray a = {"IMParamsSectionBegin", "Wobble Position", "IMParamsSlider", "Amount", 0, 3, "%0.2f", "posWobble",
                  "IMParamsSlider", "Frequency", 0, 5, "%0.2f", "posFreq", "IMParamsSectionEnd",
                  "IMParamsSectionBegin", "Wobble Size", "IMParamsSlider", "Amount", 0, 2, "%0.2f", "sizeWobble",
                  "IMParamsSlider", "Frequency", 0, 2, "%0.2f", "sizeFreq", "IMParamsSectionEnd",
                  "IMParamsSectionBegin", "Wobble Flow", "IMParamsSlider", "Amount", 0, 2, "%0.2f", "flowWobble",
                  "IMParamsSlider", "Frequency", 0, 2, "%0.2f", "flowFreq", "IMParamsSectionEnd"};
  const NSAnyArray ink = inkParameters().arrayItems();
  a.insert(a.end(), ink.begin(), ink.end());
  return NSAny::arrayWithItems(std::move(a));
}

void PenWobbler::strokeNewBegin(br_stroke_s* stroke) {
  PenInk::strokeNewBegin(stroke);
  // Fixed for the whole stroke. Size 20 with the defaults gives an amplitude of 13 units, and 20
  // units of travel advance the noise argument by 1. The frequencies need a size other than 0.
  _posWobble = valueFloat("posWobble", 0.65f) * _size;
  _posFrequency = valueFloat("posFreq", 1) / _size;
  _flowWobble = valueFloat("flowWobble", 0.65f);
  _flowFrequency = valueFloat("flowFreq", 1) / _size;
  _sizeWobble = valueFloat("sizeWobble", 0.65f) * _size;
  _sizeFrequency = valueFloat("sizeFreq", 1) / _size;
}

void PenWobbler::wobble(float* x, float* y, float* size, float* opacity, br_float2 t) const {
  float px = *x, py = *y;
  if (_posWobble != 0) {
    const float w = noise(px, py, _posFrequency) * _posWobble;
    // Moves along the normal (−t.y, t.x): tangent (1, 0) with w = 3 shifts y by 3.
    px -= t.y * w;
    py += t.x * w;
  }
  // Sampled at the already moved position, so the order of these steps matters.
  if (_flowWobble != 0) *opacity += noise(px, py, _flowFrequency) * _flowWobble;
  *opacity = std::clamp(*opacity, 0.0f, 1.0f);
  // The floor of 0.5 applies only while size wobble is on.
  if (_sizeWobble != 0) *size = std::max(*size + noise(px, py, _sizeFrequency) * _sizeWobble, 0.5f);
  *x = px;
  *y = py;
}
