#pragma once
// The particles pen (algorithm 8): up to 20 particles chase the pen, each
// with its own inertia (drawn per stroke from the C library generator) and
// an optional Perlin-noise push, and leave a trail of soft round stamps.
#include "brushes/IMSampler.h"
#include "brushes/pens/Pen.h"
#include "brushes/pens/PenStamp.h"

class PenParticles : public Pen {
 public:
  static constexpr int kMaxParticles = 20;

  PenParticles();
  ~PenParticles() override;
  NSAny getParameters() override;
  PenSizeRange getSizeRange() override { return {1, 5}; }
  void settingsChanged() override;
  void strokeBegin(CGPoint point, double time) override;
  void strokeMove(CGPoint point, double time) override;

  // One stamp of the given radius (at least 1) and opacity at pos.
  void stampAt(br_float2 pos, float radius, float opacity);

  // "count" within 0..20.
  int particleCount() const;
  br_float2 particle(int i) const { return _points[i]; }

 private:
  br_float2 _accel[kMaxParticles] = {};
  float _ease[kMaxParticles] = {};
  br_float2 _points[kMaxParticles] = {};
  IMSampler _sampler[kMaxParticles];
  PenStamp _stamp;
};
