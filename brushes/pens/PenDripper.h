#pragma once
// The dripper pen (algorithm 6): drips start behind the pen as it travels
// and run down the canvas (turned with the view) by the pen's travelled
// distance, fading in, then widening into a drop before they end. Up to 64
// drips live at once; "count" above 64 (from a preset) is held to 64.
// Drips draw their random numbers from the C library generator.
#include <cstdint>

#include "brushes/IMSampler.h"
#include "brushes/pens/Pen.h"
#include "brushes/pens/PenStamp.h"

struct DripperDrip {
  br_float2 pos;
  float angle;      // radians, added to the canvas angle
  float age;        // moves lived
  float maxAge;     // moves to live
  float speed;      // distance factor
  float flow;       // opacity
  float dropScale;  // radius factor of the drop
};

class PenDripper : public Pen {
 public:
  static constexpr int kMaxDrips = 64;

  PenDripper();
  ~PenDripper() override;
  NSAny getParameters() override;
  PenSizeRange getSizeRange() override { return {1, 10}; }
  void settingsChanged() override;
  void strokeBegin(CGPoint point, double time) override;
  void strokeMove(CGPoint point, double time) override;

  // One stamp of the given radius and opacity at pos.
  void stampAt(br_float2 pos, float radius, float opacity);

  int dripCount() const { return _dripCount; }
  const DripperDrip& drip(int i) const { return _drips[i]; }
  float nextDrip() const { return _nextDrip; }

 private:
  void advanceDrips(float d, double time);
  void startDrip(br_float2 p);

  int32_t _dripCount = 0;
  DripperDrip _drips[kMaxDrips] = {};
  float _nextDrip = 0;
  IMSampler _sampler[kMaxDrips];
  PenStamp _stamp;
};
