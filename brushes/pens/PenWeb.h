#pragma once
// The web pen (algorithm 26): the stroke as a half-opaque thin line plus
// threads from the current point to about one in ten of the stored points
// closer than the pen size. The history is kept across strokes by default,
// so threads join earlier strokes.
#include "brushes/pens/PenLineHistory.h"

class PenWeb : public PenLineHistory {
 public:
  PenWeb();
  NSAny getParameters() override;
  PenSizeRange getSizeRange() override { return {50, 150}; }
  // Interpolation every 1 .. 8 units as the size runs over its range.
  void strokeBegin(CGPoint point, double time) override;
  void drawStroke(br_float2 a, br_float2 b) override;
};
