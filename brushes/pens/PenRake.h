#pragma once
// The rake pen (algorithm 9): a row of parallel lines spanning the pen size
// across the stroke, like the teeth of a rake dragged along it. The first
// move only places the teeth; the row's direction bends smoothly toward
// each new move.
#include "brushes/pens/Pen.h"

class PenRake : public Pen {
 public:
  static constexpr int kMaxTeeth = 10;

  PenRake();
  NSAny getParameters() override;
  void strokeBegin(CGPoint point, double time) override;
  void strokeMove(CGPoint point, double time) override;

  // "count" as a whole number within 2..10 (below 2 the row would divide
  // zero by zero).
  int teeth() const;

 private:
  br_float2 _points[kMaxTeeth] = {};
  br_float2 _tangent{0, 0};
};
