// The stamp-brush panel's side of the "Add Brush" screen. An import is made
// current only when it landed among this tool's presets: a downloaded
// preset of another tool goes to that tool's folder, and loading it into
// these settings would later save stamp settings over it.
#include "toolsettings/BrushAirbrushDownloads.h"

#include "brushes/settings/BrushAirbrushSettings.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIViewController.h"
#include "toolsettings/ToolPresets.h"

// The settings are shared, but the panel is held weakly: the panel keeps this object, and a strong
// pointer back would keep both alive for good.
BrushAirbrushDownloads::BrushAirbrushDownloads(std::shared_ptr<BrushAirbrushSettings> settings,
                                               std::weak_ptr<UIViewController> panel)
    : settings_(std::move(settings)), panel_(std::move(panel)) {}

std::shared_ptr<BrushAirbrushDownloads> BrushAirbrushDownloads::make(std::shared_ptr<BrushAirbrushSettings> settings,
                                                                     std::weak_ptr<UIViewController> panel) {
  // Shared ownership is required, since onPresetAdd() hands the screen weak_from_this(), which is
  // empty for an object no shared_ptr owns.
  return std::make_shared<BrushAirbrushDownloads>(std::move(settings), std::move(panel));
}

std::shared_ptr<UIViewController> BrushAirbrushDownloads::onPresetAdd() {
  auto panel = panel_.lock();
  auto nav = panel ? panel->navigationController() : nullptr;
  if (!nav) return nullptr;
  auto screen = BrushDownloadScreen::make(weak_from_this(), 0, kTitle);
  if (!screen) return nullptr;
  // With no autoresizing the view keeps the fixed size set next when its container changes.
  screen->view()->setAutoresizingMask(0);
  screen->view()->setFrame(CGRectMake(0, 0, kWidth, kHeight));
  screen->setPreferredContentSize(CGSizeMake(kWidth, kHeight));
  nav->pushViewController(screen, true);
  return screen;
}

void BrushAirbrushDownloads::postAddCustom(const char* mode) const {
  NSNotificationCenter::defaultCenter()->postNotificationName(
      IMBrushAddCustomNotification, NSAny::dictionary({{"tool", NSAny("Brush")}, {"mode", NSAny(mode)}}));
}

void BrushAirbrushDownloads::brushDownloadCreateFromPhoto() { postAddCustom("photo"); }

void BrushAirbrushDownloads::brushDownloadCreateFromSelection() { postAddCustom("selection"); }

// The order matters: the import comes before the cache is dropped, and the list is reloaded before
// the grid is asked to select a preset it must already show.
void BrushAirbrushDownloads::brushDownloadSelected(const std::string& path, const std::string& name) {
  if (auto panel = panel_.lock())
    if (auto nav = panel->navigationController()) nav->popToViewController(panel, true);
  const std::string folder = ToolPresets::importPreset(path, name);
  ToolPresets::cacheInvalidatePresetsForTool(settings_->toolName());
  if (reloadList_) reloadList_();
  // The trailing slash keeps a sibling folder from matching: "Brush 2/x" begins with "Brush" but
  // not with "Brush/".
  const std::string ours = ToolPresets::customPresetPathForTool(settings_->toolName()) + "/";
  // An empty folder means the import gave no preset. The list has been reloaded by now in either
  // case; only the switch and the selection are skipped.
  if (folder.empty() || folder.compare(0, ours.size(), ours) != 0) return;
  settings_->switchToPreset(folder);
  if (selectPreset_) selectPreset_(folder);
}
