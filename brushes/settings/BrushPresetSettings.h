#pragma once
// Settings whose values come from presets: the current preset's name,
// identity and path, whether its values were edited since it was loaded or
// saved, the values dictionary the parameter panel edits, the list's sort
// and layout, and the brush preview that shows the preset.
#include <memory>
#include <string>

#include "platform/foundation/ns_any.h"
#include "brushes/settings/BrushSettingsBase.h"

class BrushPreviewer;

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
  // The preset list's sort (0 or 1) and layout (0 grid, 1 list).
  int sort() const { return sort_; }
  void setSort(int sort) { sort_ = sort; }
  int layout() const { return layout_; }
  void setLayout(int layout) { layout_ = layout; }
  // The preview that shows the current preset (held weakly), or nullptr.
  std::shared_ptr<BrushPreviewer> brushPreview() const { return brushPreview_.lock(); }
  void setBrushPreview(std::weak_ptr<BrushPreviewer> preview) { brushPreview_ = std::move(preview); }

 private:
  NSAny name_;
  std::string uuid_;
  std::string presetPath_;
  bool modified_ = false;
  NSAny values_ = NSAny::dictionary();
  int sort_ = 0;
  int layout_ = 0;
  std::weak_ptr<BrushPreviewer> brushPreview_;
};
