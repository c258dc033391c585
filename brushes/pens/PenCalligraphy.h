#pragma once
// The calligraphy pen (algorithm 2): thin ellipses rotated to a fixed nib
// angle, placed at a small spacing along the path and tapered in at the
// start and out at the end (the end taper is planned when the input ends).
#include "brushes/IMSampler.h"
#include "brushes/pens/IMTarget.h"
#include "brushes/pens/Pen.h"

class PenCalligraphy : public Pen {
 public:
  // Rise and fall length of the taper, canvas units per unit of change.
  static constexpr float kTaperRate = 71.92381f;

  PenCalligraphy();
  NSAny getParameters() override;
  bool useCoalescedInput() override { return true; }
  void strokeBegin(CGPoint point, double time) override;
  void strokeMove(CGPoint point, double time) override;
  void strokeWillEndAtTime(double time, float distance) override;

  const IMTarget& taper() const { return _taper; }

 private:
  float _distance = 0;
  IMSampler _sampler;
  IMTarget _taper;
};
