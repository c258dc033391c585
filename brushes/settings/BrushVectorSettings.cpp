#include "brushes/settings/BrushVectorSettings.h"

#include "brushes/settings/settings_file.h"

namespace {
const char* const kVectorFile = "prefsVector.json";
}

BrushVectorSettings::BrushVectorSettings() {
  setSize(1);
  setSizeMin(1);
  setSizeMax(64);
  setOpacity(1);
  values_ = NSAny::dictionary({{"size", 1.0f},
                               {"opacity", 1.0f},
                               {"simplify", 1.0f},
                               {"smooth", true},
                               {"autoloop", false},
                               {"fill", true},
                               {"gradient", false}});
  settingsLoad();
}

void BrushVectorSettings::setSize(float size) {
  BrushSettingsBase::setSize(size);
  if (values_ && values_["size"].floatValue() != size) values_.setObject(size, "size");
}

void BrushVectorSettings::setOpacity(float opacity) {
  BrushSettingsBase::setOpacity(opacity);
  if (values_ && values_["opacity"].floatValue() != opacity) values_.setObject(opacity, "opacity");
}

void BrushVectorSettings::applyValues() {
  setSize(values_["size"].floatValue());
  setOpacity(values_["opacity"].floatValue());
  setSimplify(values_["simplify"].floatValue());
  setSmooth(values_["smooth"].boolValue());
  setAutoLoop(values_["autoloop"].boolValue());
  setFill(values_["fill"].boolValue());
  setGradient(values_["gradient"].boolValue());
}

void BrushVectorSettings::settingsLoad() {
  settings_json_read_known(kVectorFile, values_);
  applyValues();
}

void BrushVectorSettings::settingsSave() { settings_json_write(kVectorFile, values_); }
