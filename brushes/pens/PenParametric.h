#pragma once
// The parametric pen (algorithm 7): a line of round or square stamps whose
// radius follows speed (or stylus pressure), with start and end tapers of
// size and opacity run by distance or by time. The radius eases toward its
// target as the pen travels and is interpolated between moves, so stamps
// grow and shrink smoothly.
#include <cstdint>

#include "brushes/IMSampler.h"
#include "brushes/pens/IMTarget.h"
#include "brushes/pens/Pen.h"
#include "brushes/pens/PenStamp.h"

class PenParametric : public Pen {
 public:
  PenParametric();
  ~PenParametric() override;
  void loadDefaults() override;
  NSAny getParameters() override;
  void settingsChanged() override;
  bool useCoalescedInput() override { return true; }
  void strokePressure(float pressure, float velocity) override;
  void strokeBegin(CGPoint point, double time) override;
  void strokeMove(CGPoint point, double time) override;
  void strokeWillEndAtTime(double time, float distance) override;

  // One stamp of the given radius and opacity at pos.
  virtual void stampAt(br_float2 pos, float radius, float opacity);

  float radius() const { return _radius; }
  const IMTarget& taper() const { return _taper; }

 protected:
  // The stamp is rebuilt when the size, hardness or shape changed.
  void updateTip();
  // The stamp scale for a radius: (2r + 1) / (2 · size + 1) × correction.
  float scaleFor(float radius) const;
  // The parametric controls, appended to a.
  void appendParameters(NSAnyArray& a);

  PenStamp _stamp;

 private:
  // Size and opacity factors of speed or pressure (Z, Y).
  void responses(float* size, float* opacity) const;

  float _radius = 0;
  IMSampler _sampler;
  float _stampHardness = 0;
  int64_t _stampShape = 0;
  float _stampSize = 0;
  float _strokeDistance = 0;
  IMTarget _taper;
  double _lastTime = 0;
  double _startTime = 0;
  float _pressure = 1;
  float _velocity = 0;
};
