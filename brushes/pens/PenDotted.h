#pragma once
// The dotted pen (algorithm 4): round dots of the pen size on input
// samples, one whenever the path has run another spacing × 2 × size units
// (at least 1), with optional size and opacity jitter from the C library
// generator.
#include <cstdint>

#include "brushes/pens/Pen.h"

class PenDotted : public Pen {
 public:
  PenDotted();
  NSAny getParameters() override;
  void strokeBegin(CGPoint point, double time) override;
  void strokeMove(CGPoint point, double time) override;

 private:
  float _distance = 0;
  int32_t _lastDotIndex = -1;
};
