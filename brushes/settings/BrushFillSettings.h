#pragma once
// Settings of the fill tool (tool 3), kept in "prefsFill.plist": the
// colour difference threshold (0..1) and whether all layers are
// considered.
#include "brushes/settings/BrushSettingsBase.h"

class BrushFillSettings : public BrushSettingsBase {
 public:
  BrushFillSettings();

  float threshold() const { return threshold_; }
  void setThreshold(float v) { threshold_ = v; }
  bool allLayers() const { return allLayers_; }
  void setAllLayers(bool v) { allLayers_ = v; }

  int tool() const override { return 3; }
  void settingsLoad();
  void settingsSave() override;

 private:
  float threshold_ = 0.75f;
  bool allLayers_ = true;
};
