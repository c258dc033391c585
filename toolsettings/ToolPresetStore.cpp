// The preset store installed for the layers below the tool panels: the
// settings objects and the document migrations reach ToolPresets,
// ToolPreset, the brush preview and the save-failure alert through it.
#include "brushes/settings/BrushPresetStore.h"
#include "panels/IMAlertController.h"
#include "platform/foundation/ns_bundle.h"
#include "toolsettings/IMBrushPreview.h"
#include "toolsettings/PresetListOrder.h"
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
  std::string fixUpPath(const std::string& path) override { return ToolPresets::fixUpPath(path); }
  bool pathIsPreset(const std::string& path) override { return ToolPresets::pathIsPreset(path); }
  std::vector<std::string> presetPathsForTool(const std::string& tool, int toolIndex, int sort,
                                              const std::optional<std::string>& tag) override {
    ToolPresetList list = PresetListOrder::filter(ToolPresets::presetsForTool(tool, false), tag, toolIndex);
    PresetListOrder::sort(list, sort);
    std::vector<std::string> paths;
    for (const auto& info : list) paths.push_back(info->path);
    return paths;
  }
  void alertSaveFailed() override {
    IMAlertController::alertWithTitle(NSLocalizedString("Error", ""), NSLocalizedString("Error saving brush changes", ""));
  }
};

}  // namespace

void ToolPresets::install() { BrushPresetStore::setShared(std::make_shared<ToolPresetStore>()); }
