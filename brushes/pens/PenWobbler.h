#pragma once
// The wobbler pen (algorithm 27): the ink pen whose stamps move along the
// path normal and vary in size and opacity with Perlin noise sampled at
// their position, so the line wobbles smoothly. Amplitudes and wavelengths
// scale with the pen size.
#include "brushes/pens/PenInk.h"

class PenWobbler : public PenInk {
 public:
  PenWobbler();
  void loadDefaults() override;
  NSAny getParameters() override;
  void strokeNewBegin(br_stroke_s* stroke) override;

 private:
  void wobble(float* x, float* y, float* size, float* opacity, br_float2 tangent) const;

  float _posWobble = 0, _posFrequency = 0;
  float _flowWobble = 0, _flowFrequency = 0;
  float _sizeWobble = 0, _sizeFrequency = 0;
};
