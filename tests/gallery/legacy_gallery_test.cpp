// The older gallery: reserved cells, folders with their zoom, selection and
// popups, manual sorting by dragging, the sort popup, the folder chooser,
// sketches without settings, and the burger menu's screens.
#include <gtest/gtest.h>

#include "Components/WebShare/IMWebShare.h"
#include "canvas/SketchViewHost.h"
#include "documents/screens/IoITunesSharing.h"
#include "gallery/IMCollectionHeader.h"
#include "platform/uikit/UIVisualEffectView.h"
#include "tests/gallery/legacy_gallery_fixture.h"

// Exercises the older gallery from the outside, by injected touches, direct calls to its handlers
// and actions run on its popups, and checks the grid, the alerts and the notifications it posts. A
// test usually fills the library first and then calls show(), which builds a new gallery over it.
// Reserved cells come before the slots in the grid, so item numbers are shifted by
// reservedSlots(), and tests look a slot's item up with indexPathForSlot where its place is not
// fixed. The fixture's posted_ counts run through a whole test and are not reset between steps.
// Waits after a tap or dismissal let animations end before the next screen is looked for.
TEST_F(LegacyGalleryTest, ReservedCellsFollowTheAutosaveAndTheOpenFolder) {
  auto folder = SketchSaveSlots::sharedSlots()->newFolderNamed("Trips");
  sketch("Inside", folder);
  sketch("Loose");
  show();
  EXPECT_EQ(gallery_->dataSource()->reservedSlots(), 1);
  // One reserved cell, the folder "Trips" and the sketch "Loose" make three. "Inside" is left out
  // because it belongs to the folder.
  EXPECT_EQ(grid()->numberOfItemsInSection(0), 3);
  EXPECT_EQ(cellAt(0)->label()->text(), "new sketch");
  EXPECT_TRUE(cellAt(0)->reservedSlotStyle());
  EXPECT_TRUE(cellAt(0)->popupButton()->isHidden());

  // The autosave counts when the grid is made again.
  writeAutosave();
  // show() replaces the gallery, so the autosave written above is taken into account; the library
  // keeps its slots.
  show();
  ASSERT_EQ(gallery_->dataSource()->reservedSlots(), 2);
  EXPECT_EQ(cellAt(1)->label()->text(), "load last");
  tapItem(1);
  EXPECT_EQ(posted_[IMAppSketchNotification], 1);
  // A reserved cell acts like a button: the tap posts its notification and leaves no selection
  // behind.
  EXPECT_TRUE(grid()->indexPathsForSelectedItems().empty());
  tapItem(0);
  EXPECT_EQ(posted_[IMAppNewSketchNotification], 1);
  // At the root, the notification's object carries a null folder.
  EXPECT_TRUE(lastObject_[IMAppNewSketchNotification]["folder"].isNull());

  // Into the folder: one reserved cell, the header names it.
  auto folderItem = gallery_->dataSource()->indexPathForSlot(folder);
  ASSERT_TRUE(folderItem);
  tapItem(folderItem->item());
  ASSERT_EQ(gallery_->folder(), folder);
  // The autosave still exists, but "load last" is offered only at the root. Inside a folder the
  // single reserved cell is the way back.
  EXPECT_EQ(gallery_->dataSource()->reservedSlots(), 1);
  EXPECT_TRUE(gallery_->dataSource()->inFolder());
  EXPECT_EQ(titles(), std::vector<std::string>{"Inside"});
  EXPECT_EQ(cellAt(0)->label()->text(), "parent folder");
  auto header = std::dynamic_pointer_cast<IMCollectionHeader>(
      grid()->dequeueReusableSupplementaryViewOfKind(UICollectionElementKindSectionHeader, "Header", {0, 0}));
  ASSERT_TRUE(header);
  // The header is dequeued and configured by hand, so its text can be checked without depending on
  // the grid having laid one out.
  gallery_->configureHeaderCell(*header);
  EXPECT_EQ(header->label()->text(), "Trips");
  // Item 0 changes its meaning with the open folder: a new sketch at the root, the parent folder
  // here.
  tapItem(0);
  EXPECT_EQ(posted_[IMAppNewSketchNotification], 1);  // the parent cell creates nothing

  // Back at the root, zooming out: both pictures go once the zoom is over.
  EXPECT_FALSE(gallery_->folder());
  EXPECT_EQ(gallery_->dataSource()->reservedSlots(), 2);
  EXPECT_EQ(titles().size(), 2u);
}

TEST_F(LegacyGalleryTest, FolderZoomScalesAboutTheTappedPointAndCleansUp) {
  auto folder = SketchSaveSlots::sharedSlots()->newFolderNamed("Trips");
  show();
  // The zoom adds its two pictures at the end of the subviews, so this count is also the index of
  // the first of them, the old picture.
  const size_t before = gallery_->view()->subviews().size();
  const CGPoint p{100, 150};
  gallery_->goToFolder(folder, p);
  auto subviews = gallery_->view()->subviews();
  ASSERT_EQ(subviews.size(), before + 2);
  // The old picture heads for a 1.5 zoom about p: p stays put under it.
  const CGAffineTransform t = subviews[before]->transform();
  EXPECT_DOUBLE_EQ(t.a, 1.5);
  const CGPoint c{CGRectGetMidX(gallery_->view()->bounds()), CGRectGetMidY(gallery_->view()->bounds())};
  // A transform works about the view's centre c, so p lands at c + a * (p - c) + t, and staying
  // put means a * (p - c) + t = p - c. With a centre at x = 240, p.x - c.x is -140 and tx has to
  // be 70, since 1.5 * -140 + 70 = -140.
  EXPECT_NEAR(t.a * (p.x - c.x) + t.tx, p.x - c.x, 1e-9);
  EXPECT_NEAR(t.d * (p.y - c.y) + t.ty, p.y - c.y, 1e-9);
  // Read straight after the call, before any wait: the transform and alpha already hold the values
  // the animation is heading for.
  EXPECT_EQ(subviews[before]->alpha(), 0);
  wait(0.3);
  EXPECT_EQ(gallery_->view()->subviews().size(), before);
  gallery_->goToFolder(SketchSaveSlots::sharedSlots()->rootSlot(), p);
  // Going back to the root shrinks the old picture to 0.8 instead of enlarging it, so the
  // direction of the move shows in the zoom.
  EXPECT_DOUBLE_EQ(gallery_->view()->subviews()[before]->transform().a, 0.8);
  wait(0.3);
  EXPECT_EQ(gallery_->view()->subviews().size(), before);
}

TEST_F(LegacyGalleryTest, ManualSortShowsButtonsAndDragsReorderPastTheReservedCells) {
  // Stored before show(), so that the new gallery starts in the manual sort, whose number is 1.
  NSUserDefaults::standardUserDefaults()->setObject(NSAny::string("manual"), "gallerySort");
  for (const char* t : {"A", "B", "C"}) sketch(t);
  show();
  ASSERT_EQ(gallery_->sort(), 1);
  // The starting order is read from the grid instead of assumed, and the result of the drag is
  // expressed in terms of it.
  const auto start = titles();
  ASSERT_EQ(start.size(), 3u);
  EXPECT_FALSE(cellAt(1)->popupButton()->isHidden());
  // A long press drags: the first sketch lands on the third's place.
  dragItem(1, 3);
  EXPECT_FALSE(gallery_->popup());
  EXPECT_EQ(titles(), (std::vector<std::string>{start[1], start[2], start[0]}));
  // Nothing lands on the reserved cell.
  EXPECT_EQ(gallery_->targetIndexPathForMoveFromItemAtIndexPath(*grid(), {0, 2}, {0, 0}), (NSIndexPath{0, 2}));
  EXPECT_FALSE(gallery_->dataSource()->canMoveItemAtIndexPath(*grid(), {0, 0}));

  // The popup button opens the sketch popup.
  cellAt(2)->popupButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  ASSERT_TRUE(gallery_->popup());
  EXPECT_EQ(gallery_->popup()->layoutName(), "PopupGallerySketch.json");
}

TEST_F(LegacyGalleryTest, OtherSortsHideButtonsAndLongPressOpensThePopup) {
  auto folder = SketchSaveSlots::sharedSlots()->newFolderNamed("F");
  auto s = sketch("S");
  show();
  ASSERT_NE(gallery_->sort(), 1);
  // The place of "S" next to the folder depends on the sort, so the item is looked up.
  auto item = gallery_->dataSource()->indexPathForSlot(s)->item();
  EXPECT_TRUE(cellAt(item)->popupButton()->isHidden());
  // Outside the manual sort a long press is not needed for dragging, so it selects the sketch and
  // opens its popup.
  longPressItem(item);
  auto popup = gallery_->popup();
  ASSERT_TRUE(popup);
  EXPECT_EQ(popup->layoutName(), "PopupGallerySketch.json");
  EXPECT_EQ(popup->scope()["folder"].boolValue(), false);
  EXPECT_EQ(popup->scope()["canMoveToFolder"].intValue(), 1);
  EXPECT_EQ(gallery_->dataSource()->selectedItem(), s);
  // An action closes the popup and runs as a command.
  popup->deck()->runAction("edit");
  wait(0.5);
  EXPECT_FALSE(gallery_->popup());
  // The popup closes first and the command then works on the selection the long press made, so the
  // notification carries that same slot.
  EXPECT_EQ(posted_[IMAppLoadSaveSlotNotification], 1);
  EXPECT_EQ(lastObject_[IMAppLoadSaveSlotNotification].objectAs<Slot>(), s);

  // Tapping the selected sketch opens its popup and nothing else.
  tapItem(item);
  ASSERT_TRUE(gallery_->popup());
  EXPECT_EQ(posted_[IMAppLoadSaveSlotNotification], 1);
  gallery_->popup()->dismissWithCompletion(nullptr);
  wait(0.5);

  // A folder's popup offers no move.
  longPressItem(gallery_->dataSource()->indexPathForSlot(folder)->item());
  ASSERT_TRUE(gallery_->popup());
  // The sketch above had 1 here. A folder gets 0, so its popup does not offer to move it into
  // another folder.
  EXPECT_EQ(gallery_->popup()->scope()["canMoveToFolder"].intValue(), 0);
}

TEST_F(LegacyGalleryTest, TapAndDoubleTapOpenASketch) {
  auto s = sketch("S");
  show();
  const long item = gallery_->dataSource()->indexPathForSlot(s)->item();
  doubleTapItem(item);
  // The exact number of posts for two quick taps is left open; what matters is that the right slot
  // opens and no popup gets in the way.
  EXPECT_GE(posted_[IMAppLoadSaveSlotNotification], 1);
  EXPECT_EQ(lastObject_[IMAppLoadSaveSlotNotification].objectAs<Slot>(), s);
  EXPECT_FALSE(gallery_->popup());
}

TEST_F(LegacyGalleryTest, SortPopupStoresTheWordAndSortsTheGrid) {
  for (const char* t : {"pear", "apple", "fig"}) sketch(t);
  show();
  gallery_->sortTapped(gallery_->sortItem());
  auto popup = std::dynamic_pointer_cast<IMDeckController>(gallery_->presentedViewController());
  ASSERT_TRUE(popup);
  EXPECT_EQ(popup->layoutName(), "PopupGallerySort.json");
  popup->deck()->runAction("sort-title");
  wait(0.5);
  // The action "sort-title" is stored as the plain word "title", the form onSortChanged takes
  // below.
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->objectForKey("gallerySort").stringValue(), "title");
  EXPECT_EQ(gallery_->sort(), 4);
  EXPECT_EQ(titles(), (std::vector<std::string>{"apple", "fig", "pear"}));
  // Dragging to reorder makes sense only where the user sets the order, so the grid's own move
  // gesture is off for the title sort.
  EXPECT_FALSE(grid()->installsStandardGestureForInteractiveMovement());
  // Words the grid does not know keep the sort.
  const struct {
    const char* word;
    int sort;
  } cases[] = {{"manual", 1}, {"bogus", 1}, {"created", 0}, {"recent", 2}};
  // The order of the cases matters: "bogus" expects 1 only because "manual" ran just before it and
  // an unknown word leaves the sort alone.
  for (const auto& c : cases) {
    gallery_->onSortChanged(NSAny::string(c.word));
    EXPECT_EQ(gallery_->sort(), c.sort) << c.word;
    EXPECT_EQ(grid()->installsStandardGestureForInteractiveMovement(), c.sort == 1) << c.word;
  }
}

TEST_F(LegacyGalleryTest, FolderChooserListsTheParentFirstInsideAFolder) {
  auto library = SketchSaveSlots::sharedSlots();
  auto trips = library->newFolderNamed("Trips");
  library->newFolderNamed("Work");
  auto inside = sketch("Inside", trips);
  auto loose = sketch("Loose");
  show();
  // At the root: every folder, and a new one may be made.
  grid()->selectItemAtIndexPath(*gallery_->dataSource()->indexPathForSlot(loose), false, 0);
  gallery_->moveToFolder();
  ASSERT_TRUE(gallery_->popup());
  NSAny scope = gallery_->popup()->scope();
  EXPECT_EQ(scope["canCreateFolder"].intValue(), 1);
  // The two entries are "Trips" and "Work". At the root there is no parent to list.
  ASSERT_EQ(scope["folders"].count(), 2u);
  gallery_->popup()->dismissWithCompletion(nullptr);
  wait(0.5);

  gallery_->goToFolder(trips, {10, 10});
  wait(0.3);
  // Entering the folder changes what the grid shows, so the sketch's path is looked up again here.
  grid()->selectItemAtIndexPath(*gallery_->dataSource()->indexPathForSlot(inside), false, 0);
  gallery_->moveToFolder();
  auto popup = gallery_->popup();
  ASSERT_TRUE(popup);
  scope = popup->scope();
  EXPECT_EQ(scope["canCreateFolder"].intValue(), 0);
  ASSERT_EQ(scope["folders"].count(), 2u);  // the parent and Work, never the open folder
  EXPECT_EQ(scope["folders"][0]["label"].stringValue(), "parent folder");
  EXPECT_EQ(scope["folders"][1]["label"].stringValue(), "Work");
  // Choosing the parent moves the sketch to the root.
  popup->deck()->update("{{selected}}", NSAny::integer(-1));
  wait(0.5);
  EXPECT_FALSE(gallery_->popup());
  EXPECT_EQ(inside->parent(), library->rootSlot());
  // "Inside" was the folder's only sketch, so the open folder's grid is empty after the move.
  EXPECT_TRUE(titles().empty());
}

TEST_F(LegacyGalleryTest, SketchWithoutSettingsAlertsOnlyWhenItsFolderExists) {
  std::vector<std::pair<std::string, NSAny>> events;
  SketchViewHost::analyticsEvent() = [&](const std::string& name, const NSAny& p) { events.emplace_back(name, p); };
  auto withFolder = sketch("Broken", nullptr, false);
  // Both sketches are made without settings; what sets them apart is whether the folder on disk
  // exists. This one is created and the other's is removed, so neither case depends on what
  // sketch() leaves behind.
  std::filesystem::create_directories(withFolder->path());
  auto without = sketch("Gone", nullptr, false);
  std::filesystem::remove_all(without->path());
  show();
  const struct {
    std::shared_ptr<Slot> slot;
    bool exists;
  } cases[] = {{withFolder, true}, {without, false}};
  for (const auto& c : cases) {
    events.clear();
    // posted_ keeps counting across the cases, so each round compares with the count at its own
    // start.
    const int migrations = posted_[IMAppSaveMigrationNotification];
    grid()->selectItemAtIndexPath(*gallery_->dataSource()->indexPathForSlot(c.slot), false, 0);
    gallery_->editTapped();
    im_run_loop_drain();
    auto shown = alert();
    EXPECT_EQ(bool(shown), c.exists);
    if (shown) {
      EXPECT_EQ(shown->title(), "Error");
      EXPECT_EQ(shown->message(), "There was an error loading this sketch. It does not appear to have valid data.");
      shown->tapActionWithTitle("OK");
      wait(0.5);
    }
    // The migration notice is posted and the event logged in both cases; only the alert depends on
    // the folder. The sketch is never handed over for loading.
    EXPECT_EQ(posted_[IMAppSaveMigrationNotification], migrations + 1);
    EXPECT_EQ(posted_[IMAppLoadSaveSlotNotification], 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "loadError");
    EXPECT_EQ(events[0].second["exists"].boolValue(), c.exists);
  }
  SketchViewHost::analyticsEvent() = nullptr;
}

TEST_F(LegacyGalleryTest, BurgerOpensFileSharingWebShareOrRunsTheCommand) {
  sketch("S");
  // Port 0 is the usual way to ask the system for a free port, so the test does not fail when a
  // fixed one is taken.
  IMWebShare::serverOptions().port = 0;
  show();
  // The lambda returns the page, and gtest's ASSERT macros work only in functions returning void.
  // It uses EXPECT and a null check instead, and the first caller asserts on the result.
  auto openBurger = [&] {
    gallery_->burgerTapped(gallery_->burgerItem());
    auto page = std::dynamic_pointer_cast<IMDeckController>(gallery_->presentedViewController());
    EXPECT_TRUE(page);
    if (page) {
      EXPECT_EQ(page->layoutName(), "BurgerGallery.json");
    }
    return page;
  };
  auto page = openBurger();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->scope()["community"].intValue(), 1);
  EXPECT_FALSE(page->scope()["hasAutoSave"].boolValue());
  page->deck()->runAction("import-itunes");
  wait(0.5);
  auto sharing = std::dynamic_pointer_cast<IoITunesSharing>(gallery_->presentedViewController());
  ASSERT_TRUE(sharing);
  EXPECT_FALSE(sharing->exporting());
  EXPECT_EQ(sharing->modalPresentationStyle(), UIModalPresentationFormSheet);
  sharing->dismissViewControllerAnimated(false);
  wait(0.5);

  // Choosing an action closes the burger page, so it has to be opened anew for each command.
  openBurger()->deck()->runAction("webshare");
  wait(0.5);
  auto share = std::dynamic_pointer_cast<IMWebShare>(gallery_->presentedViewController());
  ASSERT_TRUE(share);
  EXPECT_EQ(share->modalPresentationStyle(), UIModalPresentationFormSheet);
  EXPECT_TRUE(share->isModalInPresentation());
  EXPECT_EQ(share->preferredContentSize().width, 320);
  EXPECT_EQ(share->preferredContentSize().height, 284);
  // The blur view is held in a local so that it can still be asked for its superview after the
  // share page has closed.
  auto blur = gallery_->blurView();
  ASSERT_TRUE(blur && blur->superview());
  EXPECT_EQ(blur->alpha(), 1);
  share->doneTapped();
  wait(0.5);
  EXPECT_FALSE(blur->superview());
  EXPECT_FALSE(gallery_->presentedViewController());

  openBurger()->deck()->runAction("community");
  wait(0.5);
  EXPECT_EQ(posted_[IMAppRunCommandNotification], 1);
  // The gallery has no screen of its own for "community", so it passes the word on unchanged as
  // the notification's object.
  EXPECT_EQ(lastObject_[IMAppRunCommandNotification].stringValue(), "community");

  // Dropbox imports are not offered; the grid keeps following the library.
  gallery_->onImportDropbox();
  // This sketch is added after the import call to show that the data source was not left paused.
  // The two titles are "S" and "Later".
  sketch("Later");
  im_run_loop_drain();
  EXPECT_FALSE(gallery_->dataSource()->paused());
  EXPECT_EQ(titles().size(), 2u);
}

TEST_F(LegacyGalleryTest, CommandsWithoutASelectionDoNothingAndUnknownOnesGoToTheShell) {
  show();
  // These commands need a selected slot. With none, they must end quietly, without an alert or a
  // chooser.
  for (const char* command : {"edit", "rename", "delete", "duplicate", "move-to-folder"}) {
    gallery_->runCommand(command);
    im_run_loop_drain();
    EXPECT_FALSE(gallery_->presentedViewController()) << command;
  }
  // Creating a sketch needs no selection, and the gallery handles it itself with the new-sketch
  // notification instead of forwarding the word.
  gallery_->runCommand("sketch-create");
  EXPECT_EQ(posted_[IMAppNewSketchNotification], 1);
  gallery_->runCommand("help");
  EXPECT_EQ(lastObject_[IMAppRunCommandNotification].stringValue(), "help");
}

TEST_F(LegacyGalleryTest, DeleteRenameAndDuplicateActOnTheSelectedSlot) {
  auto library = SketchSaveSlots::sharedSlots();
  auto empty = library->newFolderNamed("Empty");
  auto full = library->newFolderNamed("Full");
  sketch("Inside", full);
  auto s = sketch("Untitled");
  show();
  // The actions below clear the selection or remove the slot, so each one needs its own select.
  // The path is looked up every time because deletions move the later items; the slot must be in
  // the grid, since the optional is dereferenced.
  auto select = [&](const std::shared_ptr<Slot>& slot) {
    grid()->selectItemAtIndexPath(*gallery_->dataSource()->indexPathForSlot(slot), false, 0);
  };
  // An empty folder goes at once; a full one asks with its count.
  select(empty);
  gallery_->deleteTapped();
  im_run_loop_drain();
  EXPECT_FALSE(alert());
  EXPECT_FALSE(gallery_->dataSource()->indexPathForSlot(empty));
  select(full);
  gallery_->deleteTapped();
  im_run_loop_drain();
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->title(), "Delete this folder?");
  EXPECT_EQ(alert()->message(),
            "Are you sure you want to delete this folder? All 1 sketches inside it will also be deleted and this "
            "cannot be undone.");
  alert()->tapActionWithTitle("Cancel");
  wait(0.5);
  // Cancelling keeps the folder but drops the selection, so a later command cannot act on it by
  // accident.
  EXPECT_TRUE(grid()->indexPathsForSelectedItems().empty());
  EXPECT_TRUE(gallery_->dataSource()->indexPathForSlot(full));

  // "Untitled" opens an empty field; an empty answer keeps an empty title.
  select(s);
  gallery_->renameSlot();
  im_run_loop_drain();
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->title(), "Rename Sketch");
  ASSERT_EQ(alert()->textFields().size(), 1u);
  EXPECT_EQ(alert()->textFields()[0]->text(), "");
  alert()->tapActionWithTitle("OK");
  wait(0.5);
  // The stored title and the shown one differ on purpose: the slot keeps the empty string, and the
  // cell puts "Untitled" in its place.
  EXPECT_EQ(s->title().stringValue(), "");
  EXPECT_EQ(cellAt(gallery_->dataSource()->indexPathForSlot(s)->item())->label()->text(), "Untitled");

  select(s);
  gallery_->duplicateTapped();
  im_run_loop_drain();
  // The copy is not selected, and the original loses its selection too.
  EXPECT_TRUE(grid()->indexPathsForSelectedItems().empty());
  EXPECT_EQ(titles().size(), 3u);  // Full and two sketches
}
