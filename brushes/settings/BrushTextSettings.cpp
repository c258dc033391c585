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
  if (tracking != float(tracking_)) {
    tracking_ = tracking;
    bits |= kChangedTracking;
  }
  if (leading != float(leading_)) {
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
  // The size and opacity notifications of the changes must not restyle
  // the text on their own: one call with every bit follows.
  const auto controller = textController();
  if (controller) controller->setIgnoreSettingsChanges(true);
  const unsigned bits = applyValuesCollectingChanges();
  if (!controller) return;
  controller->setIgnoreSettingsChanges(false);
  controller->textSettingsChanged(bits);
}

void BrushTextSettings::takeSelectionStyle() {
  const auto controller = textController();
  if (!controller) return;
  const auto align = unsigned(controller->selectionAlignment());
  double tracking = 0, leading = 0;
  const CTFontRef font = controller->selectionFontTracking(&tracking, &leading);
  if (align != align_) {
    align_ = align;
    values_.setObject(align, "align");
  }
  if (tracking != tracking_) {
    tracking_ = tracking;
    values_.setObject(tracking, "tracking");
  }
  if (leading != leading_) {
    leading_ = leading;
    values_.setObject(leading, "leading");
  }
  if (font && (font->fontName() != font_ || float(font->pointSize()) != size())) {
    controller->setIgnoreSettingsChanges(true);
    setSize(float(font->pointSize()));
    controller->setIgnoreSettingsChanges(false);
    font_ = font->fontName();
    values_.setObject(font_, "font");
    values_.setObject(double(font->pointSize()), "size");
  }
}

void BrushTextSettings::settingsLoad() {
  settings_json_read_known(kTextFile, values_);
  applyValues();
}

void BrushTextSettings::settingsSave() { settings_json_write(kTextFile, values_); }
