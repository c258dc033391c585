/*
 * Holds an airbrush-style brush's settings in three forms that have to agree: the C++ fields, the
 * preset dictionary they load from and the values dictionary behind the parameter panel.
 * Member-pointer tables drive the copying between them. A load fills the fields, converts older
 * presets, reads curves and images, fits the size range and then publishes the fields with
 * syncToParamValues; panel values come back through syncFromParamValues. The tool name given at
 * construction decides the tool number and which size and opacity keys apply.
 */
#include "brushes/settings/BrushAirbrushSettings.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "brushes/br_inputs_dict.h"
#include "brushes/tool_table.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIImage.h"
#include "brushes/settings/BrushPresetStore.h"
#include "brushes/settings/ParamsPanel.h"
#include "brushes/settings/settings_get.h"
#include "util/device.h"
#include "util/paths.h"

// The parameter tables: settings key (also the values key), field and the
// default taken when the key is missing on load.
struct AirbrushParams {
  using S = BrushAirbrushSettings;
  // One row serves the constructor's defaults, the preset load and both sync directions, each
  // reaching the field as this->*p.field. A parameter added as a row needs no other code here.
  struct Float {
    const char* key;
    float S::*field;
    float def;
  };
  struct Bool {
    const char* key;
    bool S::*field;
    bool def;
  };
  struct Int {
    const char* key;
    int S::*field;
    int def;
    bool isUnsigned;  // mirrored as an unsigned integer
  };
  // Keys of the "pattern" object and the parameters they fill.
  struct PatternFloat {
    // The name inside the preset's "pattern" object; property is the name of the same parameter in
    // the flat values dictionary, where a bare "scale" or "scatter" would be ambiguous.
    const char* key;
    const char* property;
    float S::*field;
    float def;
  };
  // Has no default column because a missing switch loads as false.
  struct PatternBool {
    const char* key;
    const char* property;
    bool S::*field;
  };

  // These defaults apply when a preset lacks the key. The constructor overrides two of them,
  // limitSizeMax and mixPaint, in the values dictionary.
  static constexpr Float floats[] = {
      {"angle", &S::angle_, 0},
      {"blendStrength", &S::blendStrength_, 1},
      {"blendViscosity", &S::blendViscosity_, 0},
      {"strokeOrient", &S::strokeOrient_, 0},
      {"strokeSimplify", &S::strokeSimplify_, 0},
      {"strokeSmoothing", &S::strokeSmoothing_, 0},
      {"flow", &S::flow_, 0.3f},
      {"jitterAngle", &S::jitterAngle_, 0},
      {"jitterOpacity", &S::jitterOpacity_, 0},
      {"jitterSize", &S::jitterSize_, 0},
      {"jitterSpacing", &S::jitterSpacing_, 0},
      {"jitterHue", &S::jitterHue_, 0},
      {"jitterSaturation", &S::jitterSaturation_, 0},
      {"jitterLightness", &S::jitterLightness_, 0},
      {"jitterDarkness", &S::jitterDarkness_, 0},
      {"jitterNoiseFreq", &S::jitterNoiseFreq_, 0},
      {"limitSizeMin", &S::limitSizeMin_, 0},
      {"limitSizeMax", &S::limitSizeMax_, 2},
      {"mixBlur", &S::mixBlur_, 0},
      {"mixCarry", &S::mixCarry_, 0.5f},
      {"mixDrag", &S::mixDrag_, 0},
      {"mixLoad", &S::mixLoad_, 1},
      {"mixPaint", &S::mixPaint_, 0.05f},
      {"mixFeedback", &S::mixFeedback_, 1},
      {"scatter", &S::scatter_, 0},
      {"spacing", &S::spacing_, 0.15f},
      {"taperStart", &S::taperStart_, 0},
      {"taperEnd", &S::taperEnd_, 0},
      {"taperOpacity", &S::taperOpacity_, 1},
      {"taperSize", &S::taperSize_, 1},
      {"tiltFade", &S::tiltFade_, 0},
      {"pressureOpacityAmount", &S::pressureOpacityAmount_, 0},
      {"pressureScaleAmount", &S::pressureScaleAmount_, 0},
      {"velocityOpacityAmount", &S::velocityOpacityAmount_, 0},
      {"velocityScaleAmount", &S::velocityScaleAmount_, 0},
  };
  static constexpr Bool bools[] = {
      {"angleRandom", &S::angleRandom_, false},
      {"azimuthMatch", &S::azimuthMatch_, false},
      {"blendGlaze", &S::blendGlaze_, true},
      {"canvasRelative", &S::canvasRelative_, true},
      {"linearBlend", &S::linearBlend_, false},
      {"scatterAllDirection", &S::scatterAllDirection_, true},
      {"scatterGaussian", &S::scatterGaussian_, false},
      {"smudgePaint", &S::smudgePaint_, false},
      {"solid", &S::solid_, false},
  };
  static constexpr Int ints[] = {
      {"jitterColorMode", &S::jitterColorMode_, 0, true},
      {"mixMode", &S::mixMode_, 0, true},
      {"mixRate", &S::mixRate_, 8, false},
      {"flipping", &S::flipping_, 0, true},
      {"taperMode", &S::taperMode_, 0, true},
      {"touchPressure", &S::touchPressure_, 3, true},
  };
  static constexpr PatternFloat patternFloats[] = {
      {"movement", "patternMovement", &S::patternMovement_, 1},
      {"rotation", "patternRotation", &S::patternRotation_, 0},
      {"scale", "patternScale", &S::patternScale_, 1},
      {"strength", "patternStrength", &S::patternStrength_, 1},
      {"brightness", "patternBrightness", &S::patternBrightness_, 0},
      {"contrast", "patternContrast", &S::patternContrast_, 0},
      {"scatter", "patternScatter", &S::patternScatter_, 0},
  };
  static constexpr PatternBool patternBools[] = {
      {"invert", "patternInvert", &S::patternInvert_},
      {"offsetJitter", "patternOffsetJitter", &S::patternOffsetJitter_},
  };
};

namespace {

// The position is the mode number and the string is what presets store, so the order is fixed. The
// lookups below use a literal 8, which has to change together with this list.
const char* const kModeNames[] = {"none", "multiply", "subtract", "add", "integrate", "min", "modulate", "height"};
const char* const kStyleNames[] = {"fixed", "moving"};

// One source shared by all settings objects, created on first use.
std::function<bool()>& savingPreviewSource() {
  static std::function<bool()> source;
  return source;
}

NSAny unsignedNumber(int v) { return NSAny(static_cast<uint32_t>(v)); }

// Stores an explicit null for an absent image, so the key is still present in the values
// dictionary.
NSAny imageOrNull(const std::shared_ptr<UIImage>& image) {
  return image ? NSAny::object(image) : NSAny::null();
}

// A stored number as a float; one that is not finite takes the default.
float finite_float(const NSAny& dict, std::string_view key, float def) {
  // Besides infinities this stops NaN, which compares false with everything and would pass
  // unchanged through the std::max and std::clamp calls made during loading.
  const float v = settings_get_float(dict, key, def);
  return std::isfinite(v) ? v : def;
}

// The stored tags that are strings; nil when there are none stored.
NSAny string_tags(const NSAny& stored) {
  // Nil and empty stay distinct: no stored tags gives nil, a stored value that is not an array
  // gives an empty array, and a mixed array keeps just its strings.
  if (stored.isNil()) return NSAny();
  NSAny tags = NSAny::array();
  if (stored.isArray())
    for (const NSAny& tag : stored.arrayItems())
      if (tag.isString()) tags.addObject(tag);
  return tags;
}

}  // namespace

int texture_mode_from_name(const std::string& name) {
  for (int i = 0; i < 8; i++) {
    if (name == kModeNames[i]) return i;
  }
  // An unknown name counts as "none", which loadPattern then turns into multiply.
  return 0;
}
const char* texture_mode_name(int mode) { return mode >= 0 && mode < 8 ? kModeNames[mode] : kModeNames[0]; }
// Anything other than "moving", including an unknown name, gives 0, "fixed".
int texture_style_from_name(const std::string& name) { return name == kStyleNames[1] ? 1 : 0; }
const char* texture_style_name(int style) { return style == 1 ? kStyleNames[1] : kStyleNames[0]; }

BrushAirbrushSettings::BrushAirbrushSettings(const std::string& toolName) : settingsName_(toolName) {
  // The values dictionary holds every parameter's load default.
  NSAny values = NSAny::dictionary();
  for (const auto& p : AirbrushParams::floats) values.setObject(p.def, p.key);
  for (const auto& p : AirbrushParams::bools) values.setObject(p.def, p.key);
  for (const auto& p : AirbrushParams::ints) values.setObject(p.isUnsigned ? unsignedNumber(p.def) : NSAny(p.def), p.key);
  for (const auto& p : AirbrushParams::patternFloats) values.setObject(p.def, p.property);
  for (const auto& p : AirbrushParams::patternBools) values.setObject(false, p.property);
  values.setObject(unsignedNumber(1), "patternMode");
  values.setObject(unsignedNumber(1), "patternStyle");
  values.setObject(unsignedNumber(0), "blendMode");
  // Written after the loops on purpose of order: these two replace the table values 2 and 0.05, so
  // a new brush's dictionary starts at 1 for both, while a preset without the keys loads 2 and
  // 0.05.
  values.setObject(1.0f, "limitSizeMax");
  values.setObject(1.0f, "mixPaint");
  values.setObject(false, "realtimeCorrection");
  values.setObject(NSAny::null(), "curves");
  values.setObject(NSAny::null(), "patternImage");
  values.setObject("", "notes");
  values.setObject(NSAny::array(), "tags");
  // The dictionary has to be mutable because syncToParamValues empties and refills it.
  setValues(values.mutableCopy());

  setOpacity(1);
  setSizeMin(1);
  // A device with a single core gets the smaller upper size. This range lasts until clampMaxSize
  // derives one from spacing and the size limits.
  setSizeMax(cpu_count() > 1 ? 250 : 100);
  setSize(25);
  setUuid(uuid_string_create());
}

// The object owns the input sets in curves_, so pointers to them must not outlive it.
BrushAirbrushSettings::~BrushAirbrushSettings() {
  for (br_input_set_s*& set : curves_) {
    br_input_set_free(set);
    set = nullptr;
  }
}

// The comparison is exact; any other tool name gives 0. The same two names select the size and
// opacity keys in loadSizeAndOpacity.
int BrushAirbrushSettings::tool() const {
  if (settingsName_ == "Eraser") return 2;
  if (settingsName_ == "Smudge") return 10;
  return 0;
}

// The base stores the size first, so the delegate sees the new value. Loading and clampMaxSize
// also come through here, so the delegate can be called in the middle of a load, before the curves
// and pattern are read.
void BrushAirbrushSettings::setSize(float size) {
  BrushSettingsBase::setSize(size);
  if (auto d = delegate_.lock()) d->onSettingsApply();
}

// Reports 0 while the source says a preview is being saved. The field keeps its value, and
// syncToParamValues reads the field directly, so the override does not reach the values
// dictionary.
int BrushAirbrushSettings::mixMode() const {
  const auto& source = savingPreviewSource();
  if (source && source()) return 0;
  return mixMode_;
}

// Applies to every settings object in the process; an empty function ends the override.
void BrushAirbrushSettings::setSavingPreviewSource(std::function<bool()> source) {
  savingPreviewSource() = std::move(source);
}

// The order of steps matters. The conversions work on fields the table loops have just filled,
// loadLegacySwitches needs the final spacing, and clampMaxSize needs both spacing and the size
// limits. The sync comes last so that the panel receives converted values rather than the stored
// ones.
void BrushAirbrushSettings::paramsLoadFromDict(const NSAny& settings) {
  uint64_t build = settings["build"].unsignedLongLongValue();
  // Blend: "blendMode", else the legacy "blend" index (default 2, Normal).
  setBlend(0);
  if (!settings["blendMode"].isNil()) {
    setBlend(settings["blendMode"].intValue());
  } else {
    setBlend(blend_mode_from_legacy_index(settings_get_int(settings, "blend", 2)));
  }
  for (const auto& p : AirbrushParams::floats) this->*p.field = finite_float(settings, p.key, p.def);
  // A negative spacing becomes 0, which keeps the base of the power in clampMaxSize positive.
  spacing_ = std::max(spacing_, 0.0f);
  for (const auto& p : AirbrushParams::bools) this->*p.field = settings_get_bool(settings, p.key, p.def);
  for (const auto& p : AirbrushParams::ints) this->*p.field = settings_get_int(settings, p.key, p.def);
  notes_ = settings_get_object(settings, "notes", "");
  realtimeCorrection_ = settings_get_bool(settings, "realtimeCorrection", false) ? 1 : 0;

  // Conversions of presets written by older builds.
  bool convertOldTexture = false;
  if (build < 211024) {
    // An angle of 200 becomes 360, while 180 stays as it is.
    if (angle_ > 180) angle_ = 360;
    // The factor is 1/16: a stored 0.8 becomes 0.05.
    if (tiltFade_ > 0) tiltFade_ *= 0.0625f;
    if (build < 211009) {
      // Mode 3 is chosen just for a taper that had an effect: some length at either end and a
      // non-zero opacity or size amount. As both amounts default to 1, a preset with only a
      // taperStart of 0.2 qualifies.
      if (taperMode_ == 0 && (taperStart_ != 0 || taperEnd_ != 0) && (taperOpacity_ != 0 || taperSize_ != 0)) {
        taperMode_ = 3;
      }
      convertOldTexture = true;
    }
  }
  // This test must see the stored mode, so it runs before 2 is renumbered to 3 below; the other
  // way round, mode 2 presets would lose their drag. The renumbering itself applies to every
  // build.
  if (build < 211041 && mixMode_ != 2) mixDrag_ = 0;
  if (mixMode_ == 2) mixMode_ = 3;

  // The ramp index counts only when no viscosity is stored. An index outside 0..2 leaves the
  // default of 0 loaded above.
  if (!settings["blendRamp"].isNil() && settings["blendViscosity"].isNil()) {
    int ramp = settings["blendRamp"].intValue();
    if (ramp == 0) blendViscosity_ = 0;
    if (ramp == 1) blendViscosity_ = 0.5f;
    if (ramp == 2) blendViscosity_ = 0.85f;
  }
  tags_ = string_tags(settings["tags"]);
  // These alternative keys win over "mixCarry" and "mixPaint" when present; otherwise the value
  // already loaded is passed as the default and stays.
  mixCarry_ = finite_float(settings, "mixColorStretch", mixCarry_);
  mixPaint_ = finite_float(settings, "mixPaintAmount", mixPaint_);

  loadSizeAndOpacity(settings);
  alphaGenerator_ = settings["alphaGen"];
  loadCurvesFromDict(settings);
  setName(settings["presetName"].isString() ? settings["presetName"] : NSAny());
  NSAny uuid = settings["presetUuid"];
  // A preset without an identifier gets a fresh one on each load.
  setUuid(uuid.isNil() ? uuid_string_create() : uuid.stringValue());

  loadPattern(settings, convertOldTexture);
  loadLegacySwitches(settings);
  clampMaxSize();
  // An unchanged range leaves the stored size as it came: keep it inside.
  if (size() < sizeMin() || size() > sizeMax()) setSize(std::clamp(size(), sizeMin(), sizeMax()));
  syncToParamValues();
}

// The defaults form a chain. For the eraser, "opacityEraser" falls back to "opacity" and then to
// 1. For smudge, a missing "opacitySmudge" gives 0.3 whatever "opacity" says, while its size still
// falls back to "size" and then 25.
void BrushAirbrushSettings::loadSizeAndOpacity(const NSAny& settings) {
  float size = finite_float(settings, "size", 25);
  float opacity = finite_float(settings, "opacity", 1);
  if (settingsName_ == "Eraser") {
    opacity = finite_float(settings, "opacityEraser", opacity);
    size = finite_float(settings, "sizeEraser", size);
  } else if (settingsName_ == "Smudge") {
    opacity = finite_float(settings, "opacitySmudge", 0.3f);
    size = finite_float(settings, "sizeSmudge", size);
  }
  setOpacity(opacity);
  setSize(size);
}

// Relies on alphaFilename_ and presetPath() being set beforehand, as all three images are found
// through them. An empty path clears the matching image, so nothing remains from an earlier
// preset.
void BrushAirbrushSettings::loadPattern(const NSAny& settings, bool convertOldTexture) {
  shapeImage_ = alphaFilename_.empty() ? nullptr : UIImage::imageWithContentsOfFile(alphaFilename_);
  std::string thumb = presetPath().empty() ? "" : presetPath() + "/thumb.png";
  thumbImage_ = !thumb.empty() && std::filesystem::exists(thumb) ? UIImage::imageWithContentsOfFile(thumb) : nullptr;

  NSAny pattern = settings["pattern"];
  // Without a pattern there is nothing to convert, so the return also skips the flow changes
  // below.
  if (pattern.isNilOrNull()) {
    patternMode_ = 1;
    patternFilename_.clear();
    patternImage_ = nullptr;
    return;
  }
  patternMode_ = texture_mode_from_name(settings_get_object(pattern, "mode", "multiply").stringValue());
  patternStyle_ = texture_style_from_name(settings_get_object(pattern, "style", "moving").stringValue());
  for (const auto& p : AirbrushParams::patternFloats) this->*p.field = finite_float(pattern, p.key, p.def);
  for (const auto& p : AirbrushParams::patternBools) this->*p.field = settings_get_bool(pattern, p.key, false);
  NSAny file = pattern["file"];
  patternFilename_.clear();
  if (file.isString() && !alphaFilename_.empty()) {
    // Beside the tip image, inside the preset (never relative to the
    // working folder).
    patternFilename_ = (std::filesystem::path(alphaFilename_).parent_path() / file.string()).string();
  }
  patternImage_ = patternFilename_.empty() ? nullptr : UIImage::imageWithContentsOfFile(patternFilename_);

  // Folds the old strength into the flow: flow 0.3 with strength 0.5 becomes flow 0.15 with
  // strength 1. For subtract, brightness is taken as 1 - 0.5 = 0.5 first, because the strength is
  // overwritten afterwards.
  if (convertOldTexture) {
    patternStyle_ = 0;
    if (patternMode_ == 1 || patternMode_ == 2) {
      if (patternMode_ == 2) patternBrightness_ = 1 - patternStrength_;
      flow_ *= patternStrength_;
      patternStrength_ = 1;
    }
  }
  // Mode "none" does not survive a load: it becomes multiply, with strength 0 when a file is
  // named, so the image stays selected. Running after the conversion keeps that zero from being
  // multiplied into the flow.
  if (patternMode_ == 0) {
    patternMode_ = 1;
    if (file.isString()) patternStrength_ = 0;
  }
}

void BrushAirbrushSettings::loadLegacySwitches(const NSAny& settings) {
  // When present, "orient" overrides both strokeOrient and canvasRelative. With orient true, a
  // spacing of 0.15 gives 0.25, and a spacing of 0.5 gives 1.
  if (!settings["orient"].isNil()) {
    bool orient = settings["orient"].boolValue();
    strokeOrient_ = orient ? 1 : 0;
    if (spacing_ < 0.375f) strokeOrient_ *= 0.25f;
    canvasRelative_ = !orient;
  }
  if (settings_get_bool(settings, "randomFlip", false)) flipping_ = 3;
  // The switches default to true, so a preset without them keeps its amounts; only a stored false
  // clears one.
  if (!settings_get_bool(settings, "pressureOpacity", true)) pressureOpacityAmount_ = 0;
  if (!settings_get_bool(settings, "pressureScale", true)) pressureScaleAmount_ = 0;
  if (!settings_get_bool(settings, "velocityOpacity", true)) velocityOpacityAmount_ = 0;
  if (!settings_get_bool(settings, "velocityScale", true)) velocityScaleAmount_ = 0;
}

// Presets and the values dictionary both keep curves under "curves", so the load and
// syncFromParamValues share this reader.
void BrushAirbrushSettings::loadCurvesFromDict(const NSAny& dict) { br_input_sets_read(dict["curves"], curves_); }

void BrushAirbrushSettings::saveCurvesToDict(NSAny& dict) const {
  dict.setObject(br_input_sets_write(curves_), "curves");
}

// The name and the three images travel only in this direction; syncFromParamValues does not read
// them back. Size, opacity and the identifier are not mirrored at all.
void BrushAirbrushSettings::syncToParamValues() {
  NSAny v = values();
  // Emptying first drops any key that is not written again below.
  v.removeAllObjects();
  v.setObject(name(), "name");
  v.setObject(notes_.isNil() ? NSAny("") : notes_, "notes");
  v.setObject(tags_, "tags");
  for (const auto& p : AirbrushParams::floats) v.setObject(this->*p.field, p.key);
  for (const auto& p : AirbrushParams::bools) v.setObject(this->*p.field, p.key);
  for (const auto& p : AirbrushParams::ints) {
    v.setObject(p.isUnsigned ? unsignedNumber(this->*p.field) : NSAny(this->*p.field), p.key);
  }
  for (const auto& p : AirbrushParams::patternFloats) v.setObject(this->*p.field, p.property);
  for (const auto& p : AirbrushParams::patternBools) v.setObject(this->*p.field, p.property);
  v.setObject(unsignedNumber(patternMode_), "patternMode");
  v.setObject(unsignedNumber(patternStyle_), "patternStyle");
  v.setObject(unsignedNumber(blend()), "blendMode");
  v.setObject(realtimeCorrection_, "realtimeCorrection");
  v.setObject(imageOrNull(shapeImage_), "shapeImage");
  v.setObject(imageOrNull(thumbImage_), "thumbImage");
  v.setObject(imageOrNull(patternImage_), "patternImage");
  saveCurvesToDict(v);
  updateAvailableCurves();
  // Comes last, so the controls are refreshed from a complete dictionary; without a panel there is
  // nothing to refresh.
  if (params_) params_->syncControlsToValues();
}

// Takes the values as they are, without the finite checks, defaults or conversions of a preset
// load. The size range is left alone, since clampMaxSize is what derives it from spacing and the
// limits.
void BrushAirbrushSettings::syncFromParamValues() {
  const NSAny& v = values();
  setBlend(static_cast<int>(v["blendMode"].integerValue()));
  for (const auto& p : AirbrushParams::floats) this->*p.field = v[p.key].floatValue();
  for (const auto& p : AirbrushParams::bools) this->*p.field = v[p.key].boolValue();
  for (const auto& p : AirbrushParams::ints) this->*p.field = static_cast<int>(v[p.key].integerValue());
  for (const auto& p : AirbrushParams::patternFloats) this->*p.field = v[p.property].floatValue();
  for (const auto& p : AirbrushParams::patternBools) this->*p.field = v[p.property].boolValue();
  patternMode_ = static_cast<int>(v["patternMode"].integerValue());
  patternStyle_ = static_cast<int>(v["patternStyle"].integerValue());
  realtimeCorrection_ = v["realtimeCorrection"].boolValue() ? 1 : 0;
  notes_ = v["notes"];
  tags_ = v["tags"];
  loadCurvesFromDict(v);
  if (auto preview = brushPreview()) preview->setNeedsDisplay();
}

// Derives the permitted size range from spacing: tighter spacing lowers the largest scale m. A
// spacing of 0.01 gives x = 1.11 and m = 2.26; from about 0.031 upwards m stays at its cap of 16.
void BrushAirbrushSettings::clampMaxSize() {
  float s = spacing_;
  // The constant equals 0.005 × 400 / 3.6, so the curve has no jump at the threshold and m does
  // not fall below about 1.27.
  float x = s < 0.005f ? 0.5555556f : s * 400 / 3.6f;
  float m = std::min(std::pow(x, 2.2f) + 1, 16.0f);
  if (params_) {
    params_->updateSlider("limitSizeMin", m);
    params_->updateSlider("limitSizeMax", m);
  }
  // Capping lo by hi keeps the minimum from exceeding the maximum. Limits of 0 and 2 with m at 16
  // give sizes 1 to 256: 2 × 128 at the top, and 0 raised to 1 at the bottom.
  float hi = std::min(limitSizeMax_, m);
  float lo = std::min(limitSizeMin_, hi);
  float newMin = std::max(lo * 256 * 0.5f, 1.0f);
  float newMax = std::max(hi * 256 * 0.5f, 1.0f);
  // An unchanged range ends here, so neither the panel link nor the observers are told; the slider
  // limits above have already been updated.
  if (sizeMin() == newMin && sizeMax() == newMax) return;
  setSizeMin(newMin);
  setSizeMax(newMax);
  // The size is fitted before anyone is notified, so listeners read a size and range that agree.
  setSize(std::clamp(size(), newMin, newMax));
  if (auto link = panelLink_.lock()) link->sizeControlsChanged();
  NSNotificationCenter::defaultCenter()->postNotificationName(IMBrushChangedNotification);
}
