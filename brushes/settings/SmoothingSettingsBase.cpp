#include "brushes/settings/SmoothingSettingsBase.h"

#include "brushes/settings/settings_file.h"

SmoothingSettingsBase::SmoothingSettingsBase(int tool, float sizeMax, std::string fileName)
    : tool_(tool), fileName_(std::move(fileName)) {
  setSize(1);
  setSizeMin(0.5f);
  setSizeMax(sizeMax);
  setOpacity(1);
  settingsLoad();
}

void SmoothingSettingsBase::settingsLoad() {
  NSAny d = settings_plist_read(fileName_);
  if (d.isNil()) return;
  if (!d["size"].isNil()) setSize(d["size"].floatValue());
  if (!d["opacity"].isNil()) setOpacity(d["opacity"].floatValue());
  if (!d["fallOff"].isNil()) fallOff_ = d["fallOff"].floatValue();
  if (!d["interStroke"].isNil()) interStroke_ = d["interStroke"].boolValue();
}

void SmoothingSettingsBase::settingsSave() {
  NSAny d = NSAny::dictionary(
      {{"size", size()}, {"opacity", opacity()}, {"fallOff", fallOff_}, {"interStroke", interStroke_}});
  settings_plist_write(fileName_, d, NSPropertyListXMLFormat_v1_0, true);
}
