#pragma once
// Settings of the sketchy tool (tool 8): size 1 within 0.5..8, kept in
// "prefsSketchy.plist".
#include "brushes/settings/SmoothingSettingsBase.h"

class BrushSketchySettings : public SmoothingSettingsBase {
 public:
  BrushSketchySettings() : SmoothingSettingsBase(8, 8.0f, "prefsSketchy.plist") {}
};
