#pragma once
// The ribbon pen (algorithm 10): the two edges of a flat ribbon held at an
// angle to the stroke, with caps at both ends and a hollow inside. The
// ribbon's direction follows the stroke by follow⁴ of each turn, so
// "follow" 0 keeps the direction of the first move.
#include "brushes/pens/Pen.h"

class PenRibbon : public Pen {
 public:
  PenRibbon();
  NSAny getParameters() override;
  void strokeBegin(CGPoint point, double time) override;
  void strokeMove(CGPoint point, double time) override;
  // The end cap, when the stroke placed its edges.
  void strokeEnd() override;

  br_float2 direction() const { return _smoothDir; }

 private:
  float _distMoved = 0;
  br_float2 _leftPoint{0, 0};
  br_float2 _rightPoint{0, 0};
  br_float2 _smoothDir{0, 0};
  bool _placed = false;
};
