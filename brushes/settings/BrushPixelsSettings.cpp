/*
 * Holds the pixel tool's values between a property list and the running tool, with its own rule
 * for stylus size steps. Construction sets defaults first, because loading passes each current
 * value as the fallback for a missing key.
 */
#include "brushes/settings/BrushPixelsSettings.h"

#include <algorithm>
#include <cmath>

#include "brushes/settings/settings_file.h"
#include "brushes/settings/settings_get.h"

namespace {
const char* const kPixelsFile = "prefsPixels.plist";
}

BrushPixelsSettings::BrushPixelsSettings() {
  setOpacity(1);
  setSize(4);
  setSizeMin(1);
  setSizeMax(2048);
  settingsLoad();
}

float BrushPixelsSettings::sizeIncrementForSize(float, int direction) {
  // The size argument is ignored in favour of the current size. stepSize adds or subtracts the
  // result, so 4 going up returns 4 and gives 8, while 100 going up is held at 128 and returns 28.
  float next = direction < 0 ? size() / 2 : size() * 2;
  return std::fabs(std::clamp(next, 1.0f, 128.0f) - size());
}

void BrushPixelsSettings::settingsLoad() {
  NSAny d = settings_plist_read(kPixelsFile);
  if (d.isNil()) return;
  setSize(std::clamp(settings_get_float(d, "size", size()), 1.0f, 128.0f));
  setOpacity(settings_get_float(d, "opacity", opacity()));
  inset_ = settings_get_float(d, "inset", inset_);
  // A stored shape outside 0..4 is pulled to the nearest end, so 9 loads as 4.
  shape_ = std::clamp(settings_get_int(d, "shape", shape_), 0, 4);
  threed_ = settings_get_float(d, "threed", threed_);
  pressureOpacity_ = settings_get_bool(d, "pressureOpacity", pressureOpacity_);
  pressureInset_ = settings_get_bool(d, "pressureInset", pressureInset_);
}

void BrushPixelsSettings::settingsSave() {
  NSAny d = NSAny::dictionary({{"size", size()},
                               {"opacity", opacity()},
                               {"inset", inset_},
                               {"shape", NSAny(static_cast<uint32_t>(shape_))},
                               {"threed", threed_},
                               {"pressureOpacity", pressureOpacity_},
                               {"pressureInset", pressureInset_}});
  settings_plist_write(kPixelsFile, d, NSPropertyListXMLFormat_v1_0, true);
}
