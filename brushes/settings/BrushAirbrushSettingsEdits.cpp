// The stamp settings' parameter panel: made with the settings over their
// values dictionary, and what every edit of a control does to the
// parameters. The panel with controls and the preset list live above
// (toolsettings/); they hear the settings through AirbrushSettingsPanelLink.
#include <algorithm>
#include <string>
#include <strings.h>

#include "brushes/settings/BrushAirbrushSettings.h"
#include "brushes/settings/BrushPresetStore.h"
#include "brushes/settings/ParamsPanel.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

// The edited tags without "all", sorted without regard to case.
NSAny cleaned_tags(const NSAny& edited) {
  std::vector<std::string> tags;
  if (edited.isArray())
    for (const NSAny& tag : edited.arrayItems())
      if (tag.isString() && tag.string() != "all") tags.push_back(tag.string());
  std::stable_sort(tags.begin(), tags.end(),
                   [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
  NSAny out = NSAny::array();
  for (const std::string& tag : tags) out.addObject(tag);
  return out;
}

}  // namespace

void BrushAirbrushSettings::afterMake() {
  setParams(ParamsPanel::make(paramTokens(settingsName_ == "Smudge"), values()));
  auto defaults = NSUserDefaults::standardUserDefaults();
  setSort(static_cast<int>(std::clamp<int64_t>(defaults->integerForKey(settingsName_ + "Sort"), 0, 1)));
  const NSAny tag = defaults->objectForKey(settingsName_ + "Tag");
  if (tag.isString()) listTag_ = tag.string();
  settingsLoad();
}

void BrushAirbrushSettings::setParams(std::shared_ptr<ParamsPanel> params) {
  params_ = std::move(params);
  if (!params_) return;
  std::weak_ptr<BrushAirbrushSettings> weak = std::static_pointer_cast<BrushAirbrushSettings>(shared_from_this());
  params_->setUpdateBlock([weak](const std::string& variable) {
    if (auto settings = weak.lock()) settings->paramsUpdated(variable);
  });
}

void BrushAirbrushSettings::updateAvailableCurves() {
  if (auto link = panelLink_.lock()) link->updateAvailableCurves();
}

void BrushAirbrushSettings::paramsUpdated(const std::string& variable) {
  setModified(true);
  syncFromParamValues();
  clampMaxSize();
  updateAvailableCurves();
  if (variable == "name") {
    const NSAny edited = values()["name"];
    if (auto preview = brushPreview()) preview->setLabel(edited.isString() ? edited.string() : std::string());
  } else if (variable == "patternBrightness" || variable == "patternContrast" || variable == "patternInvert") {
    if (auto d = delegate_.lock()) d->invalidateTextures();
  } else if (variable == "tags") {
    tags_ = cleaned_tags(values()["tags"]);
    NSAny v = values();
    v.setObject(tags_, "tags");
    if (auto link = panelLink_.lock()) link->tagsChanged(tags_);
  }
}
