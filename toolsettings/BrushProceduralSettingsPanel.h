#pragma once
// The procedural tool's panel: the pen panel without a create row, whose
// preset when nothing is remembered is the built-in "Stipply".
#include <string>

#include "toolsettings/BrushPenSettingsPanel.h"

class BrushProceduralSettingsPanel : public BrushPenSettingsPanel {
 public:
  using BrushPenSettingsPanel::BrushPenSettingsPanel;
  std::string labelForCreateCell() const override { return ""; }
  std::string defaultPresetName() const override { return "Stipply"; }
};
