// The gallery grid over a real library in a navigation controller: tile
// sizes for a phone and a pad, titles, what the fetch lists in each sort,
// and opening sketches and folders (with the folder reopened at the next
// root load).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "documents/SketchSaveSlots.h"
#include "documents/Slot.h"
#include "gallery/SkGalleryCell.h"
#include "gallery/SkGalleryController.h"
#include "platform/base/im_log.h"
#include "gallery/SkGalleryNotifications.h"
#include "gallery/SkGalleryReservedCell.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPhotoLibrary.h"
#include "platform/uikit/UITabBar.h"
#include "platform/uikit/UITabBarController.h"
#include "tests/support/test_support.h"
#include "tests/gallery/gallery_fixture.h"

namespace {

// Puts a gallery controller in the test window, calls its methods directly and reads the outcome
// back from the grid, the user defaults or the notifications it posts. A test first makes its
// records through the inherited helpers, then calls show(), which builds a new controller and
// navigation stack, so a second show() behaves like a fresh start that knows just what was stored.
// Item 0 of a grid is the reserved tile, so records start at item 1. Observers and log sinks here
// write into local variables, which is why they have to be taken off again before the test ends.
class GalleryScreenTest : public GalleryLibraryTest {
 protected:
  // Installs a default-constructed profile with just the idiom changed, so whatever an earlier
  // call had set is dropped. Tests call it before making the gallery whose answers depend on it.
  static void useDevice(ImDeviceIdiom idiom) {
    ImDeviceProfile p;
    p.idiom = idiom;
    im_device_set_profile(p);
  }
  // A null folder means the root. The returned gallery is the one made here, which need not be the
  // top of the stack: loading the root can push the remembered folder above it, so tests that care
  // look at nav_.
  std::shared_ptr<SkGalleryController> show(std::shared_ptr<Slot> folder = nullptr) {
    auto gallery = SkGalleryController::make(std::move(folder));
    nav_ = UINavigationController::make(gallery);
    window_->setRootViewController(nav_);
    window_->layoutIfNeeded();
    gallery->loadViewIfNeeded();
    return gallery;
  }
  // Asks the data source rather than the cells, so tiles outside the visible area are covered too.
  // An item without a slot is written as "+": a root with the folder Zoo and one sketch gives "+",
  // "Zoo", "Sketch 2".
  static std::vector<std::string> titles(SkGalleryController& g) {
    std::vector<std::string> out;
    auto grid = g.collectionView();
    for (long i = 0; i < g.numberOfItemsInSection(*grid, 0); ++i) {
      auto s = g.slotAt(NSIndexPath::indexPathForItem(i, 0));
      out.push_back(s ? s->title().stringValue() : "+");
    }
    return out;
  }

  // The stack of the latest show(). Tests read its depth to see a folder pushed on top of the
  // root, and its presented controller to find the photo picker.
  std::shared_ptr<UINavigationController> nav_;
};

// Heights are the widths plus 20. The widths agree with ten-point gaps around and between the
// columns, rounded down: five columns in 768 leave 768 - 60 = 708, and 708 / 5 = 141.6 gives 141;
// seven in 1366 leave 1286, giving 183; three in 320 leave 280, giving 93.
TEST_F(GalleryScreenTest, ItemSizeFollowsWidthAndDevice) {
  struct Case {
    ImDeviceIdiom idiom;
    CGFloat width;
    CGSize item;
  } cases[] = {
      {ImDeviceIdiom::Phone, 320, {93, 113}},
      {ImDeviceIdiom::Pad, 1366, {183, 203}},  // eight would fit; seven at most
      {ImDeviceIdiom::Pad, 768, {141, 161}},   // ceil(768 / 175) = 5 columns
  };
  for (const auto& c : cases) {
    useDevice(c.idiom);
    auto gallery = SkGalleryController::make();
    // This gallery is not put in the window, so the width passed in is what decides the tile.
    gallery->updateItemSize(c.width);
    EXPECT_EQ(gallery->collectionViewLayout()->itemSize().width, c.item.width) << c.width;
    EXPECT_EQ(gallery->collectionViewLayout()->itemSize().height, c.item.height) << c.width;
  }
}

TEST_F(GalleryScreenTest, SizeChangeRecomputesTheTiles) {
  useDevice(ImDeviceIdiom::Phone);
  auto gallery = show();
  // Uses the 320-point width of the phone case above and so expects the same 93, this time reached
  // through the size transition instead of a direct updateItemSize call.
  gallery->viewWillTransitionToSize(CGSizeMake(320, 568));
  EXPECT_EQ(gallery->collectionViewLayout()->itemSize().width, 93);
}

TEST_F(GalleryScreenTest, TitleAtRootDependsOnDevice) {
  useDevice(ImDeviceIdiom::Pad);
  EXPECT_EQ(SkGalleryController::make()->galleryTitle(), "Local gallery");
  useDevice(ImDeviceIdiom::Phone);
  EXPECT_EQ(SkGalleryController::make()->galleryTitle(), "");
  // The device still has the phone profile here, which shows that a folder is titled by its own
  // name and that the idiom matters at the root alone.
  auto trips = SketchSaveSlots::sharedSlots()->newFolderNamed("Trips");
  EXPECT_EQ(SkGalleryController::make(trips)->galleryTitle(), "Trips");
}

TEST_F(GalleryScreenTest, EmptyFolderShowsOnlyTheReservedTile) {
  auto trips = SketchSaveSlots::sharedSlots()->newFolderNamed("Trips");
  auto gallery = show(trips);
  EXPECT_EQ(titles(*gallery), std::vector<std::string>{"+"});
}

TEST_F(GalleryScreenTest, SortsAreStoredAndOrderTheGrid) {
  sketch("Sketch 10");
  SketchSaveSlots::sharedSlots()->newFolderNamed("Zoo");
  SketchSaveSlots::sharedSlots()->saveChanges();
  sketch("Sketch 2");
  auto gallery = show();
  auto defaults = NSUserDefaults::standardUserDefaults();
  gallery->applySort(Slot::kSortTitle);
  EXPECT_EQ(defaults->objectForKey("gallerySort").stringValue(), "title");
  // Zoo comes before the sketches although Z sorts after S, so folders lead in this sort. Sketch 2
  // precedes Sketch 10 because digits compare as numbers; compared character by character, 10
  // would come first.
  EXPECT_EQ(titles(*gallery), (std::vector<std::string>{"+", "Zoo", "Sketch 2", "Sketch 10"}));
  gallery->applySort(Slot::kSortRecent);
  EXPECT_EQ(defaults->objectForKey("gallerySort").stringValue(), "recent");
  EXPECT_EQ(gallery->sortOrder(), Slot::kSortRecent);
}

TEST_F(GalleryScreenTest, SortSegmentChoosesTheSort) {
  auto gallery = show();
  auto& segment = *gallery->sortSegment();
  ASSERT_EQ(segment.numberOfSegments(), 2u);
  EXPECT_EQ(segment.selectedSegmentIndex(), 1);  // recent, the default
  struct Case {
    long index;
    int sort;
    const char* stored;
  } cases[] = {{0, Slot::kSortTitle, "title"}, {1, Slot::kSortRecent, "recent"}};
  for (const auto& c : cases) {
    segment.setSelectedSegmentIndex(c.index);
    // The index is set from code, so the event a user's tap would send is sent by hand. The
    // gallery's handler then reads the index, changes its sort and stores the name.
    segment.sendActionsForControlEvents(UIControlEventValueChanged);
    EXPECT_EQ(gallery->sortOrder(), c.sort);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->objectForKey("gallerySort").stringValue(), c.stored);
  }
}

TEST_F(GalleryScreenTest, SortChosenInFolderAppliesAtNextRootLoad) {
  auto trips = SketchSaveSlots::sharedSlots()->newFolderNamed("Trips");
  auto inner = show(trips);
  inner->applySort(Slot::kSortTitle);
  // The second show() makes an unrelated controller, so the sort can reach it just through the
  // stored default.
  EXPECT_EQ(show()->sortOrder(), Slot::kSortTitle);
}

TEST_F(GalleryScreenTest, OpeningASketchRemembersItsFolder) {
  auto trips = SketchSaveSlots::sharedSlots()->newFolderNamed("Trips");
  auto inTrips = sketch("Sea", trips);
  std::vector<NSAny> opened;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      IMAppLoadSaveSlotNotification, NSAny(), [&](const NSNotification& n) { opened.push_back(n.object()); });
  // Opening does two things checked below: it posts the load notification once, and it stores the
  // uuid of the folder the sketch was opened from.
  show(trips)->openSketch(inTrips);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->objectForKey("IMLastFolder").stringValue(), trips->uuid());
  // Loading a root gallery again finds the stored uuid and pushes that folder, so the stack holds
  // the root and Trips.
  show();
  ASSERT_EQ(nav_->viewControllers().size(), 2u);
  auto top = std::dynamic_pointer_cast<SkGalleryController>(nav_->topViewController());
  ASSERT_TRUE(top);
  // Compares pointers, not titles: looking the folder up by its uuid has to give the very Slot
  // object the library already holds.
  EXPECT_EQ(top->folder(), trips);

  // show() returns the root gallery even though Trips is pushed above it again. It also runs
  // before its argument, so the sketch is added while the gallery is on screen. Opening from the
  // root replaces the remembered folder, and the next load stays at a single controller.
  show()->openSketch(sketch("Root"));
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->objectForKey("IMLastFolder").stringValue(), "");
  show();
  EXPECT_EQ(nav_->viewControllers().size(), 1u);
  // The default center outlives the test while the block refers to the local vector, so a later
  // notification would write into a dead object if the observer stayed.
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(GalleryScreenTest, ReservedTileActionsReachTheShell) {
  std::vector<std::string> posted;
  std::vector<NSAny> folders;
  auto center = NSNotificationCenter::defaultCenter();
  auto a = center->addObserverForName(IMAppNewSketchNotification, NSAny(), [&](const NSNotification& n) {
    posted.push_back("new");
    folders.push_back(n.object().objectForKey("folder"));
  });
  auto b = center->addObserverForName(IMAppSketchNotification, NSAny(), [&](const NSNotification& n) {
    posted.push_back(n.object().isNil() ? "last" : "last with object");
  });
  auto trips = SketchSaveSlots::sharedSlots()->newFolderNamed("Trips");
  // The null entry is spelled as an empty shared_ptr because a braced list in a range-for needs
  // one element type, which nullptr and trips do not share. The first pass runs at the root, the
  // second in Trips.
  for (const auto& folder : {std::shared_ptr<Slot>(), trips}) {
    auto gallery = show(folder);
    auto grid = gallery->collectionView();
    // Cells exist after a layout pass; without it the lookup below could find no tile.
    grid->layoutIfNeeded();
    auto tile = grid->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 0));
    ASSERT_TRUE(tile);
    EXPECT_TRUE(tile->canPerformAction("handleNew:", nullptr));
    // The reserved tile answers for its own commands and refuses deletion, since there is no
    // record behind it.
    EXPECT_FALSE(tile->canPerformAction("delete:", nullptr));
    tile->performAction("handleNew:", nullptr);
    tile->performAction("handleLoadLast:", nullptr);
  }
  EXPECT_EQ(posted, (std::vector<std::string>{"new", "last", "new", "last"}));
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_TRUE(folders[0].isNull());
  EXPECT_EQ(folders[1].objectAs<Slot>(), trips);
  center->removeObserver(a);
  center->removeObserver(b);
}

TEST_F(GalleryScreenTest, PickedPhotoAsksForASketchInTheShownFolderAfterThePickerCloses) {
  const auto photos = home_.path() / "Photos";
  std::filesystem::create_directories(photos);
  // A blank 40 by 30 picture at scale 1, so the width of 40 checked at the end shows that the
  // request carries the picked photo at its own size.
  UIGraphicsBeginImageContext(CGSizeMake(40, 30));
  auto photo = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  ASSERT_TRUE(ns_data_write_to_file(UIImagePNGRepresentation(photo), (photos / "a.png").string(), true));
  UIPhotoLibrary::sharedPhotoLibrary()->setFolder(photos.string());
  auto trips = SketchSaveSlots::sharedSlots()->newFolderNamed("Trips");
  auto gallery = show(trips);
  std::vector<NSAny> requests;
  bool pickerGone = false;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      IMAppNewSketchNotification, NSAny(), [&](const NSNotification& n) {
        requests.push_back(n.object());
        // Read inside the block, at the moment the request arrives, because that is where the
        // order shows: looked up after the wait, the picker would be gone either way.
        pickerGone = !nav_->presentedViewController();
      });
  // The cancelled round comes first and must add nothing, so the pick in Trips becomes request 0
  // and the later one at the root request 1.
  for (bool pick : {false, true}) {
    gallery->handleImport();
    auto picker = std::dynamic_pointer_cast<UIImagePickerController>(nav_->presentedViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->sourceType(), UIImagePickerControllerSourceTypePhotoLibrary);
    if (pick)
      ASSERT_TRUE(picker->pickPhotoAtIndex(0));
    else
      picker->cancel();
    // Gives the dismissal time to finish; the request is posted after it.
    wait(1);
    EXPECT_FALSE(nav_->presentedViewController());
  }
  // At the root the request carries a null folder.
  auto root = show();
  root->handleImport();
  auto picker = std::dynamic_pointer_cast<UIImagePickerController>(nav_->presentedViewController());
  ASSERT_TRUE(picker && picker->pickPhotoAtIndex(0));
  wait(1);
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  // The photo library is shared by the whole process, so the temporary folder is taken out before
  // the home directory goes away.
  UIPhotoLibrary::sharedPhotoLibrary()->setFolder("");
  ASSERT_EQ(requests.size(), 2u);  // the cancelled pick asked for nothing
  EXPECT_TRUE(requests[1].objectForKey("folder").isNull());
  EXPECT_TRUE(pickerGone);
  EXPECT_EQ(requests[0].objectForKey("folder").objectAs<Slot>(), trips);
  auto image = requests[0].objectForKey("image").objectAs<UIImage>();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size().width, 40);
}

TEST_F(GalleryScreenTest, ResyncRepairsTilesShowingAnotherSlot) {
  sketch("One");
  sketch("Two");
  auto gallery = show();
  auto grid = gallery->collectionView();
  grid->layoutIfNeeded();
  auto at = [&](long item) {
    // Gives null for the reserved tile, which is another cell class, and for a tile that has no
    // cell at the moment.
    return std::dynamic_pointer_cast<SkGalleryCell>(grid->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(item, 0)));
  };
  ASSERT_TRUE(at(1) && at(2));
  auto first = gallery->slotAt(NSIndexPath::indexPathForItem(1, 0));
  // Puts the tile out of step on purpose: items 1 and 2 now show the same slot, while the data
  // source still gives `first` for item 1.
  at(1)->setSlot(gallery->slotAt(NSIndexPath::indexPathForItem(2, 0)));
  std::vector<std::string> log;
  im_log_set_sink([&](std::string_view line) {
    if (line.find("out of sync") != std::string_view::npos) log.emplace_back(line);
  });
  gallery->resyncVisibleCells();
  gallery->resyncVisibleCells();  // nothing left to repair
  im_log_set_sink(nullptr);
  EXPECT_EQ(at(1)->slot(), first);
  // One line covers both calls: the first pass repaired and reported the tile, the second found it
  // in order. The pair in the message is section 0, item 1.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("Cell {0, 1} out of sync!"), std::string::npos) << log[0];
}

// Counts the fetch's batches as they reach the grid.
class CountingGallery : public SkGalleryController {
 public:
  // Counts, then forwards. The base call has to stay, since it is what hands the finished batch on
  // to the grid.
  void controllerDidChangeContent(NSFetchedResultsController& frc) override {
    ++batches;
    SkGalleryController::controllerDidChangeContent(frc);
  }
  // Running total since the gallery was made, compared after each library change.
  int batches = 0;
};

TEST_F(GalleryScreenTest, LibraryChangesReachTheGridInOneBatchEach) {
  auto slots = SketchSaveSlots::sharedSlots();
  auto folder = slots->newFolderNamed("F");
  auto a = sketch("A"), c = sketch("C"), e = sketch("E");
  // Stored before the gallery exists, so its first fetch is already in title order and no later
  // sort change adds to the batch count.
  NSUserDefaults::standardUserDefaults()->setObject(NSAny(Slot::sortName(Slot::kSortTitle)), SkGalleryController::kSortKey);
  // Built by hand because show() would make a plain SkGalleryController, which does not count.
  auto gallery = std::make_shared<CountingGallery>();
  nav_ = UINavigationController::make(gallery);
  window_->setRootViewController(nav_);
  window_->layoutIfNeeded();
  auto grid = gallery->collectionView();
  grid->layoutIfNeeded();
  // The selection rides on C's tile: item operations carry it, a reload would drop it.
  grid->selectItemAtIndexPath(NSIndexPath::indexPathForItem(3, 0), false, UICollectionViewScrollPositionNone);
  std::vector<std::string> outOfSync;
  im_log_set_sink([&](std::string_view line) {
    if (line.find("out of sync") != std::string_view::npos) outOfSync.emplace_back(line);
  });
  // One library change with the whole grid expected after it, and the title then borne by the
  // selected tile.
  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> titles;
    const char* selected;
  };
  // The steps build on each other: every one starts from the grid the previous one left. Cc still
  // sorts between B and E, so that rename keeps its place, while 0 takes E's tile from item 5 to
  // item 2, right behind the folder.
  const std::vector<Step> steps = {
      {"insert",
       [&] {
         // Creating and titling the slot are covered by one save, so the grid hears of both in a
         // single batch.
         slots->newSlot()->setTitle("B");
         slots->saveChanges();
       },
       {"+", "F", "A", "B", "C", "E"}, "C"},
      {"rename in place",
       [&] {
         c->renameTo("Cc");
         slots->saveChanges();
       },
       {"+", "F", "A", "B", "Cc", "E"}, "Cc"},
      {"rename to the front",
       [&] {
         e->renameTo("0");
         slots->saveChanges();
       },
       {"+", "F", "0", "A", "B", "Cc"}, "Cc"},
      {"move into a folder", [&] { slots->moveSlot(a, folder); }, {"+", "F", "0", "B", "Cc"}, "Cc"},
      {"delete", [&] { slots->deleteSlot(e); }, {"+", "F", "B", "Cc"}, "Cc"},
  };
  int batches = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    // The local counter goes up by one per step, so a change delivered in two batches fails here,
    // as does one that brings none.
    EXPECT_EQ(gallery->batches, ++batches);
    EXPECT_EQ(titles(*gallery), step.titles);
    for (const auto& ip : grid->indexPathsForVisibleItems()) {
      auto cell = std::dynamic_pointer_cast<SkGalleryCell>(grid->cellForItemAtIndexPath(ip));
      // The cast is null for the reserved tile, which has no slot to compare.
      if (cell) {
        EXPECT_EQ(cell->slot(), gallery->slotAt(ip)) << ip.description();
      }
    }
    ASSERT_EQ(grid->indexPathsForSelectedItems().size(), 1u);
    // The index path moves while the record stays: C begins at item 3, then sits at 4 after the
    // insert, 4 after its own rename, 5 after the rename to the front, 4 when A leaves and 3 after
    // the deletion.
    EXPECT_EQ(gallery->slotAt(grid->indexPathsForSelectedItems()[0])->title().stringValue(), step.selected);
  }
  im_log_set_sink(nullptr);
  EXPECT_TRUE(outOfSync.empty());
}

TEST_F(GalleryScreenTest, BarsAndTilesCarryTheirIcons) {
  SketchSaveSlots::sharedSlots()->newFolderNamed("Trips");
  auto gallery = show();
  auto grid = gallery->collectionView();
  grid->layoutIfNeeded();
  EXPECT_TRUE(gallery->newFolderIcon()->image());
  EXPECT_TRUE(gallery->usageStatsIcon()->image());
  EXPECT_TRUE(gallery->leftBarItems().at(0)->image());  // the gear
  auto reserved = std::dynamic_pointer_cast<SkGalleryReservedCell>(grid->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 0)));
  // Trips is the one record in the library, so it stands right after the reserved tile.
  auto folder = std::dynamic_pointer_cast<SkGalleryCell>(grid->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(1, 0)));
  ASSERT_TRUE(reserved && folder);
  EXPECT_TRUE(reserved->imageView()->image());
  EXPECT_TRUE(folder->imageView()->image());
}

TEST_F(GalleryScreenTest, ReservedTileStaysFirstAndOutOfTheMenu) {
  auto gallery = show();
  auto& grid = *gallery->collectionView();
  auto item = [](long i) { return NSIndexPath::indexPathForItem(i, 0); };
  // A move aimed at item 0 is pushed on to 1; other targets stay as proposed. The library is
  // empty, so items 1 to 3 do not exist and the answers rest on the index alone. The reserved tile
  // refuses delete: yet still shows a menu, as it has commands of its own.
  struct Case {
    long proposed, landed;
    bool menuActions;
  } cases[] = {{0, 1, false}, {1, 1, true}, {3, 3, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(gallery->targetIndexPathForMoveFromItemAtIndexPath(grid, item(2), item(c.proposed)).item(), c.landed);
    EXPECT_EQ(gallery->canPerformActionForItemAtIndexPath(grid, "delete:", item(c.proposed), nullptr), c.menuActions);
    EXPECT_TRUE(gallery->shouldShowMenuForItemAtIndexPath(grid, item(c.proposed)));
  }
}

TEST_F(GalleryScreenTest, SketchWithoutSettingsIsNotOpened) {
  int posted = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      IMAppLoadSaveSlotNotification, NSAny(), [&](const NSNotification&) { ++posted; });
  show()->openSketch(sketch("Broken", nullptr, false));
  EXPECT_EQ(posted, 0);
  // The folder is remembered just for a sketch that really opens, so the default is still unset,
  // as the fixture's reset left it.
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->objectForKey("IMLastFolder").isNil());
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

}  // namespace

namespace {

// Starts each test in select mode with two sketches, at items 1 and 2. The root tabs are needed
// because the mode hides the tab bar.
class GallerySelectModeTest : public GalleryScreenTest {
 protected:
  void SetUp() override {
    GalleryScreenTest::SetUp();
    sketch("One");
    sketch("Two");
    gallery_ = SkGalleryController::make();
    tabs_ = showInTabs(gallery_);
    gallery_->handleSelectMode();
  }
  std::string leftTitle() { return gallery_->navigationItem().leftBarButtonItems().at(0)->title(); }
  // Toggles a tile as a touch would. Changing the selection from code does not tell the delegate,
  // so the gallery's callback is called by hand; without it the button title would not follow.
  void tap(long item) {
    auto grid = gallery_->collectionView();
    auto ip = NSIndexPath::indexPathForItem(item, 0);
    const auto& selected = grid->indexPathsForSelectedItems();
    if (std::find(selected.begin(), selected.end(), ip) != selected.end()) {
      grid->deselectItemAtIndexPath(ip, false);
      gallery_->didDeselectItemAtIndexPath(*grid, ip);
    } else {
      grid->selectItemAtIndexPath(ip, false, UICollectionViewScrollPositionNone);
      gallery_->didSelectItemAtIndexPath(*grid, ip);
    }
  }

  std::shared_ptr<UITabBarController> tabs_;
  std::shared_ptr<SkGalleryController> gallery_;
};

TEST_F(GallerySelectModeTest, SelectAllFlipsAndReservedTileStaysOut) {
  auto grid = gallery_->collectionView();
  EXPECT_TRUE(tabs_->tabBar()->isHidden());
  auto reserved = grid->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 0));
  ASSERT_TRUE(reserved);
  EXPECT_FLOAT_EQ(reserved->contentView()->alpha(), 0.3f);
  // The callback undoes the selection of the reserved tile, so nothing stays selected and the
  // button still offers Select All.
  tap(0);
  EXPECT_TRUE(grid->indexPathsForSelectedItems().empty());
  EXPECT_EQ(leftTitle(), "Select All");
  gallery_->handleSelectAll();
  EXPECT_EQ(grid->indexPathsForSelectedItems().size(), 2u);
  EXPECT_EQ(leftTitle(), "Deselect All");
  // The title follows the selection, not the last button pressed: with one of two sketches left it
  // offers Select All again, and the next tap completes the set.
  tap(1);
  EXPECT_EQ(leftTitle(), "Select All");
  tap(1);
  EXPECT_EQ(leftTitle(), "Deselect All");
  gallery_->handleSelectModeDone();
  EXPECT_TRUE(grid->indexPathsForSelectedItems().empty());
  EXPECT_FALSE(tabs_->tabBar()->isHidden());
  // Checks the cell fetched before leaving the mode, so the tile on screen itself is restored from
  // 0.3.
  EXPECT_FLOAT_EQ(reserved->contentView()->alpha(), 1.0f);
}

TEST_F(GallerySelectModeTest, DuplicatingTheSelectionAddsOneRecordEach) {
  auto grid = gallery_->collectionView();
  tap(1);
  tap(2);
  gallery_->handleSelectedDuplicateButton();
  // Select mode ends at once, before the copies have been waited for.
  EXPECT_FALSE(gallery_->selectModeActive());
  wait(1);
  gallery_->fetchSlots();
  // The reserved tile, the two sketches and their two copies.
  EXPECT_EQ(gallery_->numberOfItemsInSection(*grid, 0), 5);
}

}  // namespace
