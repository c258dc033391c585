// The layers panel's commands: the eight command words, the edit menu and
// its actions, the three reorder steps, the cells' eye and info taps and
// the templates browser's answers. Each acts on the canvas's active layer
// through its undoable operations, then brings the list back in step.
#include <cassert>

#include "canvas/SketchView.h"
#include "colorlayers/ColorPanelViewController.h"
#include "colorlayers/IMLayerController.h"
#include "documents/stats/SketchStats.h"
#include "platform/base/im_assert.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIMenuController.h"
#include "platform/uikit/UIPasteboard.h"
#include "raster/IMLayer.h"

namespace {
// What the statistics record for a placed background template.
constexpr int kStatTemplateUsed = 9;
constexpr int kStatTemplateId = 25;
}  // namespace

// The unnamed layer argument is not read: each command works on the canvas's active layer, so a
// caller must activate the layer it means first. Nothing happens without a canvas or a loaded
// table, and an unknown word matches no branch. The selected row is noted before any branch runs,
// because merges change the layer count that rows are figured from.
void IMLayerController::runCommand(const std::string& command, const std::shared_ptr<IMLayer>&) {
  auto s = sketch();
  if (!s || !tableView_) return;
  const long previous = selectedRow();
  if (command == "clear") {
    s->clearLayer(s->activeLayer());
    reloadSelectedRowThumbnail();
    // Reloading a table row drops its highlight, so the row noted above is selected again; -1
    // means there was none to restore.
    if (previous >= 0) tableView_->selectRowAtIndexPath({0, previous}, false, UITableViewScrollPositionNone);
  } else if (command == "duplicate") {
    // At the maximum the command ends before any row is inserted, the same limit that greys out
    // the menu's "duplicate:".
    if (s->layerCount() >= s->maximumLayerCount()) return;
    insertActiveRow([s] { s->duplicateLayer(s->activeLayer()); });
  } else if (command == "color-fill") {
    auto panel = ColorPanelViewController::make();
    panel->setColor(s->brushColor());
    panel->setShowEyeDropper(false);
    panel->setTitle(NSLocalizedString("Color Wheel", ""));
    panel->setPreferredContentSize(preferredContentSize());
    // The block holds the controller weakly, so an open colour panel does not keep the layers
    // panel alive. Canvas and active layer are looked up on every colour change, so the fill goes
    // to whichever layer is active at that moment.
    std::weak_ptr<IMLayerController> weak = self();
    panel->setColorChangeBlock([weak](std::shared_ptr<UIColor> color) {
      auto c = weak.lock();
      if (auto sk = c ? c->sketch() : nullptr) sk->fillLayer(sk->activeLayer(), color);
    });
    if (auto nav = navigationController()) nav->pushViewController(panel, true);
  } else if (command == "filter") {
    NSNotificationCenter::defaultCenter()->postNotificationName(IMLayerFilterNotification);
  } else if (command == "load-image") {
    auto table = BackgroundImageTable::make();
    table->setTitle(NSLocalizedString("Load image", ""));
    table->setDelegate(self());
    table->setPreferredContentSize(preferredContentSize());
    if (auto nav = navigationController()) nav->pushViewController(table, true);
  } else if (command == "copy-down") {
    // The command may come from a layer's info page pushed on top of the list; that page is popped
    // before the rows under it are rebuilt.
    popToSelf();
    // Layer 0 is the bottom one and has nothing beneath it to receive a copy, so there the command
    // merges the visible layers instead, matching the menu's "Merge Visible".
    if (s->activeLayer() != 0) s->copyLayerDown(s->activeLayer());
    else s->mergeLayersVisibleOnly(true);
    updateObjectArray();
    tableView_->reloadData();
    // Rows run from the top layer down, so the layer beneath is one row further: with four layers,
    // row 1 is layer 2 and row 2 is layer 1. In the other case the old row is capped at the last
    // row still present.
    long row = s->activeLayer() != 0 ? previous + 1 : std::min(previous, long(s->layerCount()) - 1);
    selectRow(row);
  } else if (command == "merge-down") {
    popToSelf();
    if (s->activeLayer() != 0) {
      s->mergeLayerDown(s->activeLayer());
      updateObjectArray();
    } else {
      // On the bottom layer this is the menu's "Merge All"; the false flag is what sets it apart
      // from the visible-only merge of "copy-down".
      s->mergeLayersVisibleOnly(false);
      updateObjectArray();
    }
    tableView_->reloadData();
    // With three layers, merging row 1 (layer 1) down leaves two, and row 1 is then layer 0, the
    // merged result. The cap matters when the bottom row was selected: row 2 becomes row 0 if a
    // single layer is left.
    selectRow(std::min(previous, long(s->layerCount()) - 1));
  } else if (command == "transform") {
    NSNotificationCenter::defaultCenter()->postNotificationName(IMAppTransformNotification);
  }
}

// Does nothing when the list is already on top or has no navigation controller, so commands can
// call it wherever they were issued.
void IMLayerController::popToSelf() {
  auto nav = navigationController();
  if (nav && nav->topViewController().get() != this) nav->popToViewController(self(), true);
}

// The page's layer is passed along but not used by runCommand; the command fits the page because
// layerCellInfoTapped activates that layer before pushing it.
void IMLayerController::layerInfo(IMLayerInfoController& page, const std::string& command) {
  runCommand(command, page.sketchLayer());
}

void IMLayerController::layerCellEyeTapped(const std::shared_ptr<IMLayerCell>& cell) {
  auto s = sketch();
  auto ip = tableView_ ? tableView_->indexPathForCell(cell) : std::nullopt;
  if (!s || !ip) return;
  // Row 0 is the top layer, so the index is counted back from the end: with five layers, row 1 is
  // layer 3. The tapped layer need not be the active one, and the selection stays as it was.
  uint32_t index = s->layerCount() - 1 - uint32_t(ip->row);
  s->setVisible(!s->getVisibleForLayer(index), index, true);
}

void IMLayerController::layerCellInfoTapped(const std::shared_ptr<IMLayerCell>& cell) {
  auto s = sketch();
  auto layer = cell->sketchLayer();
  if (!s || !layer) return;
  // The page's commands and its opacity and blend edits go to the active layer, so the tapped
  // layer's row is selected before the page opens. With five layers, tempIndex 3 gives row 1.
  if (uint32_t(layer->tempIndex()) != s->activeLayer())
    selectRow(long(s->layerCount()) - 1 - layer->tempIndex());
  auto page = IMLayerInfoController::make();
  page->setSketch(s);
  page->setSketchLayer(layer);
  page->setDelegate(self());
  page->setPreferredContentSize(preferredContentSize());
  if (auto nav = navigationController()) nav->pushViewController(page, true);
}

// --- Edit menu ---

void IMLayerController::longPressAtIndexPath(UITableView&, NSIndexPath ip) {
  auto s = sketch();
  // The menu opens only on the active layer's row, since its actions act on the active layer
  // whichever row was pressed.
  if (!s || long(s->layerCount()) - 1 - ip.row != long(s->activeLayer())) return;
  tableView_->layoutIfNeeded();  // a reload leaves the rows to the next layout
  auto cell = tableView_->cellForRowAtIndexPath(ip);
  if (!cell) return;
  becomeFirstResponder();
  ensureSelected(cell);
  // Only the titles change for the bottom layer. The action names stay the same, and runCommand
  // picks the merging variant by the same test for layer 0.
  const bool bottom = s->activeLayer() == 0;
  auto item = [](const char* title, const char* action) {
    return std::make_shared<UIMenuItem>(NSLocalizedString(title, ""), action);
  };
  auto menu = UIMenuController::sharedMenuController();
  menu->setMenuItems({item(bottom ? "Merge All" : "Merge Down", "mergeDown:"),
                      item(bottom ? "Merge Visible" : "Copy Down", "copyDown:"), item("Clear", "clear:"),
                      item("Duplicate", "duplicate:")});
  menu->showMenuFromView(cell, cell->bounds());
}

// Paste needs an image on the pasteboard, clear a selected layer that is not empty, and duplicate
// room below the maximum. Copy, cut, delete and the two merge actions are offered regardless of
// state, so their methods do their own checks.
bool IMLayerController::canPerformAction(const std::string& action, const std::shared_ptr<UIResponder>&) const {
  auto s = sketch();
  if (action == "paste:") return UIPasteboard::generalPasteboard()->hasImages();
  if (action == "copy:" || action == "cut:" || action == "delete:") return true;
  if (action == "copyDown:" || action == "mergeDown:") return true;
  if (action == "clear:") {
    auto layer = selectedLayer();
    return layer && !layer->isEmpty();
  }
  if (action == "duplicate:") return s && s->layerCount() < s->maximumLayerCount();
  return false;
}

// Looks the action up by name and calls the matching method. True means the name was recognised,
// not that anything changed: "copy:" without a canvas still returns true. Other names go to the
// base class.
bool IMLayerController::performAction(const std::string& action, const std::shared_ptr<UIResponder>& sender) {
  static const std::pair<const char*, void (IMLayerController::*)()> kActions[] = {
      {"copy:", &IMLayerController::copy},        {"cut:", &IMLayerController::cut},
      {"paste:", &IMLayerController::paste},      {"delete:", &IMLayerController::deleteSelected},
      {"clear:", &IMLayerController::clear},      {"copyDown:", &IMLayerController::copyDown},
      {"duplicate:", &IMLayerController::duplicate}, {"mergeDown:", &IMLayerController::mergeDown},
  };
  for (const auto& [name, method] : kActions)
    if (action == name) {
      (this->*method)();
      return true;
    }
  return UIViewController::performAction(action, sender);
}

void IMLayerController::hideMenu() { UIMenuController::sharedMenuController()->hideMenu(); }

void IMLayerController::clear() { runCommand("clear", selectedLayer()); }
void IMLayerController::copyDown() { runCommand("copy-down", selectedLayer()); }
void IMLayerController::duplicate() { runCommand("duplicate", selectedLayer()); }
void IMLayerController::mergeDown() { runCommand("merge-down", selectedLayer()); }

void IMLayerController::copy() {
  auto s = sketch();
  if (!s) return;
  hideMenu();
  s->pasteboardCopy();
  if (long row = selectedRow(); row >= 0) selectRow(row, true);
}

void IMLayerController::cut() {
  auto s = sketch();
  if (!s) return;
  hideMenu();
  // The row is read before the cut, because reloading its thumbnail drops the highlight that is
  // put back at the end.
  const long row = selectedRow();
  s->pasteboardCut();
  reloadSelectedRowThumbnail();
  if (row >= 0) tableView_->selectRowAtIndexPath({0, row}, false, UITableViewScrollPositionNone);
}

void IMLayerController::paste() {
  auto s = sketch();
  if (!s) return;
  hideMenu();
  s->pasteboardPaste();
}

void IMLayerController::deleteSelected() {
  auto s = sketch();
  const long row = selectedRow();
  if (!s || row < 0) return;
  hideMenu();
  // A canvas keeps at least one layer, so deleting the last one only clears its contents and the
  // single row stays.
  if (s->layerCount() == 1) {
    s->clearLayer(s->activeLayer());
    updateObjectArray();
    reloadSelectedRowThumbnail();
    return;
  }
  // The index is worked out from the selected row while the count is still the old one: with four
  // layers, row 1 deletes layer 2.
  s->deleteLayer(s->layerCount() - 1 - uint32_t(row));
  // The array has to lose its entry before the table deletes the row, since a table view checks
  // its new row count against its data source.
  updateObjectArray();
  tableView_->deleteRowsAtIndexPaths({{0, row}}, UITableViewRowAnimationAutomatic);
  // Deleting can change which layer is active, so the selection follows the canvas's active row,
  // not the deleted one.
  selectRow(activeRow(), true);
  updateLayerDecks();
}

// --- Reordering ---

NSAny IMLayerController::saveObjectAndInsertBlankRowAtIndexPath(UITableView&, NSIndexPath ip) {
  // First reorder step: the layer at the row is handed to the table and a placeholder takes its
  // slot. The array keeps its length, so row numbers stay valid during the drag.
  IM_ASSERT(ip.row >= 0 && ip.row < long(objects_.size()));
  NSAny object = objects_[size_t(ip.row)];
  IM_ASSERT(object.objectAs<IMLayer>() != nullptr);
  objects_[size_t(ip.row)] = NSAny(std::string(kPlaceholder));
  return object;
}

// Middle step, repeated as the row is dragged; it shuffles only the array and leaves the canvas
// alone. The target counts as the position after removal: moving row 0 to row 2 in A B C D gives B
// C A D. A row outside the array is ignored.
void IMLayerController::moveRowAtIndexPathToIndexPath(UITableView&, NSIndexPath from, NSIndexPath to) {
  if (from.row < 0 || from.row >= long(objects_.size()) || to.row < 0 || to.row >= long(objects_.size())) return;
  NSAny moving = objects_[size_t(from.row)];
  objects_.erase(objects_.begin() + from.row);
  objects_.insert(objects_.begin() + to.row, moving);
}

// Last step: the layer replaces the placeholder and the canvas gets one move for the whole drag,
// however many rows were crossed.
void IMLayerController::finishReorderingWithObject(UITableView&, const NSAny& object, NSIndexPath ip) {
  auto layer = object.objectAs<IMLayer>();
  IM_ASSERT(layer != nullptr);
  auto s = sketch();
  if (!s || !layer || ip.row < 0 || ip.row >= long(objects_.size())) return;
  objects_[size_t(ip.row)] = object;
  const uint32_t target = s->layerCount() - 1 - uint32_t(ip.row);
  // tempIndex still holds the index from before the drag, because the canvas has not moved yet.
  // With four layers, layer 3 dropped at row 2 has target 1 and moves from 3 to 1; dropped where
  // it began, it causes no canvas step.
  if (target != uint32_t(layer->tempIndex())) {
    s->moveLayerFrom(uint32_t(layer->tempIndex()), target, true);
    updateObjectArray();
  }
  tableView_->reloadData();
  // The dropped layer is activated first, as activeRow below is taken from the canvas.
  s->setActiveLayer(target);
  selectRow(activeRow());
}

// --- Templates browser ---

void IMLayerController::backgroundImageSelectPhoto() {
  // The browser is popped without animation so that it is already off the stack when the
  // notification's observers run, which happens inside the post.
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
  NSNotificationCenter::defaultCenter()->postNotificationName(IMLayerLoadImageNotification);
}

void IMLayerController::backgroundImageSelected(const std::shared_ptr<UIImage>& image, uint64_t templateId, bool tiled,
                                                const NSAny& uuid) {
  auto s = sketch();
  // The block may run long after this call, so it holds the statistics weakly and records nothing
  // if they are gone.
  std::weak_ptr<SketchStats> stats = s ? s->getSketchStats() : nullptr;
  std::string id = uuid.isString() ? uuid.stringValue() : "";
  // Use of the template is counted when the block runs, not when the image is picked. A template
  // id of 0 and an empty or non-string uuid are left out of the record.
  auto done = std::make_shared<SketchViewBlock>([stats, templateId, id] {
    auto st = stats.lock();
    if (!st) return;
    st->performAction(kStatTemplateUsed);
    if (templateId != 0) st->setValue(uint32_t(templateId), kStatTemplateId);
    if (!id.empty()) st->addContentUuid(id);
  });
  // The "transform" command posts this same notification without a payload; here the dictionary
  // carries the image, its start position, the tiling flag and the completion block.
  NSNotificationCenter::defaultCenter()->postNotificationName(
      IMAppTransformNotification,
      NSAny::dictionary({{"title", NSLocalizedString("Place image", "")},
                         {"image", NSAny::object(image)},
                         {"x", 0},
                         {"y", 0},
                         {"tiled", NSAny::boolean(tiled)},
                         {"done_cb", NSAny::object(done)}}));
  if (tableView_) tableView_->reloadData();
  popToSelf();
}
