/*
 * Moves a preset between a dictionary and the live state of a pen tool: algorithm number, panel
 * values, size and opacity. settingsLoad and switchToPreset both get a dictionary from the preset
 * store, record its path and hand it to loadSettingsFromDictionary; saveSettingsToDictionary
 * builds the reverse. The tool and its panel take part through four stored blocks, each of which
 * may be empty. Edits in the parameter panel come back through its update block, which marks the
 * settings modified and recomputes the size range.
 */
#include "brushes/settings/BrushPenSettings.h"

#include <algorithm>
#include <cstdlib>

#include "brushes/Brush.h"
#include "brushes/pens/pen_table.h"
#include "brushes/settings/BrushPresetStore.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"

BrushPenSettings::BrushPenSettings(std::string toolName, std::function<void()> algoChange,
                                   std::function<void()> paramChange)
    : _toolName(std::move(toolName)), _algoChange(std::move(algoChange)), _paramChange(std::move(paramChange)) {
  setName(NSAny(_toolName));
  setSize(10);
  setSizeMin(1);
  setSizeMax(64);
  setOpacity(1);
}

void BrushPenSettings::setParams(std::shared_ptr<ParamsPanel> params) {
  _params = std::move(params);
  if (!_params) return;
  // Weak, because this object holds the panel and a strong capture stored there would keep both
  // alive. It is empty, and the block does nothing, unless a shared_ptr already owns this object.
  std::weak_ptr<BrushSettingsBase> weak = weak_from_this();
  _params->setUpdateBlock([weak](const std::string&) {
    auto self = std::static_pointer_cast<BrushPenSettings>(weak.lock());
    if (!self) return;
    self->setModified(true);
    if (self->_paramChange) self->_paramChange();
    self->clampMaxSize();
  });
  if (_onParams) _onParams();
}

void BrushPenSettings::setSizeMin(float min, float max) {
  setSizeMin(min);
  setSizeMax(max);
  // std::clamp needs its lower bound not above the upper one, so a reversed range collapses to
  // min.
  setSize(std::clamp(size(), min, std::max(min, max)));
  auto brush = Brush::sharedInstance();
  NSNotificationCenter::defaultCenter()->postNotificationName(IMBrushChangedNotification,
                                                              brush ? NSAny::object(brush) : NSAny());
}

void BrushPenSettings::clampMaxSize() {
  if (!_params) return;
  const NSAny& v = _params->values();
  if (v["limitSizeMin"].isNil() && v["limitSizeMax"].isNil()) return;
  const float lo = v["limitSizeMin"].isNil() ? 0 : v["limitSizeMin"].floatValue();
  const float hi = v["limitSizeMax"].isNil() ? 0.5f : v["limitSizeMax"].floatValue();
  // With only "limitSizeMax" = 0.25 the range is 1..32: the missing minimum gives 0, raised to 1,
  // and 0.25 × 128 = 32. A size of 50 then becomes 32.
  const float min = std::max(lo * 128, 1.0f), max = std::max(hi * 128, 1.0f);
  // Parameter edits that leave the range alone stop here, so they post no brush notification.
  if (min == sizeMin() && max == sizeMax()) return;
  setSizeMin(min, max);
}

// Presets saved before the shape setting became an aspect ratio (build
// 208009 and older) stored the narrow nib as shape 2.
static NSAny pen_settings_upgraded(const NSAny& preset) {
  // A preset without a version counts as 0 and is therefore upgraded too.
  const int64_t version = preset["presetVersion"].isNil() ? 0 : preset["presetVersion"].integerValue();
  if (version > 208009 || preset["shape"].isNil() || preset["shape"].integerValue() != 2) return preset;
  // The change goes into a copy, so the caller's dictionary keeps its "shape".
  NSAny copy = preset.mutableCopy();
  copy.removeObjectForKey("shape");
  copy.setObject(0.333f, "aspect");
  return copy;
}

void BrushPenSettings::loadSettingsFromDictionary(const NSAny& dictionary) {
  const NSAny preset = pen_settings_upgraded(dictionary.isDictionary() ? dictionary : NSAny::dictionary());
  _pen = pen_algorithm_from_name(preset["algorithm"].isString() ? preset["algorithm"].string() : "basic");
  // Must run before the values are copied: _params is read afresh below, so a panel installed by
  // this block is the one that receives them.
  if (_algoChange) _algoChange();
  if (_params) {
    NSAny values = _params->values();
    for (const auto& [key, value] : preset.dictionaryItems())
      if (!values[key].isNil()) values.setObject(value, key);
  }
  setName(preset["presetName"].isString() ? preset["presetName"] : NSAny(std::string()));
  if (!preset["size"].isNil()) setSize(preset["size"].floatValue());
  setOpacity(preset["opacity"].isNil() ? 1.0f : preset["opacity"].floatValue());
  if (_paramChange) _paramChange();
  if (_params) _params->syncControlsToValues();
  clampMaxSize();
  // Still needed after clampMaxSize, which returns early without limit keys or when the range is
  // unchanged, leaving the preset's size unchecked.
  setSize(std::clamp(size(), sizeMin(), std::max(sizeMin(), sizeMax())));
  // Comes last because the panel's update block sets this flag, and a freshly loaded preset has to
  // count as unedited.
  setModified(false);
}

void BrushPenSettings::settingsLoad() {
  auto store = BrushPresetStore::shared();
  if (!store) return;
  std::string path = NSUserDefaults::standardUserDefaults()->stringForKey(presetDefaultsKey()).string();
  NSAny settings = path.empty() ? NSAny() : store->settingsForPreset(path);
  if (!settings.isDictionary()) {
    path = NSBundle::mainBundle()->bundlePath() + "/Presets/" + _toolName + "/" +
           (_toolName == "Procedural" ? "Stipply" : "Gel Pen");
    settings = store->settingsForPreset(path);
  }
  if (!settings.isDictionary()) return;
  // Recorded before loading, so blocks that run during the load already see the new path.
  setPresetPath(path);
  loadSettingsFromDictionary(settings);
}

void BrushPenSettings::switchToPreset(const std::string& path) {
  auto store = BrushPresetStore::shared();
  const NSAny settings = store ? store->settingsForPreset(path) : NSAny();
  if (!settings.isDictionary()) return;
  // The outgoing preset is saved while its path and values are still current; after the two calls
  // below they would be the new preset's.
  if (_onSave) _onSave();
  store->cacheSetRecentlyUsed(path);
  setPresetPath(path);
  loadSettingsFromDictionary(settings);
}

void BrushPenSettings::settingsSave() {
  if (_onSave) _onSave();
  // Without a current preset, the path remembered earlier stays.
  if (!presetPath().empty())
    NSUserDefaults::standardUserDefaults()->setObject(NSAny(presetPath()), presetDefaultsKey());
}

void BrushPenSettings::saveSettingsToDictionary(NSAny& dict) const {
  dict.setObject(name().isString() ? name() : NSAny(std::string()), "presetName");
  dict.setObject(pen_algorithm_name(_pen), "algorithm");
  const NSAny build = NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion");
  // The build number may be stored as text or as a number. pen_settings_upgraded compares it on
  // loading, so a preset saved by a build above 208009 is left as it is.
  dict.setObject(NSAny(int64_t(build.isString() ? std::atoll(build.string().c_str()) : build.integerValue())),
                 "presetVersion");
  if (_params)
    for (const auto& [key, value] : _params->values().dictionaryItems()) dict.setObject(value, key);
  // Written after the panel's values, so these win if the panel has keys of the same name.
  dict.setObject(size(), "size");
  dict.setObject(opacity(), "opacity");
}
