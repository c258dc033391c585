#pragma once
// The sketchy pen (algorithm 22): the stroke line of the pen size plus
// short hatching lines between the current point and nearby earlier points
// (line_hatch.h), at "flow" × pressure. PenSmooth draws the soft variant.
#include "brushes/pens/PenLineHistory.h"

struct LineHatch;

class PenSketchy : public PenLineHistory {
 public:
  PenSketchy() : PenSketchy("Sketchy") {}
  NSAny getParameters() override;
  PenSizeRange getSizeRange() override { return {0.5, 8}; }
  // Interpolation every spacing · √size units, at most 8 per span.
  void strokeBegin(CGPoint point, double time) override;
  void drawStroke(br_float2 a, br_float2 b) override;

 protected:
  explicit PenSketchy(const char* title);
  // The hatching over the newest `window` points.
  LineHatch hatch(size_t window);

 private:
  const char* _title;
};

// The smooth pen (algorithm 23): soft lines from random points of each
// segment to nearby points among the newest 1024, fading with distance.
class PenSmooth : public PenSketchy {
 public:
  PenSmooth() : PenSketchy("Smooth") {}
  void drawStroke(br_float2 a, br_float2 b) override;
};
