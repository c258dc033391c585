#pragma once
// The thicker pen (algorithm 11): a solid stroke of circles joined by quads
// whose radius grows with speed toward half the size, widening over the
// first quarter second and narrowing over the samples that arrive after
// the input ended. With a pressure stylus active, pressure × 1500 stands in
// for the speed. PenThinner shares the drawing and narrows with speed.
#include "brushes/pens/Pen.h"

class PenThicker : public Pen {
 public:
  PenThicker();
  NSAny getParameters() override;
  void strokePressure(float pressure, float velocity) override;
  void strokeBegin(CGPoint point, double time) override;
  void strokeMove(CGPoint point, double time) override;
  void strokeWillEndAtTime(double time, float distance) override;

  // Radius of the last circle; 0 before the first piece.
  float radius() const { return _radius; }
  // The speed measure of the current point.
  float velocity() const { return _velocity; }
  // The radius the pen moves toward at the speed v and taper f.
  float targetRadius(float v, float f) const;

 protected:
  explicit PenThicker(const char* title);
  // The first circle (radius r around the previous point), then the circle
  // of radius R around P and the quad joining them.
  void drawPiece(br_float2 p, float R, double time);
  void firstCircle(float r);

  double _startTime = 0;
  double _endTime = 0;
  double _lastTime = 0;
  double _endStartTime = 0;
  float _radius = 0;
  float _velocity = 0;

 private:
  const char* _title;
};

// The thinner pen (algorithm 12): the thicker pen's stroke narrowing with
// speed, never below max(0.5, 0.075 · size); no time taper.
class PenThinner : public PenThicker {
 public:
  PenThinner() : PenThicker("Thinner") {}
  void strokeMove(CGPoint point, double time) override;
  float targetRadius(float v) const;
  // The floor of the radius.
  float minRadius() const;
};
