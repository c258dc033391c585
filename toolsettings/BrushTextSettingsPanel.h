#pragma once
// The text tool's panel: a parameter panel built from a fixed token list
// over the settings' values dictionary. Each change restyles the text being
// edited (through the settings); when the panel appears it takes the style
// of the edited text's selection instead, and its font control opens the
// system font picker.
#include <memory>

#include "brushes/settings/BrushTextSettings.h"
#include "platform/uikit/UIFontPickerViewController.h"
#include "toolsettings/BrushSettingsPanel.h"

class IMParams;

class BrushTextSettingsPanel : public BrushSettingsPanel, public UIFontPickerViewControllerDelegate {
 public:
  // Builds the parameter panel; create() also loads the view.
  explicit BrushTextSettingsPanel(std::shared_ptr<BrushTextSettings> settings);
  // A current panel with its view loaded (the controls built).
  static std::shared_ptr<BrushTextSettingsPanel> create(std::shared_ptr<BrushTextSettings> settings);
  std::string className() const override { return "BrushTextSettings"; }

  const std::shared_ptr<BrushTextSettings>& text() const { return text_; }
  const std::shared_ptr<IMParams>& params() const { return params_; }
  // The token list, labels localised.
  static NSAny parameters();
  // Pushes the system font picker (faces included) with this panel as its
  // delegate; nothing before iOS 13.
  void pickFont();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void fontPickerViewControllerDidPickFont(UIFontPickerViewController& picker) override;

 private:
  std::shared_ptr<BrushTextSettings> text_;
  std::shared_ptr<IMParams> params_;
};
