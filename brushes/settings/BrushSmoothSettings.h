#pragma once
// Settings of the smooth tool (tool 9): size 1 within 0.5..4, kept in
// "prefsSmooth.plist".
#include "brushes/settings/SmoothingSettingsBase.h"

class BrushSmoothSettings : public SmoothingSettingsBase {
 public:
  BrushSmoothSettings() : SmoothingSettingsBase(9, 4.0f, "prefsSmooth.plist") {}
};
