// The gallery's changes as sqlite3 and plistlib read them from the
// library's store and the slot folders: duplicates, a cancelled and a
// confirmed deletion, a reorder made by dragging a tile, and a rename.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "documents/SketchSaveSlots.h"
#include "documents/Slot.h"
#include "documents/Util.h"
#include "gallery/SkGalleryController.h"
#include "panels/IMAlertController.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_property_list.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UITextField.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITabBarController.h"
#include "tests/support/test_support.h"
#include "tests/gallery/gallery_fixture.h"

namespace {

// Each helper goes through the sqlite3 program and the file slots.db, not through the app's own
// objects, so a change that stayed in memory does not pass.
class GallerySqliteTest : public GalleryLibraryTest {
 protected:
  // Sketch records as sqlite3 counts them (the root record has no parent).
  int sketchRows() {
    // The helper returns a value, so it must use EXPECT: the ASSERT macros of gtest return from a
    // void function. When sqlite3 fails, its output goes into the failure message and atoi turns
    // text without a leading number into 0.
    std::string out;
    const std::string db = Util::getPrivateDocsDir() + "/slots.db";
    EXPECT_EQ(inkmoor_test::runCommand("sqlite3 " + db + " 'SELECT COUNT(*) FROM ZSLOT WHERE ZFOLDER = 0 AND ZPARENT IS NOT NULL'", &out), 0)
        << out;
    return std::atoi(out.c_str());
  }
  static std::string sqlite(const std::string& sql) {
    std::string out;
    const std::string db = Util::getPrivateDocsDir() + "/slots.db";
    // The SQL stands between single quotes for the shell, so a statement passed here must not
    // contain a single quote itself.
    EXPECT_EQ(inkmoor_test::runCommand("sqlite3 " + db + " '" + sql + "'", &out), 0) << out;
    return out;
  }
  // Gives null when the topmost controller is missing or is of another type. The callers therefore
  // assert on it before they read a title or tap an action.
  static std::shared_ptr<UIAlertController> alert() {
    return std::dynamic_pointer_cast<UIAlertController>(IMAlertController::topMostController());
  }
};

TEST_F(GallerySqliteTest, DuplicatesLandInTheStore) {
  sketch("One");
  sketch("Two");
  auto gallery = SkGalleryController::make();
  showInTabs(gallery);
  auto grid = gallery->collectionView();
  ASSERT_EQ(sketchRows(), 2);

  gallery->handleSelectMode();
  // The sketches start at item 1, because one other item comes first in the grid. Selecting from
  // code does not notify the delegate in UIKit, so the delegate method is called by hand to let
  // the controller learn of the choice.
  for (long item : {1, 2}) {
    grid->selectItemAtIndexPath(NSIndexPath::indexPathForItem(item, 0), false, UICollectionViewScrollPositionNone);
    gallery->didSelectItemAtIndexPath(*grid, NSIndexPath::indexPathForItem(item, 0));
  }
  gallery->handleSelectedDuplicateButton();
  wait(1);
  // Two sketches and a copy of each make 4 rows.
  EXPECT_EQ(sketchRows(), 4);

  // The new items need a layout pass before a cell can be asked for: in UIKit
  // cellForItemAtIndexPath returns nothing for an item that has no visible cell.
  grid->layoutIfNeeded();
  auto tile = grid->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(1, 0));
  ASSERT_TRUE(tile);
  ASSERT_TRUE(tile->canPerformAction("handleDuplicate:", nullptr));
  EXPECT_TRUE(tile->performAction("handleDuplicate:", nullptr));
  wait(1);
  EXPECT_EQ(sketchRows(), 5);
  // Five sketches and the item in front of them make 6.
  EXPECT_EQ(gallery->numberOfItemsInSection(*grid, 0), 6);  // the grid followed without a refetch
}

TEST_F(GallerySqliteTest, CancelledDeleteLeavesTheStoreConfirmedDeleteEmptiesIt) {
  auto folder = SketchSaveSlots::sharedSlots()->newFolderNamed("Trips");
  for (const char* t : {"t1", "t2", "t3"}) sketch(t, folder);
  auto loose = sketch("Loose");
  auto gallery = SkGalleryController::make();
  showInTabs(gallery);
  // The dump is the whole database as SQL text, so comparing two dumps shows a change in any table
  // or row, not just a missing sketch. The search for "Loose" proves that the dump has content;
  // two empty outputs would also be equal.
  const std::string before = sqlite(".dump");
  ASSERT_NE(before.find("Loose"), std::string::npos);

  gallery->deleteSlots({folder, loose});
  wait(1);
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->title(), "Delete sketches?");
  ASSERT_TRUE(alert()->tapActionWithTitle("Cancel"));
  wait(1);
  EXPECT_EQ(sqlite(".dump"), before);
  EXPECT_TRUE(std::filesystem::is_directory(loose->path()));

  gallery->deleteSlots({folder, loose});
  wait(1);
  ASSERT_TRUE(alert());
  ASSERT_TRUE(alert()->tapActionWithTitle("Delete"));
  wait(1);
  // Deleting the folder takes its three sketches with it, and "Loose" goes too, so just the record
  // without a parent may remain. sqlite3 ends its answer with a line break, hence "0\n".
  EXPECT_EQ(sqlite("SELECT COUNT(*) FROM ZSLOT WHERE ZPARENT IS NOT NULL"), "0\n");
  EXPECT_FALSE(std::filesystem::exists(loose->path()));
}

// One sketch dragged by a finger onto another's place in manual order.
TEST_F(GallerySqliteTest, ReorderByDragIsStored) {
  im_device_set_profile(im_device_phone());
  for (const char* t : {"One", "Two", "Three", "Four"}) sketch(t);
  // The manual order is stored before the controller is made, so the gallery comes up with it.
  NSUserDefaults::standardUserDefaults()->setObject(NSAny(Slot::sortName(Slot::kSortManual)),
                                                    SkGalleryController::kSortKey);
  auto gallery = SkGalleryController::make();
  showInTabs(gallery);
  // The highest ZORDER comes first, and a newer sketch has the higher number: "Four" heads the
  // list although it was made last.
  const std::string order = "SELECT ZTITLE FROM ZSLOT WHERE ZPARENT IS NOT NULL ORDER BY ZORDER DESC";
  ASSERT_EQ(sqlite(order), "Four\nThree\nTwo\nOne\n");
  // Item 1 is "Four" and item 3 is "Two". The dragged tile takes the place of its target and the
  // tiles between move up one: Three, Two, Four, One.
  ASSERT_TRUE(dragTile(*gallery, NSIndexPath::indexPathForItem(1, 0), NSIndexPath::indexPathForItem(3, 0)));
  EXPECT_EQ(sqlite(order), "Three\nTwo\nFour\nOne\n");
  // Below the last tile, where no tile is: the last place.
  auto grid = gallery->collectionView();
  // The index path is section 0, item 4, the tile of "One". Converting to a null view gives window
  // coordinates, as in UIKit.
  CGRect lastTile = grid->convertRectToView(grid->layoutAttributesForItemAtIndexPath({0, 4})->frame, nullptr);
  CGPoint below{CGRectGetMidX(lastTile), CGRectGetMaxY(lastTile) + 10};
  // Starts as Cancel, so the Move found after the drag must have been reported by the drag itself.
  UIDropOperation proposed = UIDropOperationCancel;
  ASSERT_TRUE(dragTile(*gallery, NSIndexPath::indexPathForItem(1, 0), below, &proposed));
  EXPECT_EQ(proposed, UIDropOperationMove);
  EXPECT_EQ(sqlite(order), "Two\nFour\nOne\nThree\n");
  // The stored numbers run from 3 down to 0 after two moves, without gaps or duplicates, so the
  // order by ZORDER is unambiguous.
  EXPECT_EQ(sqlite("SELECT ZORDER FROM ZSLOT WHERE ZPARENT IS NOT NULL ORDER BY ZORDER DESC"), "3\n2\n1\n0\n");
}

TEST_F(GallerySqliteTest, RenameReachesTheSettingsTitle) {
  auto slot = sketch("Untitled");
  ns_data_write_to_file(NSPropertyListSerialization::dataWithPropertyList(
                            NSAny::dictionary({{"Title", NSAny::string("Untitled")}, {"Width", 64}}),
                            NSPropertyListBinaryFormat_v1_0),
                        slot->path() + "/settings.plist", true);
  auto gallery = SkGalleryController::make();
  showInTabs(gallery);
  // The second pass renames the same slot from "Harbour at dusk" to an empty title, which has to
  // be stored as empty and not refused or replaced.
  for (const char* answer : {"Harbour at dusk", ""}) {
    SCOPED_TRACE(answer);
    gallery->handleRename(slot);
    wait(1);
    ASSERT_TRUE(alert());
    ASSERT_EQ(alert()->textFields().size(), 1u);
    alert()->textFields()[0]->setText(answer);
    ASSERT_TRUE(alert()->tapActionWithTitle("OK"));
    wait(1);
    std::string out;
    // plistlib recognises binary and XML property lists by itself, so the check does not depend on
    // the form in which the rename writes the file.
    EXPECT_EQ(inkmoor_test::runPython(R"(
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    print(repr(plistlib.load(f)["Title"]))
)",
                                      "'" + slot->path() + "/settings.plist'", &out),
              0)
        << out;
    // repr puts the title in quotes and print adds the line break. An empty title thus reads as
    // two quotes, which differs from a script that printed nothing.
    EXPECT_EQ(out, "'" + std::string(answer) + "'\n");
  }
}

}  // namespace
