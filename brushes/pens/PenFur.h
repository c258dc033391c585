#pragma once
// The fur pen (algorithm 18): the stroke as a thin line plus long hairs
// through the current point toward nearby earlier points (nearer points
// pass more often), roughened by "fuzzy" with the C library generator.
#include "brushes/pens/PenLineHistory.h"

class PenFur : public PenLineHistory {
 public:
  PenFur();
  NSAny getParameters() override;
  PenSizeRange getSizeRange() override { return {1, 4}; }
  // Interpolation every √size · spacing units, at most 8 per span.
  void strokeBegin(CGPoint point, double time) override;
  void drawStroke(br_float2 a, br_float2 b) override;
};
