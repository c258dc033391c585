// Duplicating from the gallery, counted by sqlite3 in the library's store:
// two selected sketches duplicated from the select mode's bar, then one
// more from a tile's edit menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "documents/SketchSaveSlots.h"
#include "documents/Slot.h"
#include "documents/Util.h"
#include "gallery/SkGalleryController.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITabBarController.h"
#include "tests/support/test_support.h"
#include "tests/gallery/gallery_fixture.h"

namespace {

class GallerySqliteTest : public GalleryLibraryTest {
 protected:
  // Sketch records as sqlite3 counts them (the root record has no parent).
  int sketchRows() {
    std::string out;
    const std::string db = Util::getPrivateDocsDir() + "/slots.db";
    EXPECT_EQ(inkmoor_test::runCommand("sqlite3 " + db + " 'SELECT COUNT(*) FROM ZSLOT WHERE ZFOLDER = 0 AND ZPARENT IS NOT NULL'", &out), 0)
        << out;
    return std::atoi(out.c_str());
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
  for (long item : {1, 2}) {
    grid->selectItemAtIndexPath(NSIndexPath::indexPathForItem(item, 0), false, UICollectionViewScrollPositionNone);
    gallery->didSelectItemAtIndexPath(*grid, NSIndexPath::indexPathForItem(item, 0));
  }
  gallery->handleSelectedDuplicateButton();
  wait(1);
  EXPECT_EQ(sketchRows(), 4);

  grid->layoutIfNeeded();
  auto tile = grid->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(1, 0));
  ASSERT_TRUE(tile);
  ASSERT_TRUE(tile->canPerformAction("handleDuplicate:", nullptr));
  EXPECT_TRUE(tile->performAction("handleDuplicate:", nullptr));
  wait(1);
  EXPECT_EQ(sketchRows(), 5);
  EXPECT_EQ(gallery->numberOfItemsInSection(*grid, 0), 6);  // the grid followed without a refetch
}

}  // namespace
