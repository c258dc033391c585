#pragma once
// The vector tool's panel: a parameter panel built from a fixed token list
// over the settings' values dictionary, pinned to the safe area. Every
// change the panel makes is applied to the typed properties at once.
#include <memory>

#include "brushes/settings/BrushVectorSettings.h"
#include "toolsettings/BrushSettingsPanel.h"

class IMParams;

class BrushVectorSettingsPanel : public BrushSettingsPanel {
 public:
  // Builds the parameter panel; create() also loads the view.
  explicit BrushVectorSettingsPanel(std::shared_ptr<BrushVectorSettings> settings);
  // A current panel with its view loaded (the controls built).
  static std::shared_ptr<BrushVectorSettingsPanel> create(std::shared_ptr<BrushVectorSettings> settings);
  std::string className() const override { return "BrushVectorSettings"; }

  const std::shared_ptr<BrushVectorSettings>& vector() const { return vector_; }
  const std::shared_ptr<IMParams>& params() const { return params_; }
  // The token list, labels localised.
  static NSAny parameters();

  void viewDidLoad() override;

 private:
  std::shared_ptr<BrushVectorSettings> vector_;
  std::shared_ptr<IMParams> params_;
};
