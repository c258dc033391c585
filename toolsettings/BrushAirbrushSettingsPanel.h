#pragma once
// The panel of the stamp tools (Brush, Eraser, Smudge): the preset face of
// the preset list panel, and an edit face that is the settings' own
// parameter panel (five tabs) with the image wells of the tip, texture and
// icon, the preset's rename by its name field and the tag editor. It
// remembers the tool's preset, sort and layout, opens the "Add Brush"
// screen, and packs and uploads a preset. The settings object is the model
// the brush reads; the panel hears it through AirbrushSettingsPanelLink.
//
//   auto panel = BrushAirbrushSettingsPanel::create(brush->settings());
//   panel->onPresetUpload(panel->presetPath());
#include <memory>
#include <string>

#include "brushes/settings/BrushAirbrushSettings.h"
#include "toolsettings/BrushPresetSettingsPanel.h"

class BrushAirbrushDownloads;
class BrushAirbrushImages;

class BrushAirbrushSettingsPanel : public BrushPresetSettingsPanel, public AirbrushSettingsPanelLink {
 public:
  static constexpr int64_t kUploadDataVersion = 3;
  static constexpr unsigned kPackedTipSide = 128;
  static constexpr const char* kAddImage = "icons_layer_add.png";

  explicit BrushAirbrushSettingsPanel(std::shared_ptr<BrushAirbrushSettings> settings);
  ~BrushAirbrushSettingsPanel() override;
  // The panel of the settings, with its parameter panel, image menu and
  // "Add Brush" screen connected.
  static std::shared_ptr<BrushAirbrushSettingsPanel> create(std::shared_ptr<BrushAirbrushSettings> settings);
  std::string className() const override { return "BrushAirbrushSettings"; }

  BrushAirbrushSettings& airbrush() const { return *airbrush_; }
  const std::shared_ptr<BrushAirbrushImages>& images() const { return images_; }
  const std::shared_ptr<BrushAirbrushDownloads>& downloads() const { return downloads_; }

  // --- The list panel's questions ---
  std::string toolName() const override { return airbrush_->toolName(); }
  std::string toolLocalizedName() const override;
  std::string defaultPresetName() const override { return "Soft_Round"; }
  bool includeAddButton() const override { return false; }
  std::string labelForCreateCell() const override { return "???"; }
  void switchToPreset(const std::string& path) override;
  void onPresetAdd() override;
  void onPresetUpload(const std::string& path) override;
  // The list panel's reset, then the brush drops and rebuilds its images.
  void onPresetReset(const std::string& path) override;

  // --- Presets ---
  // The remembered sort, layout and preset (else the first listed one),
  // selected in the grid.
  void settingsLoad();
  void settingsSave();
  // Saves the preset, writes a generator's tip as "0.png" (128 pixels, the
  // inverted mask) and the preview as "preview.png", and returns the
  // preset's zip; the preview PNG data comes back through `preview`.
  NSAny packUpBrush(const std::string& path, NSAny* preview);
  // What the name field's end of editing does: an empty name puts the old
  // one back, a new one renames the preset folder and makes it current.
  void nameEditEnded();

  // --- What the settings tell the panel ---
  void sizeControlsChanged() override;
  void updateAvailableCurves() override;
  void reloadPresetCell(const std::string& path) override;
  void tagsChanged(const NSAny& tags) override;

  // --- View life cycle ---
  // The faces flip; the controls the edit face built take the size
  // limits' upper end and the curve previews of the preset.
  void switchToEdit() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool prefersStatusBarHidden() const override { return true; }

 private:
  std::shared_ptr<BrushAirbrushSettingsPanel> me();
  void connectParams();
  void addPresetAddButton();
  void writeGeneratedTip(const std::string& path);

  std::shared_ptr<BrushAirbrushSettings> airbrush_;
  std::shared_ptr<BrushAirbrushImages> images_;
  std::shared_ptr<BrushAirbrushDownloads> downloads_;
};
