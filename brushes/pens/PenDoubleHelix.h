#pragma once
// The double-helix pen (algorithm 5): two strands that wind around the
// path, their phase running with the distance travelled.
#include "brushes/pens/Pen.h"

class PenDoubleHelix : public Pen {
 public:
  PenDoubleHelix();
  NSAny getParameters() override;
  void strokeBegin(CGPoint point, double time) override;
  void strokeMove(CGPoint point, double time) override;

 private:
  float _distMoved = 0;
  br_float2 _tangent{0, 0};
  br_float2 _lastLeft{0, 0}, _lastRight{0, 0};
};
