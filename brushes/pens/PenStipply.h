#pragma once
// The stipple pen (algorithm 24): fans of 2 × 2 dots around the stroke,
// along one line ("Line") or around two rails a radius either side
// ("Tube"), the radius growing with speed by "vscale". The fans open
// across the stroke's direction (the stroke parameters' tangent); dots
// draw their places from the stroke's generator.
#include "brushes/pens/Pen.h"
#include "brushes/pens/PenStamp.h"

class PenStipply : public Pen {
 public:
  PenStipply();
  ~PenStipply() override;
  NSAny getParameters() override;
  PenSizeRange getSizeRange() override { return {1, 150}; }
  void strokePressure(float, float velocity) override { _velocity = velocity; }
  // Makes the solid dot stamp once.
  void strokeBegin(CGPoint point, double time) override;
  void strokeMove(CGPoint point, double time) override;

  void drawCircleAt(br_float2 pos, float radius, float alpha) { stampAt(pos, radius, alpha); }
  // The dot at pos (the radius is not used: the stamp is drawn at scale 1).
  void stampAt(br_float2 pos, float radius, float alpha);

 private:
  // `count` dots at c + d (cos a, sin a), a within ±half of phi and
  // d = k · rand · rand.
  void fan(br_float2 c, int count, float phi, float half, float k, float flow);

  PenStamp _stamp;
  float _velocity = 0;
};
