#pragma once
// What the smooth and sketchy tools' settings share: a fall-off and
// whether smoothing reaches across strokes, kept with size and opacity in
// an XML property list in the temporary folder.
#include <string>

#include "brushes/settings/BrushSettingsBase.h"

class SmoothingSettingsBase : public BrushSettingsBase {
 public:
  float fallOff() const { return fallOff_; }
  void setFallOff(float v) { fallOff_ = v; }
  bool interStroke() const { return interStroke_; }
  void setInterStroke(bool v) { interStroke_ = v; }

  int tool() const override { return tool_; }
  // Reads the preference file (keys "size", "opacity", "fallOff",
  // "interStroke"); a missing key keeps its value.
  void settingsLoad();
  void settingsSave() override;

 protected:
  // Size 1 within 0.5..sizeMax, opacity 1, no fall-off, not across strokes.
  SmoothingSettingsBase(int tool, float sizeMax, std::string fileName);

 private:
  int tool_;
  std::string fileName_;
  float fallOff_ = 0;
  bool interStroke_ = false;
};
