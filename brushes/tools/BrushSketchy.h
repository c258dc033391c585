#pragma once
// The sketchy tool (tool 8): the stroke as a faint line, and faint lines
// from the current point toward nearby points of the stroke's history (at
// most 2048), shortened by 30 % at each end, for a pencil-sketch look.
#include "brushes/tools/BrushLineHistory.h"

class BrushSketchy : public BrushLineHistory {
 public:
  static constexpr size_t kHistory = 2048;
  BrushSketchy();
  // The drawing step from a to c.
  void drawStroke(br_float2 a, br_float2 c);

 protected:
  void drawStep(br_float2 a, br_float2 c) override { drawStroke(a, c); }
};
