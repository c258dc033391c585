#pragma once
// What the smooth and sketchy tools share: a history of the stroke's
// points (kept across strokes with "Smooth across strokes"), the faint
// stroke line, and the faint lines that join the current point or segment
// to nearby history points. Subclasses choose those lines in drawStep.
#include <memory>
#include <vector>

#include "brushes/Brush.h"
#include "brushes/line_hatch.h"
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

  // The history's hatching (line_hatch.h) at the alpha, with the
  // settings' fall-off and the stroke parameters' generator.
  LineHatch hatch(float alpha);
  // Queues a line of the settings' width and adds its rectangle.
  void line(br_float2 a, br_float2 b, float alpha);

  std::vector<br_float2> _points;
  br_float2 _prev{0, 0};
  std::shared_ptr<SmoothingSettingsBase> _settings;

 private:
  size_t _limit;
};
