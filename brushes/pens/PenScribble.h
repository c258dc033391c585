#pragma once
// The scribble pen (algorithm 21): a looping line that circles the stroke
// at the pen size, its direction the mean of four oscillators turned by
// Perlin noise at every quarter of a move. Density, size and thickness can
// follow pressure through input sets. Sub-steps closer than 2 units to the
// last drawn point are dropped, so slow strokes draw fewer, longer
// segments.
#include "brushes/br_inputs.h"
#include "brushes/pens/Pen.h"

class PenScribble : public Pen {
 public:
  PenScribble();
  ~PenScribble() override;
  NSAny getParameters() override;
  PenSizeRange getSizeRange() override { return {0.5, 500}; }
  void strokePressure(float pressure, float velocity) override;
  void strokeBegin(CGPoint point, double time) override;
  void strokeMove(CGPoint point, double time) override;

 private:
  // The sub-step at q, fraction t of the move (p0: the pressure input
  // the previous move left).
  void subStep(br_float2 q, float t, float p0);

  float _theta[4] = {};
  br_float2 _prev{0, 0};
  bool _first = true;
  float _freq[4] = {};
  float _phase[4] = {};
  float _inputs[br_inputs] = {};
  br_input_set_s* _densityInputs;
  br_input_set_s* _sizeInputs;
  br_input_set_s* _thicknessInputs;
  float _pressure = 1;
  float _velocity = 0;
};
