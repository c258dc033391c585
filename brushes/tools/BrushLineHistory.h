#pragma once
// What the smooth and sketchy tools share: a history of the stroke's
// points (kept across strokes with "Smooth across strokes"), the faint
// stroke line, and the faint lines that join the current point or segment
// to nearby history points. Subclasses choose those lines in drawStep.
#include <memory>
#include <vector>

#include "brushes/Brush.h"
#include "brushes/br_stroke.h"

class SmoothingSettingsBase;

class BrushLineHistory : public Brush {
 public:
  std::shared_ptr<BrushSettingsBase> getSettings() override;
  // 2 · √size.
  float getInterpolationRate() override;
  float getMaxInterpolation() override { return 8; }
  float getTouchPreviewRadius() override { return 63; }
  float getOpacity() override;
  unsigned previewMode() override { return 5; }

  // Empties the history unless it is kept across strokes.
  void touchBegan() override;
  void clearHistory() override;
  void strokeBegin(CGPoint point, double time) override;
  // Draws from the previous point to this one, then appends it (dropping
  // the oldest point beyond the limit).
  void strokeMove(CGPoint point, double time) override;

  const std::vector<br_float2>& history() const { return _points; }

 protected:
  BrushLineHistory(std::shared_ptr<SmoothingSettingsBase> settings, size_t limit);

  // Lines from a (the previous point) to c (the new point).
  virtual void drawStep(br_float2 a, br_float2 c) = 0;

  // Squared reach: (63.245552 − 33.245552 · fallOff)².
  float reachSq() const;
  // 1 without fall-off; else how well E0 → E1 runs along u, to the power
  // fallOff · 16.
  float alignment(br_float2 u, br_float2 e0, br_float2 e1) const;
  // A float in [0, 1) from the stroke parameters' generator.
  float random() const;
  // Queues a line of the settings' width and adds its rectangle.
  void line(br_float2 a, br_float2 b, float alpha);

  std::vector<br_float2> _points;
  br_float2 _prev{0, 0};
  std::shared_ptr<SmoothingSettingsBase> _settings;

 private:
  size_t _limit;
};
