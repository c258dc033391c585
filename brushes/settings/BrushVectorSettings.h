#pragma once
// Settings of the vector tool (tool 12): values kept twice, in typed
// properties the vector brush reads and in the values dictionary that the
// parameter panel edits and "prefsVector.json" in the temporary folder
// stores ("size", "opacity", "simplify", "smooth", "autoloop", "fill",
// "gradient").
#include "platform/foundation/ns_any.h"
#include "brushes/settings/BrushSettingsBase.h"

class BrushVectorSettings : public BrushSettingsBase {
 public:
  BrushVectorSettings();

  float simplify() const { return simplify_; }
  void setSimplify(float v) { simplify_ = v; }
  bool smooth() const { return smooth_; }
  void setSmooth(bool v) { smooth_ = v; }
  bool autoLoop() const { return autoLoop_; }
  void setAutoLoop(bool v) { autoLoop_ = v; }
  bool fill() const { return fill_; }
  void setFill(bool v) { fill_ = v; }
  bool gradient() const { return gradient_; }
  void setGradient(bool v) { gradient_ = v; }
  // The values dictionary (shared: the panel edits it in place).
  const NSAny& values() const { return values_; }

  int tool() const override { return 12; }
  // The base behaviour; the dictionary takes a new value as a float.
  void setSize(float size) override;
  void setOpacity(float opacity) override;
  // Copies the dictionary into the properties.
  void applyValues();
  // Takes the file's values for the keys the dictionary has, then applies.
  void settingsLoad();
  void settingsSave() override;

 private:
  float simplify_ = 1;
  bool smooth_ = true, autoLoop_ = false, fill_ = true, gradient_ = false;
  NSAny values_;
};
