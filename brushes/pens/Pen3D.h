#pragma once
// The 3D pen (algorithm 14): the parametric pen's line drawn twice with
// colour stamps, red shifted left and cyan shifted right by "separation".
#include "brushes/pens/PenParametric.h"

class Pen3D : public PenParametric {
 public:
  Pen3D() { Pen3D::loadDefaults(); }
  void loadDefaults() override;
  NSAny getParameters() override;
  void stampAt(br_float2 pos, float radius, float opacity) override;
};
