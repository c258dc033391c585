#pragma once
// The dashed pen (algorithm 3): the ink pen with periodic gaps. Dashes are
// length × pen size long, and the first fraction "ratio" of each period is
// drawn (ratio 1: a solid ink stroke).
#include "brushes/pens/PenInk.h"

class PenDashed : public PenInk {
 public:
  PenDashed();
  void loadDefaults() override;
  NSAny getParameters() override;
  void strokeNewBegin(br_stroke_s* stroke) override;

 private:
  float _lengthInv = 0;
  float _ratio = 0;
};
