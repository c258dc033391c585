// The pen panel's preset operations: create, duplicate, delete, reset,
// share, the long-press menu and presets imported from elsewhere. Each
// writes the current preset first when it has unsaved edits.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "brushes/settings/BrushPresetStore.h"
#include "documents/screens/IMSharePresetItemProvider.h"
#include "panels/IMAlertController.h"
#include "panels/IMDeckController.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_string.h"
#include "platform/uikit/UIActivityViewController.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "toolsettings/BrushPenSettingsPanel.h"
#include "toolsettings/IMBrushPreview.h"
#include "toolsettings/IMParams.h"
#include "toolsettings/IMPresetCell.h"
#include "toolsettings/ToolPreset.h"
#include "toolsettings/ToolPresetThumbState.h"
#include "toolsettings/ToolPresets.h"

namespace {

// Removes a preset's whole folder, refusing an empty path or a built-in package. The error_code
// overload keeps a file system error from being thrown into the caller.
void pen_remove_package(const std::string& path) {
  if (path.empty() || ToolPresets::pathIsBuiltInPreset(path)) return;
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

}  // namespace

// Needs a shared owner for self(), so create calls it after the panel is made. The flag keeps a
// second call from registering twice, which would handle each import twice.
void BrushPenSettingsPanel::observeImports() {
  if (observing_) return;
  observing_ = true;
  std::weak_ptr<BrushPenSettingsPanel> weak = self();
  NSNotificationCenter::defaultCenter()->addObserver(
      sharedController(), IMPresetImportedNotification, NSAny(), [weak](const NSNotification& note) {
        // A notification without a string passes an empty path: the list is still reloaded, but no
        // preset is selected.
        if (auto panel = weak.lock()) panel->onPresetImport(note.object().isString() ? note.object().string() : "");
      });
  // The tool's settings reach the panel through these: a new pen's
  // parameters, and leaving the tool.
  pen_->setPanelBlocks(
      [weak] {
        auto panel = weak.lock();
        if (panel) panel->setParams(std::dynamic_pointer_cast<IMParams>(panel->pen().params()));
      },
      [weak] {
        if (auto panel = weak.lock()) panel->savePreset();
      });
  // The first block reports only parameters made from now on, so those the pen already has are
  // taken here. Parameters of another type reach setParams as nullptr.
  setParams(std::dynamic_pointer_cast<IMParams>(pen_->params()));
}

// The list again (the cache dropped), the row of `select` switched to and
// scrolled into view.
void BrushPenSettingsPanel::afterPresetsChanged(const std::string& select, bool animated) {
  // The cache goes first, or loadPresets could list the old state. Selecting the preset reads its
  // settings back from disk, so callers must have written the package at `select` before calling;
  // a path that is not listed leaves the pen's values as they are.
  ToolPresets::cacheInvalidatePresetsForTool(toolName());
  loadPresets();
  selectPresetByPath(select);
  syncControls();
  if (params_) params_->syncControlsToValues();
  selectCurrentRow(true, animated);
}

// The answer comes later, when the panel may already be closed, so the callback holds it weakly
// and then does nothing.
void BrushPenSettingsPanel::promptForNewPen() {
  std::weak_ptr<BrushPenSettingsPanel> weak = self();
  IMAlertController::promptForTextWithTitle(NSLocalizedString("Create new pen", ""),
                                            NSLocalizedString("What would you like to name your new pen?", ""), "",
                                            self(), [weak](const std::string& text) {
                                              if (auto panel = weak.lock()) panel->createPreset(text);
                                            });
}

void BrushPenSettingsPanel::createPreset(const std::string& text) {
  // The pen is about to be overwritten, so edits to the preset being left are written while its
  // path and values are still in place.
  savePreset();
  const std::string path = ToolPresets::pathForNewPreset(text, toolName());
  if (path.empty()) return;
  // The dictionary is built before the pen loads it, so the new pen takes over the size and
  // opacity in use. An empty answer is named "Custom" here, while pathForNewPreset gets the text
  // as typed.
  pen_->loadSettingsFromDictionary(NSAny::dictionary({{"algorithm", "basic"},
                                                      {"presetName", text.empty() ? std::string("Custom") : text},
                                                      {"size", pen_->size()},
                                                      {"opacity", pen_->opacity()}}));
  pen_->setPresetPath(path);
  redrawPreview();
  if (!writePreset(path)) return;
  afterPresetsChanged(path, true);
}

void BrushPenSettingsPanel::duplicatePreset() {
  tool_preset_report("duplicate" + toolName(), NSAny());
  // Edits go to the original first, and the copy is then written from the same pen values, so both
  // end up with them. The pen's path stays on the original until afterPresetsChanged switches, so
  // a failed write leaves the original current.
  savePreset();
  const std::string path = ToolPresets::pathForNewPreset(name(), toolName());
  if (path.empty() || !writePreset(path)) return;
  afterPresetsChanged(path, true);
}

// The row before the deleted one (the new first when the first went, the
// new last when the last went) becomes current. A built-in package is
// never removed.
void BrushPenSettingsPanel::deletePreset() {
  if (isEditing()) switchToEdit();
  // Index and path are kept now, since the steps below empty the pen's path and shorten the list.
  const long index = presetIndex_;
  if (!currentPresetInfo()) return;
  const std::string path = presetPath();
  ToolPreset::clearThumbForPreset(path);
  pen_remove_package(path);
  // With an empty path savePreset writes nothing, so a later save cannot bring the deleted package
  // back.
  pen_->setPresetPath("");
  // The record must go before the table row does: the table compares its row count after the
  // deletion with what numberOfRowsInSection answers from this list.
  presets_.erase(presets_.begin() + index);
  ToolPresets::cacheInvalidatePresetsForTool(toolName());
  if (presetTable_)
    presetTable_->deleteRowsAtIndexPaths({NSIndexPath::indexPathForRow(index, 1)}, UITableViewRowAnimationAutomatic);
  setDirty(false);
  if (presets_.empty()) return;
  // With 5 presets, deleting index 2 selects 1, deleting index 0 gives max(-1, 0) = 0, and
  // deleting index 4 selects 3, the last of the remaining four.
  switchToPresetIndex(std::min(std::max(index - 1, 0L), static_cast<long>(presets_.size()) - 1));
  syncControls();
}

// Back to the built-in of the same folder name: its settings load, and a
// custom copy in its place goes.
void BrushPenSettingsPanel::resetPreset() {
  // A custom copy shares its folder name with the built-in, so "Gel Pen" in the custom folder
  // leads back to "Gel Pen" in the built-in one. When there is no such built-in the settings are
  // nil, and the method returns before anything is changed or removed.
  const std::string builtIn =
      ToolPresets::builtInPresetPathForTool(toolName()) + "/" + NSString::lastPathComponent(presetPath());
  const NSAny settings = ToolPreset::settingsForPreset(builtIn);
  if (settings.isNil()) return;
  pen_->loadSettingsFromDictionary(settings);
  if (params_) params_->syncControlsToValues();
  // Runs while the pen still has the copy's path, which names the thumbnail and package to drop;
  // setting the built-in path earlier would lose it. Equal paths mean there is no copy in use to
  // remove.
  if (presetPath() != builtIn) {
    ToolPreset::clearThumbForPreset(presetPath());
    pen_remove_package(presetPath());
    ToolPresets::cacheInvalidatePresetsForTool(toolName());
  }
  pen_->setPresetPath(builtIn);
  setDirty(false);
  // The record is corrected in place instead of reloading the list, so the row and presetIndex_
  // stay valid.
  if (auto info = currentPresetInfo()) {
    info->path = builtIn;
    info->builtIn = true;
  }
  syncControls();
  redrawPreview();
  refreshCurrentRow();
}

// The current row's title and image from the package on disk.
void BrushPenSettingsPanel::refreshCurrentRow() {
  auto info = currentPresetInfo();
  if (!presetTable_ || !info) return;
  const NSAny found = ToolPreset::nameAndPreviewForPreset(info->path);
  if (found.isNil()) return;
  // The record is updated even when the row is off screen and has no cell; cellForRowAtIndexPath
  // then uses the new name when the row next appears.
  info->name = found["name"].string();
  auto cell = std::dynamic_pointer_cast<IMPresetCell>(
      presetTable_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(presetIndex_, 1)));
  if (!cell) return;
  cell->textLabel()->setText(info->name);
  ToolPreset::updatePreviewForPreset(info->path, found["preview"].objectAs<UIImage>(), cell);
}

// A built-in is reset at once, while deleting a custom preset removes its package from disk and so
// asks first.
void BrushPenSettingsPanel::resetTapped() {
  if (currentIsBuiltIn()) return resetPreset();
  std::weak_ptr<BrushPenSettingsPanel> weak = self();
  IMAlertController::confirmWithTitle(NSLocalizedString("Delete preset?", ""),
                                      NSLocalizedString("This will delete the selected preset.", ""),
                                      NSLocalizedString("Delete", ""), NSLocalizedString("Cancel", ""),
                                      [weak](bool confirmed) {
                                        auto panel = weak.lock();
                                        if (panel && confirmed) panel->deletePreset();
                                      });
}

void BrushPenSettingsPanel::shareTapped(const std::shared_ptr<UIView>& anchor) {
  // The archive is made from the package on disk, so unsaved edits have to be written first.
  // Saving can also change presetPath(), which is why the path is read afterwards.
  savePreset();
  const NSAny data = ToolPreset::zipDataForPreset(presetPath());
  if (!data.isData()) return;
  auto provider = std::make_shared<IMSharePresetItemProvider>(
      data, name(), brushPreview_ ? brushPreview_->imageForPreview() : nullptr);
  auto sheet = UIActivityViewController::make({UIActivityItem(provider)});
  const std::shared_ptr<UIView> at = anchor ? anchor : std::static_pointer_cast<UIView>(shareButton_);
  // On an iPad the activity sheet is shown as a popover and needs a view to point at: the pressed
  // cell if it still exists, else the share button.
  if (UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad && at) {
    sheet->setModalPresentationStyle(UIModalPresentationPopover);
    auto popover = sheet->popoverPresentationController();
    popover->setSourceView(at);
    popover->setSourceRect(at->bounds());
  }
  shareSheet_ = sheet;
  presentViewController(sheet, true);
}

// The menu of the pressed preset (made current first): share and
// duplicate always, delete for a custom preset, reset for a built-in one.
void BrushPenSettingsPanel::handleLongPress(const std::string& path) {
  savePreset();
  // The menu's commands act on the current preset, so the pressed one must be made current before
  // the menu is built. Whether it is built-in is also read after the switch, as that decides
  // between delete and reset.
  if (path != presetPath()) switchToPreset(path);
  const bool builtIn = currentIsBuiltIn();
  const NSAny scope = NSAny::dictionary({{"canShare", 1},
                                         {"canUpload", 0},
                                         {"canDuplicate", 1},
                                         {"canDelete", builtIn ? 0 : 1},
                                         {"canEmail", 0},
                                         {"canExport", 0},
                                         {"canReset", builtIn ? 1 : 0}});
  auto menu = IMDeckController::initWithLayout("PopupToolSlot.json", scope, 0);
  std::weak_ptr<BrushPenSettingsPanel> weak = self();
  std::shared_ptr<UIView> cell;
  if (presetTable_) cell = presetTable_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(presetIndex_, 1));
  // The cell is held weakly because the table may drop it while the menu is open; shareTapped then
  // gets nullptr and falls back to the share button.
  std::weak_ptr<UIView> weakCell = cell;
  menu->handleCommand("delete", [weak] { if (auto p = weak.lock()) p->deletePreset(); });
  menu->handleCommand("reset", [weak] { if (auto p = weak.lock()) p->resetPreset(); });
  menu->handleCommand("duplicate", [weak] { if (auto p = weak.lock()) p->duplicatePreset(); });
  menu->handleCommand("share", [weak, weakCell] { if (auto p = weak.lock()) p->shareTapped(weakCell.lock()); });
  presetMenu_ = menu;
  // Without a cell for the row there is nothing to anchor the menu to, so it is not presented.
  if (cell) menu->presentFromView(cell);
}

void BrushPenSettingsPanel::onPresetImport(const std::string& path) {
  // Edits are written before the list is rebuilt and the pen possibly switched to the import. A
  // path not among this tool's presets selects nothing, so the current preset stays and is only
  // scrolled into view.
  if (dirty()) savePreset();
  ToolPresets::cacheInvalidatePresetsForTool(toolName());
  loadPresets();
  selectPresetByPath(path);
  selectCurrentRow(true, false);
}
