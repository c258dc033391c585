#include "brushes/settings/BrushTextSettings.h"

#include "brushes/settings/settings_file.h"

namespace {
const char* const kTextFile = "prefsText2.json";
}

BrushTextSettings::BrushTextSettings() {
  setSize(32);
  setSizeMin(1);
  setSizeMax(256);
  setOpacity(1);
  values_ = NSAny::dictionary({{"size", 32.0f},
                               {"opacity", 1.0f},
                               {"font", "Helvetica"},
                               {"align", 0u},
                               {"tracking", 0.0},
                               {"leading", 0.0}});
  settingsLoad();
}

void BrushTextSettings::setSize(float size) {
  BrushSettingsBase::setSize(size);
  if (values_ && values_["size"].floatValue() != size) values_.setObject(size, "size");
}

void BrushTextSettings::setOpacity(float opacity) {
  BrushSettingsBase::setOpacity(opacity);
  if (values_ && values_["opacity"].floatValue() != opacity) values_.setObject(opacity, "opacity");
}

unsigned BrushTextSettings::applyValuesCollectingChanges() {
  auto align = static_cast<unsigned>(values_["align"].unsignedLongLongValue());
  float size = values_["size"].floatValue();
  float opacity = values_["opacity"].floatValue();
  float tracking = values_["tracking"].floatValue();
  float leading = values_["leading"].floatValue();
  std::string font = values_["font"].stringValue();
  unsigned bits = 0;
  if (align != align_) {
    align_ = align;
    bits |= kChangedAlign;
  }
  if (size != this->size()) {
    setSize(size);
    bits |= kChangedSize;
  }
  if (opacity != this->opacity()) {
    setOpacity(opacity);
    bits |= kChangedOpacity;
  }
  if (tracking != tracking_) {
    tracking_ = tracking;
    bits |= kChangedTracking;
  }
  if (leading != leading_) {
    leading_ = leading;
    bits |= kChangedLeading;
  }
  if (font != font_) {
    font_ = font;
    bits |= kChangedFont;
  }
  return bits;
}

void BrushTextSettings::applyValues() {
  // The text being edited restyles itself from these bits once a text
  // editor is attached.
  (void)applyValuesCollectingChanges();
}

void BrushTextSettings::settingsLoad() {
  settings_json_read_known(kTextFile, values_);
  applyValues();
}

void BrushTextSettings::settingsSave() { settings_json_write(kTextFile, values_); }
