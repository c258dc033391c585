#pragma once
// The vertices pen (algorithm 13): the stroke as a thin polyline marked at
// regular distances with a vertex symbol (circle, cross or square), always
// replayed smoothed at the end (smoothing 4).
#include <cstdint>

#include "brushes/pens/Pen.h"

class PenVertices : public Pen {
 public:
  PenVertices();
  NSAny getParameters() override;
  void strokeBegin(CGPoint point, double time) override;
  void strokeMove(CGPoint point, double time) override;

 private:
  float _distance = 0;
  int32_t _lastDotIndex = -1;
};
