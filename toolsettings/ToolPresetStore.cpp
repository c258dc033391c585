// The preset store installed for the layers below the tool panels: the
// settings objects and the document migrations reach ToolPresets,
// ToolPreset, the brush preview and the save-failure alert through it.
#include "brushes/settings/BrushPresetStore.h"
#include "panels/IMAlertController.h"
#include "platform/foundation/ns_bundle.h"
#include "toolsettings/IMBrushPreview.h"
#include "toolsettings/ToolPreset.h"
#include "toolsettings/ToolPresets.h"

namespace {

class ToolPresetStore : public BrushPresetStore {
 public:
  NSAny settingsForPreset(const std::string& path) override { return ToolPreset::settingsForPreset(path); }
  std::string pathForNewPreset(const std::string& name, const std::string& tool) override {
    return ToolPresets::pathForNewPreset(name, tool);
  }
  void cacheSetRecentlyUsed(const std::string& path) override { ToolPresets::cacheSetRecentlyUsed(path); }
  bool cacheGetStarred(const std::string& path, int tool) override { return ToolPresets::cacheGetStarred(path, tool); }
  void cacheSetStarred(bool starred, const std::string& path, int tool) override {
    ToolPresets::cacheSetStarred(starred, path, tool);
  }
  void cachePersist() override { ToolPresets::cachePersist(); }
  void clearThumbForPreset(const std::string& path) override { ToolPreset::clearThumbForPreset(path); }
  void cachePreviewInvalidate(const std::string& path) override { ToolPresets::cachePreviewInvalidate(path); }
  std::shared_ptr<BrushPreviewer> makePreviewer(CGRect frame) override { return IMBrushPreview::make(frame); }
  void alertSaveFailed() override {
    IMAlertController::alertWithTitle(NSLocalizedString("Error", ""), NSLocalizedString("Error saving brush changes", ""));
  }
};

}  // namespace

void ToolPresets::install() { BrushPresetStore::setShared(std::make_shared<ToolPresetStore>()); }
