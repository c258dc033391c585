#pragma once
// Settings whose values come from presets: the current preset's name,
// identity and path, whether its values were edited since it was loaded or
// saved, and the values dictionary the parameter panel edits.
#include <string>

#include "platform/foundation/ns_any.h"
#include "brushes/settings/BrushSettingsBase.h"

class BrushPresetSettings : public BrushSettingsBase {
 public:
  const NSAny& name() const { return name_; }  // a string, or nil
  void setName(NSAny name) { name_ = std::move(name); }
  const std::string& uuid() const { return uuid_; }
  void setUuid(std::string uuid) { uuid_ = std::move(uuid); }
  const std::string& presetPath() const { return presetPath_; }
  void setPresetPath(std::string path) { presetPath_ = std::move(path); }
  bool modified() const { return modified_; }
  void setModified(bool modified) { modified_ = modified; }
  // The mutable values dictionary (shared: editors change it in place).
  const NSAny& values() const { return values_; }
  void setValues(NSAny values) { values_ = std::move(values); }

 private:
  NSAny name_;
  std::string uuid_;
  std::string presetPath_;
  bool modified_ = false;
  NSAny values_ = NSAny::dictionary();
};
