// The older gallery's commands on the selected slot and its card popups:
// open, new, delete, duplicate, rename, move to a folder, the sketch popup,
// the sort popup and the share command. Every popup clears `popup` on each
// way it closes; a popup the user dismisses deselects the item.
#include "canvas/SketchViewHost.h"
#include "documents/SketchSaveSlots.h"
#include "documents/Slot.h"
#include "documents/Util.h"
#include "gallery/IMSketchCell.h"
#include "gallery/IMSketchCollectionController.h"
#include "gallery/SkGalleryController.h"
#include "gallery/SkGalleryNotifications.h"
#include "panels/IMAlertController.h"
#include "panels/IMDeck.h"
#include "panels/IMDeckController.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIActivityViewController.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "util/image.h"

namespace {

std::shared_ptr<IMSketchCollectionController> asGallery(const std::shared_ptr<UIViewController>& c) {
  return std::static_pointer_cast<IMSketchCollectionController>(c);
}

// Builds the rows of the folder popup. A row's value is the folder's index in `folders`, or -1 for
// the parent row, which appears when a folder is open. With folders A, B, C and B open, the rows
// carry -1, 0 and 2.
NSAny folderChoices(const std::vector<std::shared_ptr<Slot>>& folders, const std::shared_ptr<Slot>& open) {
  NSAny list = NSAny::array();
  if (open)
    list.addObject(NSAny::dictionary({{"label", NSAny::string(NSLocalizedString("parent folder", ""))}, {"value", -1}}));
  auto icon = image_tinted_with_color(UIImage::imageNamed("gallery_folder"), IMStyle::color("$text-color"));
  for (size_t i = 0; i < folders.size(); ++i) {
    // The open folder is skipped without renumbering the rest, because moveToFolder() uses the
    // value as an index into this same vector.
    if (folders[i] == open) continue;
    const NSAny title = folders[i]->title();
    NSAny entry = NSAny::dictionary({{"label", NSAny::string(title.isString() ? title.stringValue() : "Untitled")},
                                     {"value", int64_t(i)}});
    if (icon) entry.setObject(NSAny::object(icon), "icon");
    list.addObject(entry);
  }
  return list;
}

}  // namespace

// Maps a command word to its method. The tile popup sends its words here through
// showPopupForCell(), and the slot commands then find their target through the current selection,
// so the tile has to be selected still. A word not in the list is posted as a notification for
// other parts of the app to handle.
void IMSketchCollectionController::runCommand(const std::string& command) {
  if (command == "edit") return editTapped();
  if (command == "rename") return renameSlot();
  if (command == "delete") return deleteTapped();
  if (command == "duplicate") return duplicateTapped();
  if (command == "move-to-folder") return moveToFolder();
  if (command == "share") return actionTapped(nullptr);
  if (command == "sketch-create") return addTapped();
  if (command == "usage") return showUsageStats();
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppRunCommandNotification, NSAny::string(command));
}

void IMSketchCollectionController::addTapped() {
  // The receiver gets an explicit null under "folder" when the root is showing, so the key is
  // present in both cases.
  NSAny open = folder_ ? NSAny::object(folder_) : NSAny::null();
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppNewSketchNotification,
                                                              NSAny::dictionary({{"folder", open}}));
}

// Opens the selected slot if it has non-empty prefs data. Otherwise the failure is reported to the
// analytics hook, if one is set, and the migration notification is posted.
void IMSketchCollectionController::editTapped() {
  if (auto open = popup()) {
    // An open popup is closed before the sketch loads, and `popup_` is cleared here because this
    // path does not go through the popup's own command handler.
    open->dismissWithCompletion(nullptr);
    popup_.reset();
  }
  auto slot = dataSource_ ? dataSource_->selectedItem() : nullptr;
  if (!slot) return;
  const NSData prefs = slot->loadPrefsData();
  if (prefs.isData() && prefs.length() > 0) {
    NSNotificationCenter::defaultCenter()->postNotificationName(IMAppLoadSaveSlotNotification, NSAny::object(slot));
    return;
  }
  bool isDirectory = false;
  // True when the slot has a directory named after its uuid; a plain file of that name does not
  // count. The user sees the error alert in that case alone, while the analytics event and the
  // migration notification go out either way.
  const bool exists = NSFileManager::defaultManager()->fileExistsAtPath(
                          Util::getPrivateDocsDir() + "/" + slot->uuid(), &isDirectory) &&
                      isDirectory;
  if (auto& analytics = SketchViewHost::analyticsEvent())
    analytics("loadError", NSAny::dictionary({{"exists", exists}}));
  if (exists)
    IMAlertController::alertWithTitle(NSLocalizedString("Error", ""),
                                      NSLocalizedString("There was an error loading this sketch. It does not appear "
                                                        "to have valid data.",
                                                        ""));
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppSaveMigrationNotification);
}

// Deletes the selected slot. An empty folder goes at once, without a question, since nothing
// inside it can be lost; a sketch or a folder with children needs a confirmation first.
void IMSketchCollectionController::deleteTapped() {
  auto slot = dataSource_->selectedItem();
  if (!slot) return;
  auto library = SketchSaveSlots::sharedSlots();
  const size_t children = slot->numberOfChildren();
  if (slot->folder() && children == 0) {
    library->deleteSlot(slot);
    library->saveChanges();
    return;
  }
  const bool isFolder = slot->folder();
  const std::string title = NSLocalizedString(isFolder ? "Delete this folder?" : "Delete this sketch?", "");
  const std::string message =
      isFolder ? NSLocalizedString("Are you sure you want to delete this folder? All " + std::to_string(children) +
                                       " sketches inside it will also be deleted and this cannot be undone.",
                                   "")
               : NSLocalizedString("Are you sure you want to delete this sketch?", "");
  std::weak_ptr<IMSketchCollectionController> weak = asGallery(self());
  IMAlertController::confirmWithTitle(title, message, NSLocalizedString("Delete", ""), NSLocalizedString("Cancel", ""),
                                      [weak, slot](bool confirmed) {
                                        auto s = weak.lock();
                                        // The selection is dropped for both answers, before the
                                        // slot can disappear from the library.
                                        if (s) s->deselectSelected();
                                        if (!confirmed) return;
                                        auto library = SketchSaveSlots::sharedSlots();
                                        library->deleteSlot(slot);
                                        library->saveChanges();
                                      });
}

void IMSketchCollectionController::duplicateTapped() {
  auto slot = dataSource_->selectedItem();
  if (!slot) return;
  auto library = SketchSaveSlots::sharedSlots();
  library->duplicateSlot(slot);
  library->saveChanges();
  deselectSelected();
  // The copy is saved first, then the grid is reloaded from the changed library.
  collectionView_->reloadData();
}

void IMSketchCollectionController::renameSlot() {
  auto slot = dataSource_->selectedItem();
  // Slot and cell are both read through the selection, so they must be fetched before
  // deselectSelected() clears it.
  auto cell = selectedCell();
  deselectSelected();
  if (!slot) return;
  const NSAny title = slot->title();
  // An untitled slot starts with an empty field, so the user need not erase the placeholder. A
  // slot titled "Harbour" starts with "Harbour".
  const std::string initial =
      title.isString() && title.stringValue() != "Untitled" ? title.stringValue() : std::string();
  std::weak_ptr<IMSketchCollectionController> weak = asGallery(self());
  std::weak_ptr<IMSketchCell> weakCell = cell;
  IMAlertController::promptForTextWithTitle(
      NSLocalizedString(slot->folder() ? "Rename Folder" : "Rename Sketch", ""), "", initial, self(),
      [weak, weakCell, slot](const std::string& text) {
        // The visible caption is updated at once if the cell still exists. Empty text shows the
        // localized placeholder, while renameTo() receives the empty string itself.
        if (auto c = weakCell.lock()) c->label()->setText(text.empty() ? NSLocalizedString("Untitled", "") : text);
        slot->renameTo(text);
        SketchSaveSlots::sharedSlots()->saveChanges();
        if (auto s = weak.lock()) s->collectionView()->reloadData();
      });
}

// Shared by the sketch and folder popups: builds a page from the layout, sizes it to its content,
// wires both ways of closing and shows it next to `from`. `action` may be empty.
void IMSketchCollectionController::presentPopup(const std::string& layout, NSAny scope,
                                                const std::shared_ptr<UIView>& from,
                                                std::function<void(const std::string&)> action) {
  auto page = IMDeckController::initWithLayout(layout, std::move(scope), 0);
  page->loadViewIfNeeded();
  // The digest runs before desiredSize() is read, so that the size is taken from a deck that has
  // already processed its scope.
  page->deck()->digest();
  page->setPreferredContentSize(page->deck()->desiredSize());
  std::weak_ptr<IMSketchCollectionController> weak = asGallery(self());
  page->handleCommandsWithBlock([weak, action](const std::string& word) {
    // `popup_` must be cleared before the action runs. "move-to-folder" opens a second popup from
    // inside the action and stores it in `popup_`; clearing afterwards would drop that new one.
    // The selection is kept here because the command still needs it.
    if (auto s = weak.lock()) s->popup_.reset();
    if (action) action(word);
  });
  page->setDismissed([weak] {
    if (auto s = weak.lock()) {
      s->popup_.reset();
      s->deselectSelected();
    }
  });
  // The page is recorded before it is presented, so popup() already reports it while presentation
  // is under way.
  popup_ = page;
  page->presentFromView(from);
}

// Opens the command popup for a tile. A null cell, a cell without an index path or a path that
// yields no slot ends the call quietly.
void IMSketchCollectionController::showPopupForCell(const std::shared_ptr<IMSketchCell>& cell) {
  auto ip = cell ? collectionView_->indexPathForCell(cell) : std::nullopt;
  auto slot = ip ? dataSource_->slotAtIndexPath(*ip) : nullptr;
  if (!slot) return;
  // The popup's commands act on the selected item, so the tile is selected first. Without this, a
  // press on one tile could rename or delete another.
  collectionView_->selectItemAtIndexPath(*ip, false, UICollectionViewScrollPositionNone);
  // The layout receives the slot's kind as flags: a sketch gets canMoveToFolder 1, a folder gets
  // 0.
  NSAny scope = NSAny::dictionary({{"folder", slot->folder()}, {"canMoveToFolder", slot->folder() ? 0 : 1}});
  std::weak_ptr<IMSketchCollectionController> weak = asGallery(self());
  presentPopup("PopupGallerySketch.json", scope, cell, [weak](const std::string& word) {
    if (auto s = weak.lock()) s->runCommand(word);
  });
}

void IMSketchCollectionController::moveToFolder() {
  auto slot = dataSource_->selectedItem();
  auto cell = selectedCell();
  // The cell is needed as the anchor of the popup, so a selected slot whose cell cannot be found
  // is not moved.
  if (!slot || !cell) return;
  auto folders = SketchSaveSlots::sharedSlots()->folders();
  // "selected" starts at -2, which no row carries (rows use -1 or an index from 0), so picking any
  // row changes the value. A new folder is offered at the root alone.
  NSAny scope = NSAny::dictionary({{"canCreateFolder", folder_ ? 0 : 1},
                                   {"folders", folderChoices(folders, folder_)},
                                   {"selected", -2}});
  std::weak_ptr<IMSketchCollectionController> weak = asGallery(self());
  presentPopup("PopupGalleryFolders.json", scope, cell, [weak, slot](const std::string& word) {
    auto s = weak.lock();
    // The word is checked here because this popup's commands do not go through runCommand(). The
    // prompt needs a live gallery to present from; the move itself needs just the captured slot.
    if (word != "new-folder" || !s) return;
    IMAlertController::promptForTextWithTitle(NSLocalizedString("New Folder", ""), "", "", s,
                                              [slot](const std::string& name) {
                                                // An empty name cancels: no folder is created and
                                                // the slot stays where it is.
                                                if (name.empty()) return;
                                                auto library = SketchSaveSlots::sharedSlots();
                                                library->moveSlot(slot, library->newFolderNamed(name));
                                                library->saveChanges();
                                              });
  });
  auto page = popup();
  if (!page) return;
  std::weak_ptr<IMDeckController> weakPage = page;
  // `folders` is captured by value so that the chosen index refers to the list the rows were built
  // from, even if the library changes while the popup is open. The page is captured weakly because
  // its own deck holds this block.
  page->deck()->setChangeBlock([weak, weakPage, slot, folders](const std::string& key) {
    auto p = weakPage.lock();
    if (key != "selected" || !p) return;
    // The choice is read before dismissal, as the page may be gone when the completion runs.
    const int64_t chosen = p->deck()->scope()["selected"].integerValue();
    p->dismissWithCompletion([weak, slot, folders, chosen] {
      auto s = weak.lock();
      if (s) {
        s->popup_.reset();
        s->deselectSelected();
      }
      auto library = SketchSaveSlots::sharedSlots();
      // A negative choice is the parent row and leads to the root. With three folders, 0 to 2 pick
      // one of them, and a larger index moves nothing.
      if (chosen < 0)
        library->moveSlot(slot, library->rootSlot());
      else if (size_t(chosen) < folders.size())
        library->moveSlot(slot, folders[size_t(chosen)]);
      library->saveChanges();
    });
  });
}

void IMSketchCollectionController::sortTapped(const std::shared_ptr<UIBarButtonItem>& sender) {
  auto page = IMDeckController::initWithLayout("PopupGallerySort.json", NSAny::dictionary({}), 0);
  page->loadViewIfNeeded();
  page->setPreferredContentSize(page->deck()->desiredSize());
  page->handleCommandsWithBlock([](const std::string& word) {
    // Words without the prefix are ignored. The prefix has five characters, so "sort-title" is
    // posted as "title"; the observer added in make() passes it to onSortChanged().
    if (word.rfind("sort-", 0) != 0) return;
    NSNotificationCenter::defaultCenter()->postNotificationName(IMGallerySortChangedNotification,
                                                                NSAny::string(word.substr(5)));
  });
  page->presentFromBarButton(sender, self());
}

void IMSketchCollectionController::onSortChanged(const NSAny& object) {
  const std::string word = object.isString() ? object.stringValue() : std::string();
  static const std::pair<const char*, int> sorts[] = {{"created", 0}, {"manual", 1}, {"recent", 2}, {"title", 4}};
  // An unknown word, or an object that is not a string, matches no entry and leaves `sort_` as it
  // was. These numbers must agree with those Slot uses, since `sort_` is handed to sortName() and
  // childrenWithSort().
  for (const auto& [name, number] : sorts)
    if (word == name) sort_ = number;
  NSUserDefaults::standardUserDefaults()->setObject(NSAny::string(Slot::sortName(sort_)), kSortKey);
  // A change can arrive before the view is loaded. The new order is stored by then, and
  // viewDidLoad() builds the first contents from `sort_`.
  if (!collectionView_ || !dataSource_) return;
  // Dragging tiles makes sense in the manual order, number 1, since another order would decide the
  // positions itself.
  collectionView_->setInstallsStandardGestureForInteractiveMovement(sort_ == 1);
  showFolderContents();
}

void IMSketchCollectionController::settingsTapped(const std::shared_ptr<UIBarButtonItem>& sender) {
  // The presenter is a replaceable hook; while none is set, the tap does nothing.
  if (auto& present = SkGalleryController::settingsPresenter()) present(sender);
}

void IMSketchCollectionController::actionTapped(const std::shared_ptr<UIBarButtonItem>& sender) {
  const bool pad = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad;
  // On a pad a second tap closes the open sheet. The presenting controller is checked too, because
  // a sheet closed in another way leaves `activityPopover_` set, and the next tap should then open
  // a new one.
  if (pad && activityPopover_ && activityPopover_->presentingViewController()) {
    activityPopover_->dismissViewControllerAnimated(true);
    activityPopover_.reset();
    return;
  }
  auto sheet = UIActivityViewController::make({UIActivityItem(NSAny::data(NSBytes{}))});
  if (pad) {
    sheet->setModalPresentationStyle(UIModalPresentationPopover);
    auto popover = sheet->popoverPresentationController();
    // A popover on a pad needs an anchor. The "share" command has no bar button and passes null,
    // so the gallery's view serves instead.
    if (sender) popover->setBarButtonItem(sender);
    else popover->setSourceView(view());
    activityPopover_ = sheet;
  }
  presentViewController(sheet, true);
}
