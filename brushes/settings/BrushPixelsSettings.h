#pragma once
// Settings of the pixel tool (tool 5), kept in "prefsPixels.plist": size
// 4 (1..2048; a stored size loads within 1..128), shape 0..4, inset and 3D
// amounts, and whether pressure sets the opacity and the inset.
#include "brushes/settings/BrushSettingsBase.h"

class BrushPixelsSettings : public BrushSettingsBase {
 public:
  BrushPixelsSettings();

  float inset() const { return inset_; }
  void setInset(float v) { inset_ = v; }
  int shape() const { return shape_; }
  void setShape(int v) { shape_ = v; }
  float threed() const { return threed_; }
  void setThreed(float v) { threed_ = v; }
  bool pressureOpacity() const { return pressureOpacity_; }
  void setPressureOpacity(bool v) { pressureOpacity_ = v; }
  bool pressureInset() const { return pressureInset_; }
  void setPressureInset(bool v) { pressureInset_ = v; }

  int tool() const override { return 5; }
  // A stylus step doubles or halves the size within 1..128; the result is
  // the distance to that size.
  float sizeIncrementForSize(float size, int direction) override;
  void settingsLoad();
  void settingsSave() override;

 private:
  float inset_ = 0;
  int shape_ = 0;
  float threed_ = 0;
  bool pressureOpacity_ = true;
  bool pressureInset_ = false;
};
