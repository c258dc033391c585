/*
 * Keeps three fill values in step with a property list: the constructor sets the opacity, loading
 * then replaces whatever the list holds, and saving writes all three.
 */
#include "brushes/settings/BrushFillSettings.h"

#include "brushes/settings/settings_file.h"

namespace {
const char* const kFillFile = "prefsFill.plist";
}

BrushFillSettings::BrushFillSettings() {
  setOpacity(1);
  settingsLoad();
}

void BrushFillSettings::settingsLoad() {
  NSAny d = settings_plist_read(kFillFile);
  if (d.isNil()) return;
  if (!d["opacity"].isNil()) setOpacity(d["opacity"].floatValue());
  // A key missing from the list keeps the member's initial value, here 0.75.
  if (!d["threshold"].isNil()) threshold_ = d["threshold"].floatValue();
  if (!d["allLayers"].isNil()) allLayers_ = d["allLayers"].boolValue();
}

void BrushFillSettings::settingsSave() {
  NSAny d = NSAny::dictionary({{"opacity", opacity()}, {"threshold", threshold_}, {"allLayers", allLayers_}});
  settings_plist_write(kFillFile, d, NSPropertyListXMLFormat_v1_0, false);
}
