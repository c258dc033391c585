#pragma once
// The legacy bristle pen (algorithm 16, "bristlesold"): a CPU bristle
// simulation (br_bristles) made afresh for every stroke from the pen's
// values. It picks up colour from the active layer under the bristles'
// roots and draws one soft dab per bristle segment with one bulk stamp on
// the stage. Old stroke style; main thread only (the layer is sampled tile
// by tile on worker threads, awaited).
#include <cstdint>

#include "brushes/pens/Pen.h"

struct bb_s;

class PenBristlesLegacy : public Pen {
 public:
  PenBristlesLegacy();
  ~PenBristlesLegacy() override;

  PenSizeRange getSizeRange() override { return {1, 150}; }
  NSAny getParameters() override;
  void loadDefaults() override;
  void settingsChanged() override;
  void clearHistory() override {}

  void strokeBegin(CGPoint point, double time) override;
  void strokeMove(CGPoint point, double time) override;
  void strokePressure(float pressure, float velocity) override;
  void strokeEnd() override;

  // Fills n RGBA samples (straight colour, alpha) of the active layer at the
  // n points; (0, 0, 0, 0) outside the layer and over empty tiles.
  void sample(int n, const float* points, float* out);
  // Draws n dabs (x, y, radius, r, g, b, a) with the pen's soft stamp.
  void stampBulk(int n, const float* dabs);

  const bb_s* bristles() const { return _brush; }

 private:
  void freeStamp();

  bb_s* _brush = nullptr;
  uint32_t _stamp = 0;
  float _stampRadius = 0;
  float _stampScaleAdj = 0;
};
