#pragma once
// The dots pen (algorithm 17): a stamp of "count" generated dots (random
// radius, gray and hardness within their ranges, from the stroke's
// generator) placed every spacing · size units along the stroke, with
// optional jitter of spacing, rotation, opacity and size from the C library
// generator. Every stroke makes a new cluster.
#include "brushes/IMSampler.h"
#include "brushes/pens/Pen.h"
#include "brushes/pens/PenStamp.h"

class PenDots : public Pen {
 public:
  PenDots();
  ~PenDots() override;
  NSAny getParameters() override;
  PenSizeRange getSizeRange() override { return {1, 500}; }
  bool useCoalescedInput() override { return true; }
  void settingsChanged() override;
  void strokeBegin(CGPoint point, double time) override;
  void strokeMove(CGPoint point, double time) override;

  // One stamp of the cluster (made at the first stamp of a stroke).
  void stampAt(br_float2 pos, float radius, float angle, float opacity);

  uint32_t stamp() const { return _stamp.id(); }

 private:
  IMSampler _sampler;
  PenStamp _stamp;
};
