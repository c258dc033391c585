#pragma once
// The text tool (tool 11): holds the text panel's settings; the text
// controller of the drawing screen sets the text, so the stroke operations
// draw nothing. The touch preview shows a circle of twice the text size.
#include <memory>

#include "brushes/Brush.h"

class BrushTextSettings;

class BrushText : public Brush {
 public:
  BrushText();
  std::shared_ptr<BrushSettingsBase> getSettings() override;
  // 1: every sample reaches the tool.
  float getInterpolationRate() override { return 1; }
  // 2 × the text size.
  float getTouchPreviewRadius() override;
  void strokeBegin(CGPoint, double) override {}
  void strokeMove(CGPoint, double) override {}
  void touchBegan() override {}

 private:
  std::shared_ptr<BrushTextSettings> _settings;
};
