#pragma once
// The plain line pen (algorithm 1, "basic-old", and every number outside
// 0..27): a line of the pen size from each sample to the next; "simplify"
// (2) becomes the smoothing of the stroke's replay.
#include "brushes/pens/Pen.h"

class PenBasic : public Pen {
 public:
  PenBasic();
  NSAny getParameters() override;
  void strokeBegin(CGPoint point, double time) override;
  void strokeMove(CGPoint point, double time) override;
};
