// The preset face's long press and the commands of its menu. Every command
// takes the path of the preset that was pressed and acts on that preset
// only, whatever the selection shows.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "documents/screens/IMSharePresetItemProvider.h"
#include "panels/IMAlertController.h"
#include "panels/IMDeckController.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_string.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIActivityViewController.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "toolsettings/BrushPresetSettingsPanel.h"
#include "toolsettings/IMBrushPreview.h"
#include "toolsettings/IMPresetHeaderCell.h"
#include "toolsettings/PresetListOrder.h"
#include "toolsettings/ToolPreset.h"
#include "toolsettings/ToolPresets.h"

void BrushPresetSettingsPanel::longPressPreset(const std::string& path) {
  std::shared_ptr<UIView> anchor;
  // The collection view has a cell only for items on screen. For any other preset the menu points
  // at the whole list.
  if (auto ip = indexPathForPreset(path); ip && collection_) anchor = collection_->cellForItemAtIndexPath(*ip);
  presentMenu(path, anchor ? anchor : collection_);
}

// 1. Unsaved changes of the current preset are saved.
// 2. The pressed preset becomes current and selected.
// 3. The menu page shows the commands the preset allows, as a popover
//    from the pressed cell; each command gets the pressed preset's path.
void BrushPresetSettingsPanel::presentMenu(const std::string& path, const std::shared_ptr<UIView>& anchor) {
  // Saving has to come before the switch below, after which the changed preset is no longer the
  // current one.
  if (modified()) presetSettings().settingsSave();
  if (path != presetPath()) {
    switchToPreset(path);
    if (auto ip = indexPathForPreset(path); ip && collection_)
      collection_->selectItemAtIndexPath(*ip, false, UICollectionViewScrollPositionNone);
  }
  // Either sign is enough: the path itself or the mark in the preset's record. The result decides
  // only whether the menu offers renaming.
  bool builtIn = ToolPresets::pathIsBuiltInPreset(path);
  for (const auto& p : allPresets_)
    if (p->path == path) builtIn = builtIn || p->builtIn;
  const NSAny scope = NSAny::dictionary({{"canDelete", 1},
                                         {"canExport", 0},
                                         {"canReset", 1},
                                         {"canDuplicate", 1},
                                         {"canRename", builtIn ? 0 : 1},
                                         {"canShare", 1},
                                         {"canUpload", 1}});
  auto menu = IMDeckController::initWithLayout("PopupToolSlot.json", scope, 0);
  std::weak_ptr<BrushPresetSettingsPanel> weak = self();
  // Pairs each command name with its method, so all of them are connected in one loop and share
  // the same signature.
  const std::pair<const char*, void (BrushPresetSettingsPanel::*)(const std::string&)> commands[] = {
      {"delete", &BrushPresetSettingsPanel::onPresetDelete},       {"duplicate", &BrushPresetSettingsPanel::onPresetDuplicate},
      {"share", &BrushPresetSettingsPanel::onPresetShare},         {"rename", &BrushPresetSettingsPanel::onPresetRename},
      {"reset", &BrushPresetSettingsPanel::onPresetReset},         {"upload", &BrushPresetSettingsPanel::onPresetUpload}};
  for (const auto& command : commands) {
    const auto method = command.second;
    // The path is copied because the menu outlives this call. The panel is held weakly, since it
    // keeps the menu in presetMenu_ and a strong pointer would close a cycle.
    menu->handleCommand(command.first, [weak, method, path] {
      if (auto panel = weak.lock()) (panel.get()->*method)(path);
    });
  }
  presetMenu_ = menu;
  if (anchor) menu->presentFromView(anchor);
}

// --- Delete ---

void BrushPresetSettingsPanel::removeRecords(const std::string& path) {
  // Drops the preset from the full list and from the filtered one, which must agree. The path
  // should be the caller's own copy, as the menu's closures provide: a reference into a record
  // could dangle once that record is released.
  auto drop = [&](ToolPresetList& list) {
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& p) { return p->path == path; }), list.end());
  };
  drop(allPresets_);
  drop(presets_);
}

// 1. The edit face gives way to the list.
// 2. The last preset of the tool is never deleted.
// 3. The pressed preset's thumbnails, records, cached listing and package
//    go, and its item leaves the list; a neighbour or, when the filter
//    shows nothing more, the first of all presets becomes current.
void BrushPresetSettingsPanel::onPresetDelete(const std::string& path) {
  // switchToEdit toggles the faces, so it is called only when the edit face is showing.
  if (isEditing()) switchToEdit();
  // Counts all presets, not the filtered ones, so a filter that shows a single preset does not
  // block the deletion.
  if (allPresets_.size() == 1) {
    IMAlertController::alertWithTitle("Unable to delete", "There must always be at least one preset.");
    return;
  }
  if (!collection_ || collection_->indexPathsForSelectedItems().empty()) return;
  // The position is looked up while the record is still listed. It is needed later, to remove the
  // item and to choose the neighbour.
  const auto ip = indexPathForPreset(path);
  if (!ip) return;
  ToolPreset::clearThumbForPreset(path);
  removeRecords(path);
  ToolPresets::cacheInvalidatePresetsForTool(toolName());
  // remove_all deletes a whole directory tree, so it runs only for a path that is a preset and not
  // a built-in one; of a built-in preset only the records and thumbnails go. With the error code
  // it does not throw, and a failure does not stop the list from being updated.
  if (ToolPresets::pathIsPreset(path) && !ToolPresets::pathIsBuiltInPreset(path)) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  // UIKit expects the data to have shrunk already when items are deleted, so removeRecords must
  // have run before this.
  collection_->deleteItemsAtIndexPaths({*ip});
  afterDelete(ip->item());
}

void BrushPresetSettingsPanel::afterDelete(long index) {
  if (!presets_.empty()) {
    // The old index now belongs to the preset that followed. Deleting index 2 of 5 selects index 2
    // of the remaining 4; deleting index 4 gives min(4, 3) = 3, the new last one.
    const long at = std::min(index, static_cast<long>(presets_.size()) - 1);
    switchAndSelect(presets_[static_cast<size_t>(at)]->path, true, UICollectionViewScrollPositionNone);
    return;
  }
  // The filter has no presets left, so it is dropped, along with its stored value, which would
  // otherwise still name the empty tag. The tags and the visible list are then rebuilt from all
  // presets before the view reloads.
  tag_.reset();
  NSUserDefaults::standardUserDefaults()->removeObjectForKey(NSString::stringWithFormat("%@Tag", toolName()));
  tags_ = ToolPresets::tagsForTool(tool(), allPresets_);
  presets_ = PresetListOrder::filter(allPresets_, tag_, tool());
  PresetListOrder::sort(presets_, sort());
  collection_->reloadData();
  if (!presets_.empty())
    switchAndSelect(presets_.front()->path, true, UICollectionViewScrollPositionCenteredVertically);
  if (auto h = header()) h->setTagName(std::nullopt);
}

// Selecting an item in code does not call the collection view's delegate, so the switch is made
// separately. A preset without an index path becomes current with nothing new selected.
void BrushPresetSettingsPanel::switchAndSelect(const std::string& path, bool animated, unsigned position) {
  switchToPreset(path);
  if (auto ip = indexPathForPreset(path); ip && collection_) collection_->selectItemAtIndexPath(*ip, animated, position);
}

// --- Duplicate and rename ---

void BrushPresetSettingsPanel::onPresetDuplicate(const std::string& path) {
  std::weak_ptr<BrushPresetSettingsPanel> weak = self();
  // name() belongs to the current preset, which is the pressed one because presentMenu has
  // switched to it.
  IMAlertController::promptForTextWithTitle(
      NSLocalizedString("Duplicate", ""), NSLocalizedString("What would you like to name it?", ""), name(), self(),
      [weak, path](const std::string& text) {
        auto panel = weak.lock();
        if (!panel || text.empty()) return;
        const std::string copy = ToolPresets::duplicate(path, text);
        // An empty path means no copy was made, and the list and selection stay as they are.
        if (copy.empty()) return;
        // The list is read again past the cache, so that the copy has an item before it is
        // selected.
        panel->loadPresetsIgnoringCache(true);
        panel->switchAndSelect(copy, false, UICollectionViewScrollPositionCenteredVertically);
      });
}

// An empty answer is ignored as duplicate ignores it: a preset without a
// name would be filed as "Custom" and be hard to find again.
void BrushPresetSettingsPanel::onPresetRename(const std::string& path) {
  std::weak_ptr<BrushPresetSettingsPanel> weak = self();
  IMAlertController::promptForTextWithTitle(
      NSLocalizedString("Rename", ""), NSLocalizedString("What would you like to rename it to?", ""), name(), self(),
      [weak, path](const std::string& text) {
        auto panel = weak.lock();
        // An unchanged name is ignored as well, so confirming the prefilled text does nothing.
        if (!panel || text.empty() || text == panel->name()) return;
        const std::string renamed = ToolPresets::renamePreset(path, text);
        if (renamed.empty()) return;
        panel->loadPresetsIgnoringCache(true);
        // From here on the preset is known by the path renamePreset returned, not by the one the
        // command was given.
        panel->switchAndSelect(renamed, false, UICollectionViewScrollPositionCenteredVertically);
      });
}

// --- Reset and share ---

void BrushPresetSettingsPanel::onPresetReset(const std::string& path) {
  ToolPreset::reset(path);
  selectCurrentPreset();
  // The thumbnail goes before the reload below, so the cells do not come back with the stroke from
  // before the reset.
  ToolPreset::clearThumbForPreset(path);
  if (collection_) {
    // reloadData clears the collection view's selection, so it is noted first and put back
    // afterwards.
    const auto selected = collection_->indexPathsForSelectedItems();
    collection_->reloadData();
    for (const auto& ip : selected) collection_->selectItemAtIndexPath(ip, false, UICollectionViewScrollPositionNone);
  }
  // Switches to the preset again although it is already current, so that the panel takes up the
  // reset values before the controls and the sample are refreshed.
  switchToPreset(path);
  syncUI();
  if (brushPreview()) brushPreview()->setNeedsDisplay();
}

void BrushPresetSettingsPanel::onPresetShare(const std::string& path) {
  const NSAny data = ToolPreset::zipDataForPreset(path);
  const NSAny info = ToolPreset::nameAndPreviewForPreset(path);
  // Without packed data or without a name and preview there is nothing to offer, and no sheet
  // appears.
  if (!data.isData() || info.isNil()) return;
  auto provider = std::make_shared<IMSharePresetItemProvider>(data, info["name"].string(),
                                                              info["preview"].objectAs<UIImage>());
  auto sheet = UIActivityViewController::make({UIActivityItem(provider)});
  // On an iPad UIKit shows an activity sheet as a popover, which needs a source to point at; here
  // that is the whole container. On a phone the sheet needs no anchor.
  if (UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad && container()) {
    sheet->setModalPresentationStyle(UIModalPresentationPopover);
    auto popover = sheet->popoverPresentationController();
    popover->setSourceView(container());
    popover->setSourceRect(container()->bounds());
  }
  shareSheet_ = sheet;
  presentViewController(sheet, true);
}
