#pragma once
// The smooth tool (tool 9): the stroke as a faint line, and around it many
// short faint lines joining random points of the current segment to nearby
// points of the stroke's history (at most 1024), for a soft shaded look.
#include "brushes/tools/BrushLineHistory.h"

class BrushSmooth : public BrushLineHistory {
 public:
  static constexpr size_t kHistory = 1024;
  BrushSmooth();
  // The drawing step from a to c.
  void drawStrokeSmooth(br_float2 a, br_float2 c);

 protected:
  void drawStep(br_float2 a, br_float2 c) override { drawStrokeSmooth(a, c); }
};
