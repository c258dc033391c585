#pragma once
// Settings of the pen tool (tool 4, "Pen") and, as BrushProceduralSettings,
// of the procedural tool (tool 6, "Procedural"): the pen algorithm number,
// the current pen's parameter panel, and the size, opacity and blend
// of the base. Loading a preset sets the algorithm from its "algorithm"
// name, lets the tool make or reset its pen (the algorithm-change block),
// copies the preset's values for the keys the pen's values already hold,
// then name, size and opacity, and tells the tool (the parameter-change
// block). The preset list and its files are the panel's (toolsettings/).
//
//   auto s = BrushSettingsBase::make<BrushPenSettings>("Pen", onAlgo, onParams);
//   s->loadSettingsFromDictionary(NSAny::dictionary({{"algorithm", "dotted"}, {"spacing", 3}}));
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "brushes/settings/BrushPresetSettings.h"
#include "brushes/settings/ParamsPanel.h"

class BrushPenSettings : public BrushPresetSettings {
 public:
  // Size 10 within 1..64, opacity 1, algorithm 11 until a preset sets it.
  BrushPenSettings(std::string toolName, std::function<void()> algoChange, std::function<void()> paramChange);

  const std::string& toolName() const { return _toolName; }
  int64_t pen() const { return _pen; }
  void setPen(int64_t v) { _pen = v; }
  const std::shared_ptr<ParamsPanel>& params() const { return _params; }
  // Installs the parameter panel; a non-nil one gets an update block that
  // marks the settings changed, runs the parameter-change block and clamps
  // the size.
  void setParams(std::shared_ptr<ParamsPanel> params);

  int tool() const override { return _toolName == "Procedural" ? 6 : 4; }
  using BrushSettingsBase::setSizeMin;
  // Sets the size range, clamps the size into it and posts
  // IMBrushChangedNotification with the current brush as object.
  void setSizeMin(float min, float max);
  // From "limitSizeMin" / "limitSizeMax" of the values (0 and 0.5 when
  // missing): range max(v × 128, 1) each, then clamps; nothing without
  // either key, or when the range is already that.
  void clampMaxSize();
  // Loads a preset's settings (see the top of this file). A missing
  // algorithm name gives 0 ("basic"), an unknown one 11; a preset of build
  // 208009 or older with "shape" 2 loads as "aspect" 0.333 without
  // "shape". Nil loads as an empty dictionary.
  void loadSettingsFromDictionary(const NSAny& preset);
  // Once the preset store is installed: loads the remembered preset
  // ("<tool>-preset"), else the tool's built-in "Gel Pen" / "Stipply", and
  // makes it the current preset; nothing when neither has settings.
  void settingsLoad();
  // Makes the preset at `path` current (its settings loaded, its use
  // noted), after the panel saved unsaved edits of the one it replaces;
  // nothing when the path has no readable settings.
  void switchToPreset(const std::string& path);
  // "presetName", "algorithm", "presetVersion" (the build number), every
  // value, "size" and "opacity".
  void saveSettingsToDictionary(NSAny& dict) const;
  // What the tool's panel (above) hears: each new parameter panel, and
  // the save of unsaved edits when the tool is left. Held until replaced.
  void setPanelBlocks(std::function<void()> onParams, std::function<void()> onSave) {
    _onParams = std::move(onParams);
    _onSave = std::move(onSave);
  }
  // Leaving the tool: the panel saves unsaved edits, and the current
  // preset's path is remembered.
  void settingsSave() override;
  // The user-defaults key of the tool's current preset ("Pen-preset").
  std::string presetDefaultsKey() const { return _toolName + "-preset"; }

 private:
  std::string _toolName;
  std::function<void()> _algoChange, _paramChange, _onParams, _onSave;
  int64_t _pen = 11;
  std::shared_ptr<ParamsPanel> _params;
};
