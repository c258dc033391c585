/*
 * Starts from fixed defaults, lays the stored property list over them key by key, and writes the
 * same four keys back on save. A missing list or key leaves the value already in place.
 */
#include "brushes/settings/BrushBlurSettings.h"

#include "brushes/settings/settings_file.h"

namespace {
const char* const kFile = "prefsBlur.plist";
}

BrushBlurSettings::BrushBlurSettings() {
  setOpacity(1);
  setSize(50);
  setSizeMin(1);
  setSizeMax(1024);
  settingsLoad();
}

void BrushBlurSettings::setSize(float size) {
  BrushSettingsBase::setSize(size);
  // Runs even when the base finds the size unchanged. During construction the delegate is still
  // empty, so loading reaches nobody here.
  if (auto d = delegate_.lock()) d->onSettingsApply();
}

void BrushBlurSettings::settingsLoad() {
  NSAny d = settings_plist_read(kFile);
  if (d.isNil()) return;
  if (!d["size"].isNil()) setSize(d["size"].floatValue());
  if (!d["opacity"].isNil()) setOpacity(d["opacity"].floatValue());
  if (!d["strength"].isNil()) strength_ = d["strength"].floatValue();
  if (!d["motion"].isNil()) motion_ = d["motion"].boolValue();
}

void BrushBlurSettings::settingsSave() {
  NSAny d = NSAny::dictionary({{"size", size()}, {"opacity", opacity()}, {"strength", strength_}, {"motion", motion_}});
  settings_plist_write(kFile, d, NSPropertyListBinaryFormat_v1_0, false);
}
