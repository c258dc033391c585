#pragma once
// The grass pen (algorithm 19): short blades at right angles to the stroke,
// density blades per unit of distance (fractions carry over between moves),
// leaning toward the direction of the recent blades and jittered with the
// stroke's generator. The blade store (8 lines) carries over to the next
// stroke.
#include "brushes/LineDatabase.h"
#include "brushes/pens/Pen.h"

class PenGrass : public Pen {
 public:
  PenGrass();
  NSAny getParameters() override;
  PenSizeRange getSizeRange() override { return {1, 100}; }
  void strokeBegin(CGPoint point, double time) override;
  void strokeMove(CGPoint point, double time) override;

  float densityAccum() const { return _densityAccum; }
  const LineDatabase& lines() const { return _db; }

 private:
  LineDatabase _db;
  float _densityAccum = 0;
};
