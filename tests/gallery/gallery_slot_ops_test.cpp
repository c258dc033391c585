// The gallery's slot commands over a real library, answered from test code:
// the questions a deletion asks, what Cancel leaves, rename and new-folder
// prompts with their empty answers, and the preview sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "documents/PreviewViewController.h"
#include "gallery/SkGalleryController.h"
#include "panels/IMAlertController.h"
#include "platform/base/im_log.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_property_list.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIMenu.h"
#include "platform/uikit/UIMenuController.h"
#include "gallery/SkSlotItemProvider.h"
#include "panels/IMDeck.h"
#include "platform/uikit/UIDragSession.h"
#include "panels/IMDeckController.h"
#include "documents/Util.h"
#include "tests/gallery/gallery_fixture.h"

namespace {

// Calls a gallery command, answers the question it raises as a user would, and then checks what
// the library has kept. alert() waits for the question to come up, an action is tapped by its
// title, and another wait lets the command finish. storedTitles() reopens the shared library
// before reading it, so a check covers what was saved and not just what was in memory. Slots
// obtained before that call belong to the old library; tests carry the uuid across and look the
// record up again. Later tests use the same gallery for menus, the move popover, drops, popover
// style and fetch errors.
class GallerySlotOpsTest : public GalleryLibraryTest {
 protected:
  // The gallery is on screen before any record exists, so what a test adds reaches a live grid.
  // Tests that need a tile at a known place set the sort and lay the grid out first.
  void SetUp() override {
    GalleryLibraryTest::SetUp();
    gallery_ = SkGalleryController::make();
    showInTabs(gallery_);
  }
  // Queued work is run while the gallery and its library are still there; then this reference is
  // dropped, and last the base class resets the library.
  void TearDown() override {
    im_run_loop_drain();
    gallery_.reset();
    GalleryLibraryTest::TearDown();
  }
  // Waits out the presentation first. The result is null when the topmost controller is not an
  // alert, which is how a test sees that no question was asked. A second call finds the same alert
  // as long as it has not been answered.
  std::shared_ptr<UIAlertController> alert() {
    wait(1);
    return std::dynamic_pointer_cast<UIAlertController>(IMAlertController::topMostController());
  }
  // Sketches are named after the folder: folderOf("F", 2) makes F with F0 and F1 inside. With 0
  // the folder stays empty.
  static std::shared_ptr<Slot> folderOf(const std::string& title, int sketches) {
    auto folder = SketchSaveSlots::sharedSlots()->newFolderNamed(title);
    for (int i = 0; i < sketches; ++i) sketch(title + std::to_string(i), folder);
    return folder;
  }
  // Every record's title, folders and sketches alike, read after a restart
  // of the library (the gallery then fetches from the new one).
  std::vector<std::string> storedTitles() {
    SketchSaveSlots::resetSharedSlots();
    // Applying the current sort again changes no order; it makes the gallery fetch from the
    // library that the next lines open.
    gallery_->applySort(gallery_->sortOrder());
    std::vector<std::string> titles;
    // A std::function because the walk has to call itself by name. The root is not listed, so an
    // empty library gives an empty vector.
    std::function<void(const std::shared_ptr<Slot>&)> walk = [&](const std::shared_ptr<Slot>& s) {
      for (const auto& c : s->children()) {
        titles.push_back(c->title().stringValue());
        walk(c);
      }
    };
    walk(SketchSaveSlots::sharedSlots()->rootSlot());
    // Sorted so that expected lists do not depend on the order in which children are stored.
    std::sort(titles.begin(), titles.end());
    return titles;
  }
  // Returns void because the ASSERT macros leave the function with a plain return. A failed one
  // ends this helper, not the test that called it.
  void answerPrompt(const std::string& text, const std::string& button = "OK") {
    auto prompt = alert();
    ASSERT_TRUE(prompt);
    ASSERT_EQ(prompt->textFields().size(), 1u);
    prompt->textFields()[0]->setText(text);
    ASSERT_TRUE(prompt->tapActionWithTitle(button));
    wait(1);
  }

  // The test's own reference, needed to call commands directly; TearDown lets go of it before the
  // library is reset.
  std::shared_ptr<SkGalleryController> gallery_;
};

TEST_F(GallerySlotOpsTest, DeleteAsksByWhatIsChosen) {
  struct Case {
    int folderSketches;  // -1: no folder chosen
    int looseSketches;
    std::string title, messagePart;
  };
  // An empty folder goes without a question. Otherwise the count covers sketches and not the
  // folder holding them: two inside plus three loose ones are announced as 5.
  const std::vector<Case> cases{
      {0, 0, "", ""},
      {3, 0, "Delete this folder?", "All 3 sketches inside it will also be deleted"},
      {-1, 1, "Delete this sketch?", "Are you sure you want to delete this sketch?"},
      {2, 3, "Delete sketches?", "delete all 5 selected sketches? This cannot be undone."},
      {0, 2, "Delete sketches?", "delete all 2 selected sketches?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title + " " + std::to_string(c.folderSketches));
    std::vector<std::shared_ptr<Slot>> chosen;
    if (c.folderSketches >= 0) chosen.push_back(folderOf("F", c.folderSketches));
    for (int i = 0; i < c.looseSketches; ++i) chosen.push_back(sketch("S" + std::to_string(i)));
    gallery_->deleteSlots(chosen);
    auto question = alert();
    if (c.title.empty()) {
      EXPECT_FALSE(question);
    } else {
      ASSERT_TRUE(question);
      EXPECT_EQ(question->title(), c.title);
      EXPECT_NE(question->message().find(c.messagePart), std::string::npos) << question->message();
      ASSERT_TRUE(question->tapActionWithTitle("Delete"));
    }
    wait(1);
    // Also prepares the next case, which needs an empty library to make F and S0 in again.
    EXPECT_TRUE(storedTitles().empty());
  }
}

TEST_F(GallerySlotOpsTest, ConfirmedDeleteRemovesFoldersOnDiskCancelKeepsAllAndDeselects) {
  auto folder = folderOf("F", 2);
  auto loose = sketch("Loose");
  // Paths are noted up front, because the slots cannot be asked for them once they are deleted.
  std::vector<std::string> paths{loose->path()};
  for (const auto& c : folder->children()) paths.push_back(c->path());
  // Brings the new records into the grid, so that item 1 is a real tile that can be selected
  // before the question comes up.
  gallery_->fetchSlots();
  gallery_->collectionView()->reloadData();
  gallery_->collectionView()->layoutIfNeeded();
  auto grid = gallery_->collectionView();
  grid->selectItemAtIndexPath(NSIndexPath::indexPathForItem(1, 0), false, UICollectionViewScrollPositionNone);

  gallery_->deleteSlots({folder, loose});
  ASSERT_TRUE(alert());
  ASSERT_TRUE(alert()->tapActionWithTitle("Cancel"));
  wait(1);
  EXPECT_TRUE(grid->indexPathsForSelectedItems().empty());
  // This restarts the library, so `folder` and `loose` are stale from here on and the second
  // deletion collects its slots anew.
  EXPECT_EQ(storedTitles(), (std::vector<std::string>{"F", "F0", "F1", "Loose"}));
  for (const auto& p : paths) EXPECT_TRUE(std::filesystem::exists(p)) << p;

  auto slots = SketchSaveSlots::sharedSlots();
  std::vector<std::shared_ptr<Slot>> again;
  // Copied into a vector of its own, because deleting changes the list of children being read.
  for (const auto& c : slots->rootSlot()->children()) again.push_back(c);
  gallery_->deleteSlots(again);
  ASSERT_TRUE(alert() && alert()->tapActionWithTitle("Delete"));
  wait(1);
  EXPECT_TRUE(storedTitles().empty());
  // The paths include the two sketches inside F: deleting a folder takes their directories from
  // the disk too, not just the records.
  for (const auto& p : paths) EXPECT_FALSE(std::filesystem::exists(p)) << p;
}

TEST_F(GallerySlotOpsTest, RenamePromptsAndStoresTheAnswerUnchanged) {
  struct Case {
    // `field` is the text the prompt opens with. Untitled is not offered back for editing, while a
    // name someone gave is.
    std::string before, field, answer, after;
    bool folder;
  };
  const std::vector<Case> cases{
      {"Untitled", "", "Harbour", "Harbour", false},
      {"Boats", "Boats", "", "", false},
      {"Trips", "Trips", "Trips 2024", "Trips 2024", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    auto slot = c.folder ? folderOf(c.before, 0) : sketch(c.before);
    // The fixture's settings file holds just a word, not a dictionary. A rename also rewrites
    // Title inside that file, so a real property list has to be there first.
    if (!c.folder)
      ns_data_write_to_file(NSPropertyListSerialization::dataWithPropertyList(
                                NSAny::dictionary({{"Title", NSAny::string(c.before)}, {"Width", 64}}),
                                NSPropertyListBinaryFormat_v1_0),
                            slot->path() + "/settings.plist", true);
    // Kept because the check restarts the library, after which the record can be found by its uuid
    // but not through `slot`.
    const auto uuid = slot->uuid();
    gallery_->handleRename(slot);
    auto prompt = alert();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->title(), c.folder ? "Rename Folder" : "Rename Sketch");
    ASSERT_EQ(prompt->textFields().size(), 1u);
    EXPECT_EQ(prompt->textFields()[0]->text(), c.field);
    answerPrompt(c.answer);
    EXPECT_EQ(storedTitles(), std::vector<std::string>{c.after});
    auto stored = SketchSaveSlots::sharedSlots()->slotWithId(uuid);
    ASSERT_TRUE(stored);
    // A sketch keeps its title twice, in the library record and in its settings file, and the two
    // must agree. A folder has just the record.
    if (!c.folder) {
      auto plist = NSPropertyListSerialization::propertyListWithData(ns_data_with_contents_of_file(stored->path() + "/settings.plist"));
      EXPECT_EQ(plist.objectForKey("Title").stringValue(), c.after);
    }
    // Leaves the library empty, since the next case expects its own title to be the single one
    // stored.
    SketchSaveSlots::sharedSlots()->deleteSlot(stored);
  }
}

TEST_F(GallerySlotOpsTest, RenameCancelledAndEmptyNewFolderChangeNothing) {
  auto slot = sketch("Keep");
  gallery_->handleRename(slot);
  // Text is typed before Cancel is tapped, so the check shows that it is thrown away and not
  // merely that nothing was entered.
  answerPrompt("Other", "Cancel");
  gallery_->promptNewFolder();
  // Confirmed with no name, which makes no folder.
  answerPrompt("");
  gallery_->promptNewFolder();
  answerPrompt("Made", "Cancel");
  EXPECT_EQ(storedTitles(), std::vector<std::string>{"Keep"});

  // Goes through the button's handler this time and ends in the same prompt.
  gallery_->handleNewFolderTapped();
  answerPrompt("Trips");
  EXPECT_EQ(storedTitles(), (std::vector<std::string>{"Keep", "Trips"}));
  // Titles alone do not tell kinds apart; this shows that Trips was stored as a folder.
  ASSERT_EQ(SketchSaveSlots::sharedSlots()->folders().size(), 1u);
}

TEST_F(GallerySlotOpsTest, PreviewIsAFormSheetClosedByDone) {
  auto slot = sketch("Boats");
  gallery_->previewSlot(slot);
  wait(1);
  auto nav = gallery_->preview();
  // Holding the navigation controller keeps it alive after the dismissal, so it can still be asked
  // below who presents it.
  ASSERT_TRUE(nav);
  EXPECT_EQ(nav->modalPresentationStyle(), UIModalPresentationFormSheet);
  EXPECT_TRUE(nav->presentingViewController());
  auto preview = std::dynamic_pointer_cast<PreviewViewController>(nav->topViewController());
  ASSERT_TRUE(preview);
  auto done = preview->navigationItem().rightBarButtonItem();
  ASSERT_TRUE(done);
  // Runs the bar button's action as a tap would. The wait after it lets the sheet go, and then
  // nothing presents the controller.
  done->performAction();
  wait(1);
  EXPECT_FALSE(nav->presentingViewController());
}

// The titles of the context menu of an item, a destructive one marked "!".
std::vector<std::string> menuTitles(SkGalleryController& gallery, long item) {
  auto config = gallery.contextMenuConfigurationForItemAtIndexPath(*gallery.collectionView(),
                                                                   NSIndexPath::indexPathForItem(item, 0), CGPointZero);
  // No configuration means no menu for that item, which is what a position past the last tile
  // gives.
  if (!config) return {"(none)"};
  std::vector<std::string> titles;
  auto menu = config->makeMenu();
  for (const auto& e : menu->children()) {
    auto action = std::dynamic_pointer_cast<UIAction>(e);
    // The cast is null for an entry that is not an action, and such an entry gets no mark.
    titles.push_back(e->title() + (action && action->isDestructive() ? "!" : ""));
  }
  return titles;
}

TEST_F(GallerySlotOpsTest, ContextMenusFitTheTile) {
  auto folder = folderOf("F", 1);
  sketch("S");
  // In title order the folder F takes item 1 and the sketch S item 2, the places used below.
  gallery_->applySort(Slot::kSortTitle);
  gallery_->collectionView()->layoutIfNeeded();
  ASSERT_EQ(gallery_->slotAt(NSIndexPath::indexPathForItem(1, 0)), folder);
  EXPECT_EQ(menuTitles(*gallery_, 1), (std::vector<std::string>{"Delete!", "Rename"}));
  EXPECT_EQ(menuTitles(*gallery_, 2),
            (std::vector<std::string>{"Duplicate", "Delete!", "Move", "Preview", "Rename", "Share"}));
  EXPECT_EQ(menuTitles(*gallery_, 0), std::vector<std::string>{"New Sketch"});
  // Made while the gallery is on screen: the next menu of the reserved tile offers the auto-save
  // at once, so its presence is looked up when the menu is asked for, not when the gallery loads.
  std::filesystem::create_directories(Util::getAutosaveDir() + "autosave");
  EXPECT_EQ(menuTitles(*gallery_, 0), (std::vector<std::string>{"New Sketch", "Load last auto-save"}));
  EXPECT_EQ(menuTitles(*gallery_, 3), std::vector<std::string>{"(none)"});

  auto& items = UIMenuController::sharedMenuController()->menuItems();
  std::vector<std::string> actions;
  for (const auto& i : items) actions.push_back(i->action());
  // The shared controller lists the custom commands. delete: is missing because it is one of the
  // standard edit actions, not a custom item.
  EXPECT_EQ(actions, (std::vector<std::string>{"handleNew:", "handleDuplicate:", "handlePreview:", "handleRename:",
                                               "handleMove:", "handleShare:"}));
}

// Reads the move popover through the values its page is built from and answers it by writing
// `selected` or sending an action, without touching the page's views.
class GalleryMoveTest : public GallerySlotOpsTest {
 protected:
  // Opens the folder popover of `slot` in `gallery`.
  static std::shared_ptr<IMDeckController> popover(SkGalleryController& gallery, const std::shared_ptr<Slot>& slot) {
    // The result is null when the gallery opened nothing, which the last check for an off-screen
    // tile relies on.
    gallery.promptMove(slot);
    return gallery.movePopover();
  }
  static std::vector<std::string> labels(const std::shared_ptr<IMDeckController>& page) {
    std::vector<std::string> out;
    auto folders = page->deck()->scope()["folders"];
    for (size_t i = 0; i < folders.count(); ++i) out.push_back(folders.objectAtIndex(i)["label"].stringValue());
    return out;
  }
  std::shared_ptr<Slot> parentAfterRestart(const std::string& uuid) {
    // Called for its restart alone; the titles are not used.
    storedTitles();
    auto parent = SketchSaveSlots::sharedSlots()->slotWithId(uuid)->parent();
    // The root slot is the one without a parent. A sketch lying directly in the root therefore
    // gives null, and one in a folder gives that folder.
    return parent && parent->parent() ? parent : nullptr;
  }
};

TEST_F(GalleryMoveTest, PopoverListsFoldersByWhereItOpens) {
  auto a = folderOf("A", 0), b = folderOf("B", 0);
  auto loose = sketch("Loose");
  auto inside = sketch("Inside", a);
  gallery_->applySort(Slot::kSortTitle);
  gallery_->collectionView()->layoutIfNeeded();
  auto root = popover(*gallery_, loose);
  ASSERT_TRUE(root);
  EXPECT_EQ(labels(root), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(root->deck()->scope()["canCreateFolder"].boolValue());
  // The first popover has to be gone before another gallery takes over the window.
  root->dismissWithCompletion(nullptr);
  wait(1);

  auto inA = SkGalleryController::make(a);
  showInTabs(inA);
  auto page = popover(*inA, inside);
  ASSERT_TRUE(page);
  // Inside A the list leaves A out, since the sketch is already there, and starts with the way
  // back up.
  EXPECT_EQ(labels(page), (std::vector<std::string>{"parent folder", "B"}));
  EXPECT_FALSE(page->deck()->scope()["canCreateFolder"].boolValue());
  // The value is not the row's position: the parent entry stands first in the list but is chosen
  // by -1. The sketch then lies in the root, for which parentAfterRestart gives null.
  page->deck()->update("{{selected}}", NSAny(-1));
  wait(1);
  EXPECT_EQ(parentAfterRestart(inside->uuid()), nullptr);
}

TEST_F(GalleryMoveTest, ChosenOrNewFolderReceivesTheSketchOffScreenTileCannotMove) {
  folderOf("A", 0);
  folderOf("B", 0);
  auto loose = sketch("Loose");
  gallery_->applySort(Slot::kSortTitle);
  gallery_->collectionView()->layoutIfNeeded();
  auto page = popover(*gallery_, loose);
  ASSERT_TRUE(page);
  // Folders are chosen by their position from 0, so with A and B listed, 1 is B.
  page->deck()->update("{{selected}}", NSAny(1));
  wait(1);
  auto parent = parentAfterRestart(loose->uuid());
  ASSERT_TRUE(parent);
  EXPECT_EQ(parent->title().stringValue(), "B");

  // Made after the restart, so it belongs to the library the gallery now fetches from. The sort
  // and layout give it a tile, which the popover needs.
  auto another = sketch("Another");
  gallery_->applySort(Slot::kSortTitle);
  gallery_->collectionView()->layoutIfNeeded();
  page = popover(*gallery_, another);
  ASSERT_TRUE(page);
  // Opens the name prompt over the popover. Confirming it both makes the folder and moves the
  // sketch there, with no second choice.
  page->deck()->genericActionBlock()("new-folder");
  answerPrompt("Trips");
  parent = parentAfterRestart(another->uuid());
  ASSERT_TRUE(parent);
  EXPECT_EQ(parent->title().stringValue(), "Trips");

  page->dismissWithCompletion(nullptr);
  wait(1);
  // `page` would keep the popover alive, and the final check could then not tell it from a newly
  // opened one.
  page.reset();
  ASSERT_FALSE(gallery_->movePopover());
  // Sixty tiles run past the visible area. Counting from 100 gives the numbers equal length, Z100
  // to Z159.
  for (int i = 0; i < 60; ++i) sketch("Z" + std::to_string(100 + i));
  gallery_->applySort(Slot::kSortTitle);
  auto grid = gallery_->collectionView();
  grid->layoutIfNeeded();
  const long last = gallery_->numberOfItemsInSection(*grid, 0) - 1;
  // No cell for the last item means there is no view the popover could point at, so promptMove
  // opens none.
  ASSERT_FALSE(grid->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(last, 0)));
  gallery_->promptMove(gallery_->slotAt(NSIndexPath::indexPathForItem(last, 0)));
  EXPECT_FALSE(gallery_->movePopover());
}

TEST_F(GallerySlotOpsTest, DragsCarrySketchesAndProposalsFollowTheTable) {
  auto a = folderOf("A", 2);
  auto sub = SketchSaveSlots::sharedSlots()->newFolderNamed("Sub");
  SketchSaveSlots::sharedSlots()->moveSlot(sub, a);
  auto s1 = sketch("S1"), s2 = sketch("S2");
  // A holds two sketches and the folder Sub. If Sub comes first, the last child must be a sketch;
  // otherwise the first child is one.
  auto inA = a->children().front()->folder() ? a->children().back() : a->children().front();
  gallery_->applySort(Slot::kSortTitle);
  auto grid = gallery_->collectionView();
  grid->layoutIfNeeded();
  // Looks the position up afresh, because it changes with the sort. Starts at 1 to skip the
  // reserved tile; -1 means the slot has no tile here.
  auto item = [&](const std::shared_ptr<Slot>& s) {
    for (long i = 1; i < gallery_->numberOfItemsInSection(*grid, 0); ++i)
      if (gallery_->slotAt(NSIndexPath::indexPathForItem(i, 0)) == s) return NSIndexPath::indexPathForItem(i, 0);
    return NSIndexPath::indexPathForItem(-1, 0);
  };
  EXPECT_TRUE(gallery_->dragItemsAt(NSIndexPath::indexPathForItem(0, 0)).empty());
  auto fromFolder = gallery_->dragItemsAt(item(a));
  EXPECT_EQ(fromFolder.size(), 3u);  // its two sketches and its sub-folder record, as children
  auto one = gallery_->dragItemsAt(item(s1));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0]->localObject().objectAs<Slot>(), s1);
  EXPECT_EQ(one[0]->itemProvider()->suggestedName(), "S1");
  EXPECT_TRUE(one[0]->itemProvider()->hasItemConformingToTypeIdentifier("com.inkmoor.sketch"));

  // Builds the drag from the items the gallery itself makes, one per slot. With no slots it adds
  // an item with a bare provider and no local object, as something dragged in from another
  // application would be.
  auto session = [&](std::vector<std::shared_ptr<Slot>> slots, bool local) {
    auto drag = std::make_shared<UIDragSession>(window_, CGPointZero, local);
    UIDragItems items;
    for (const auto& s : slots) items.push_back(gallery_->dragItemsAt(item(s)).front());
    if (slots.empty()) items.push_back(UIDragItem::make(std::make_shared<NSItemProvider>()));
    drag->addItems(items, {});
    return UIDropSession(drag);
  };
  // Made by hand: this sketch lies in A and has no tile in the root grid, so dragItemsAt cannot
  // supply it.
  auto inFolder = UIDragItem::make(SkSlotItemProvider::make(inA));
  inFolder->setLocalObject(NSAny::object(inA));
  struct Case {
    const char* name;
    int sort;
    std::vector<std::shared_ptr<Slot>> dragged;  // empty: one item from another application
    bool local;
    std::shared_ptr<Slot> destination;  // null: the reserved tile
    UIDropOperation operation;
    UICollectionViewDropIntent intent;
  };
  // Title order is computed, so a drop there cannot fix a place and is cancelled. Manual order
  // allows placing, yet the reserved tile takes nothing and two items at once cannot be placed
  // either. A folder takes the sketch in, and foreign content is copied rather than moved.
  const std::vector<Case> cases{
      {"onto a folder", Slot::kSortTitle, {s1}, true, a, UIDropOperationMove,
       UICollectionViewDropIntentInsertIntoDestinationIndexPath},
      {"from elsewhere", Slot::kSortTitle, {}, false, s2, UIDropOperationCopy,
       UICollectionViewDropIntentInsertIntoDestinationIndexPath},
      {"onto the reserved tile", Slot::kSortManual, {s1}, true, nullptr, UIDropOperationCancel,
       UICollectionViewDropIntentUnspecified},
      {"reorder in title sort", Slot::kSortTitle, {s1}, true, s2, UIDropOperationCancel,
       UICollectionViewDropIntentUnspecified},
      {"two onto a place", Slot::kSortManual, {s1, s2}, true, s2, UIDropOperationCancel,
       UICollectionViewDropIntentUnspecified},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The sort comes before the positions are looked up, since both the dragged items and the
    // destination are found by index.
    gallery_->applySort(c.sort);
    grid->layoutIfNeeded();
    auto drop = session(c.dragged, c.local);
    auto at = c.destination ? item(c.destination) : NSIndexPath::indexPathForItem(0, 0);
    auto p = gallery_->dropSessionDidUpdate(*grid, drop, at);
    EXPECT_EQ(p.operation(), c.operation);
    EXPECT_EQ(p.intent(), c.intent);
  }
  // A sketch from another folder moves in, whatever the sort.
  gallery_->applySort(Slot::kSortTitle);
  grid->layoutIfNeeded();
  auto drag = std::make_shared<UIDragSession>(window_, CGPointZero, true);
  drag->addItems({inFolder}, {});
  UIDropSession drop(drag);
  // The same target and sort as the cancelled reorder of S1. What differs is the sketch's parent:
  // coming from A, it has a folder to change and not just a place.
  auto p = gallery_->dropSessionDidUpdate(*grid, drop, item(s2));
  EXPECT_EQ(p.operation(), UIDropOperationMove);
  EXPECT_EQ(p.intent(), UICollectionViewDropIntentInsertIntoDestinationIndexPath);
}

// A popover the gallery answers for stays a popover on a phone, may point
// any way and takes the theme's bar colour.
TEST_F(GallerySlotOpsTest, GalleryPopoversStayPopoversOnAPhone) {
  im_device_set_profile(im_device_phone());
  // Gives the navigation bar colour a known value, which the comparison at the end needs.
  darkTheme();
  auto page = UIViewController::make();
  page->setModalPresentationStyle(UIModalPresentationPopover);
  auto popover = page->popoverPresentationController();
  // The aliasing constructor: the delegate pointer shares ownership with gallery_ while pointing
  // at its delegate side.
  popover->setDelegate(std::shared_ptr<UIPopoverPresentationControllerDelegate>(gallery_, gallery_.get()));
  popover->setSourceView(gallery_->view());
  // Set to one direction on purpose, so that finding any direction allowed after the presentation
  // shows that the gallery widened it.
  popover->setPermittedArrowDirections(UIPopoverArrowDirectionUp);
  gallery_->presentViewController(page, false);
  wait(1);
  EXPECT_EQ(popover->adaptivePresentationStyle(), UIModalPresentationPopover);
  EXPECT_FALSE(popover->coversPresenter());
  EXPECT_EQ(popover->permittedArrowDirections(), unsigned(UIPopoverArrowDirectionAny));
  ASSERT_TRUE(popover->backgroundColor());
  // The theme's bar colour at three quarters opacity, compared by value.
  EXPECT_TRUE(popover->backgroundColor()->isEqual(*IMStyle::color(kIMStyleNavbarBg)->colorWithAlphaComponent(0.75)));
  page->dismissViewControllerAnimated(false, nullptr);
}

// The shared library restarted under a live gallery: its fetch fails with
// a logged error and the grid keeps what it showed, until a new sort
// fetches from the new library.
TEST_F(GallerySlotOpsTest, LibraryRestartedUnderTheGalleryIsAFetchError) {
  sketch("Kept");
  gallery_->applySort(Slot::kSortTitle);
  auto grid = gallery_->collectionView();
  // The reserved tile and Kept.
  ASSERT_EQ(gallery_->numberOfItemsInSection(*grid, 0), 2);
  SketchSaveSlots::resetSharedSlots();
  // Opened after the restart, so the error found in it comes from the refetch on the next line.
  ImLogCapture log;
  gallery_->saveAndRefetch();
  EXPECT_TRUE(log.contains("Fetch error"));
  EXPECT_EQ(gallery_->numberOfItemsInSection(*grid, 0), 2);
  // Goes into the new library, which has read Kept back from disk. The new sort then shows both
  // next to the reserved tile, three items in all.
  sketch("New");
  gallery_->applySort(Slot::kSortTitle);
  EXPECT_EQ(gallery_->numberOfItemsInSection(*grid, 0), 3);
}

}  // namespace
