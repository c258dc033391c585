#pragma once
// The selection tool (tool 7): holds the selection panel's settings. The
// canvas collects the lasso while the tool is active and turns it into the
// selection; the stroke operations draw nothing.
#include <memory>

#include "brushes/Brush.h"

class BrushSelectSettings;

class BrushSelect : public Brush {
 public:
  BrushSelect();
  std::shared_ptr<BrushSettingsBase> getSettings() override;

 private:
  std::shared_ptr<BrushSelectSettings> _settings;
};
