#pragma once
// Walks a moving point toward each new target in steps of fixed length, so
// that steps keep an even spacing across moves: the remainder shorter than
// one step waits for the next move.
#include <functional>

#include "brushes/br_stroke.h"

class IMSampler {
 public:
  // Called once per step with the fraction of the move travelled and the
  // new position.
  using StepBlock = std::function<void(float fraction, float x, float y)>;

  void beginAt(br_float2 point, double time);
  void moveTo(br_float2 target, double time, float spacing, const StepBlock& block);
  br_float2 position() const { return _currPos; }

 private:
  br_float2 _currPos{0.0f, 0.0f};
  br_float2 _prevPos{0.0f, 0.0f};
};
