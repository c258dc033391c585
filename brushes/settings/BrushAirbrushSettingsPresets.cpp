// Stamp-brush settings and their presets: switching, saving into
// "settings.json" (starting from the stored dictionary, so keys this model
// does not know survive) and remembering the current preset. The preset
// store is reached through BrushPresetStore; without one installed, folder
// presets are read directly and nothing is cached or previewed.
#include <string>
#include <vector>

#include "brushes/settings/BrushAirbrushSettings.h"
#include "brushes/settings/BrushPresetStore.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIImage.h"
#include "platform/foundation/ns_data_file.h"
#include "util/json_file.h"

namespace {

// Both callers test the result with isDictionary and go on with an empty dictionary otherwise, so
// a result of another kind stops neither a switch nor a save.
NSAny presetSettings(const std::string& path) {
  if (auto store = BrushPresetStore::shared()) return store->settingsForPreset(path);
  return json_load_file(path + "/settings.json");
}

// The settings keys of the tool's own size and opacity.
std::pair<const char*, const char*> sizeOpacityKeys(int tool) {
  // The numbers are those tool() returns. A preset dictionary can hold a separate size and opacity
  // for each of these tools, and any other number shares the Brush keys.
  if (tool == 2) return {"sizeEraser", "opacityEraser"};
  if (tool == 10) return {"sizeSmudge", "opacitySmudge"};
  return {"size", "opacity"};
}

// Values entries that are stored inside "pattern" (or not at all).
const char* const kUnstoredKeys[] = {
    "patternMode",  "patternMovement", "patternRotation", "patternScale",       "patternStrength",
    "patternImage", "patternBrightness", "patternContrast", "patternInvert",    "patternOffsetJitter",
    "patternStyle", "shapeImage",      "thumbImage",      "blend",              "mixColorStretch",
    "mixPaintAmount", "randomFlip",    "orient"};

}  // namespace

void BrushAirbrushSettings::switchToPreset(const std::string& path) {
  // Has to come before setPresetPath: the save takes its folder from presetPath() and its contents
  // from the current values, and both are replaced below.
  if (!presetPath().empty() && modified()) saveChangesToCurrentPreset();
  auto store = BrushPresetStore::shared();
  auto preview = brushPreview();
  if (store) {
    store->cacheSetRecentlyUsed(path);
    if (preview) preview->setStarred(store->cacheGetStarred(path, tool()));
  }
  setPresetPath(path);
  NSAny settings = presetSettings(path);
  // An empty dictionary makes paramsLoadFromDict fall back to the defaults, so nothing of the
  // previous preset's parameters stays behind.
  if (!settings.isDictionary()) settings = NSAny::dictionary();
  const NSAny alphaFile = settings["alphaFile"];
  // Without a text entry the name is cleared, so the previous preset's tip is not carried over.
  // With "0.png", the name every save writes, it becomes the preset folder followed by "/0.png".
  setAlphaFilename(alphaFile.isString() ? path + "/" + alphaFile.string() : std::string());
  paramsLoadFromDict(settings);
  if (auto link = panelLink_.lock()) link->sizeControlsChanged();
  if (auto d = delegate().lock()) {
    // Both calls follow the load because onSettingsApply rebuilds the dropped textures from the
    // parameters and tip name set above; applying before dropping would keep the old textures in
    // use.
    d->invalidateTextures();
    d->onSettingsApply();
  }
  if (preview) {
    preview->setNeedsDisplay();
    preview->setLabel(name().isString() ? name().string() : std::string());
  }
  setModified(false);
  NSNotificationCenter::defaultCenter()->postNotificationName(IMBrushAlphaChangedNotification);
}

// The edited flag is cleared only once "settings.json" is written: a
// failed write keeps the edits due, so the next switch or settingsSave
// tries again instead of dropping them.
bool BrushAirbrushSettings::saveChangesToCurrentPreset() {
  const std::string path = presetPath();
  const NSAny stored = presetSettings(path);
  // The edits go into a copy, so the dictionary handed out by presetSettings is not altered, even
  // when the write below fails.
  NSAny dict = stored.isDictionary() ? stored.mutableCopy() : NSAny::dictionary();
  const NSAny& v = values();
  for (const std::string& key : v.allKeys()) dict.setObject(v[key], key);
  // The panel's "name" entry is not stored under that key; the file carries the name as
  // "presetName", set below.
  dict.removeObjectForKey("name");
  const auto [sizeKey, opacityKey] = sizeOpacityKeys(tool());
  dict.setObject(size(), sizeKey);
  dict.setObject(opacity(), opacityKey);
  dict.setObject("0.png", "alphaFile");
  dict.setObject(alphaGenerator().isNilOrNull() ? NSAny() : alphaGenerator(), "alphaGen");
  saveCurvesToDict(dict);
  dict.setObject(settingsName_, "presetTool");
  dict.setObject(name(), "presetName");
  dict.setObject(uuid(), "presetUuid");
  if (patternImage()) {
    NSAny pattern = NSAny::dictionary({{"file", "pattern.png"},
                                       {"mode", texture_mode_name(patternMode())},
                                       {"style", texture_style_name(patternStyle())}});
    for (const char* key : {"movement", "rotation", "scale", "strength", "brightness", "contrast", "invert",
                            "scatter", "offsetJitter"}) {
      // Builds the panel's key from the stored one: "movement" gives "patternmovement", and
      // raising the letter at index 7, the first after "pattern", gives "patternMovement".
      std::string property = std::string("pattern") + key;
      property[7] = char(std::toupper(static_cast<unsigned char>(property[7])));
      pattern.setObject(dict[property], key);
    }
    dict.setObject(pattern, "pattern");
  }
  // Has to follow the pattern block, which still reads these entries from dict. It also drops such
  // keys when they came from the stored file.
  for (const char* key : kUnstoredKeys) dict.removeObjectForKey(key);
  dict.setObject(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion").integerValue(), "build");
  // Reads mixMode_ directly, since mixMode() answers 0 while a preview is drawn for saving and
  // would hide a mixing brush. One condition is enough: a brush with glaze off and the rest at 0
  // already gets the higher number.
  const bool newer = jitterColorMode() != 0 || blend() != 0 || !blendGlaze() || mixMode_ != 0;
  dict.setObject(newer ? 211000 : 0, "buildRequired");

  auto store = BrushPresetStore::shared();
  const bool written = json_save_file_pretty(path + "/settings.json", dict);
  setModified(!written);
  if (!written) {
    im_log("Error saving brush changes to %s", path.c_str());
    if (store) store->alertSaveFailed();
  }
  auto preview = brushPreview();
  // Smudge presets get no preview file. The cached preview is dropped only after the new file is
  // written, and the cell is redrawn last, so it does not pick up the old image.
  if (tool() != 10 && preview) {
    if (auto image = preview->imageForPreview()) {
      ns_data_write_to_file(UIImagePNGRepresentation(image), path + "/preview.png", false);
      if (store) store->cachePreviewInvalidate(path);
      if (auto link = panelLink_.lock()) link->reloadPresetCell(path);
    }
  }
  return written;
}

void BrushAirbrushSettings::settingsLoad() {
  auto defaults = NSUserDefaults::standardUserDefaults();
  // The presence test matters because integerForKey gives 0 for a missing key, which would
  // overwrite the sort afterMake has just set.
  if (!defaults->objectForKey(settingsName_ + "-sort").isNil())
    setSort(static_cast<int>(defaults->integerForKey(settingsName_ + "-sort")));
  if (!defaults->objectForKey(settingsName_ + "-layout").isNil())
    setLayout(static_cast<int>(defaults->integerForKey(settingsName_ + "-layout")));
  auto store = BrushPresetStore::shared();
  if (!store) return;
  const NSAny stored = defaults->objectForKey(settingsName_ + "-preset");
  const std::string path = stored.isString() ? store->fixUpPath(stored.string()) : std::string();
  if (!path.empty() && store->pathIsPreset(path)) {
    switchToPreset(path);
    return;
  }
  // Sort and tag filter decide which preset comes first, so afterMake sets both before it calls
  // this method. An empty list leaves the current preset as it is.
  const std::vector<std::string> listed = store->presetPathsForTool(settingsName_, tool(), sort(), listTag_);
  if (!listed.empty()) switchToPreset(listed.front());
}

void BrushAirbrushSettings::settingsSave() {
  if (!presetPath().empty() && modified()) saveChangesToCurrentPreset();
  auto defaults = NSUserDefaults::standardUserDefaults();
  if (!presetPath().empty()) defaults->setObject(presetPath(), settingsName_ + "-preset");
  defaults->setInteger(sort(), settingsName_ + "-sort");
  defaults->setInteger(layout(), settingsName_ + "-layout");
}
