// The gallery as a person sees it, on a phone and a pad: the root with a
// folder, four thumbnails and the new-sketch tile, the top toolbar pulled
// out by a finger; then the select mode with two tiles selected. The
// pictures are written as PNG files and PIL opens them
// (INKMOOR_KEEP_PNG=<prefix> keeps copies as <prefix>-<device>[-select].png).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "documents/SketchSaveSlots.h"
#include "documents/Slot.h"
#include "gallery/SkGalleryController.h"
#include "panels/IMPanelHost.h"
#include "panels/IMStyle.h"
#include "platform/cg/cg_context.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIContextMenuView.h"
#include "platform/uikit/UIDragDropSystem.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITabBarController.h"
#include "platform/uikit/UIViewRenderer.h"
#include "tests/support/test_support.h"
#include "tests/gallery/gallery_fixture.h"
#include "util/UIColorAdditions.h"
#include "util/json_file.h"

namespace {

// Builds a small library, works the gallery with injected touches and pictures the window at
// chosen moments. Most checks are on the gallery's state; the pictures are held to their size and
// a minimum of colours.
class GalleryRenderTest : public GalleryLibraryTest {
 protected:
  void SetUp() override {
    GalleryLibraryTest::SetUp();
    darkTheme();
  }
  // Fills the shared slots, so it has to run before a gallery is made to show them.
  static void library() {
    auto slots = SketchSaveSlots::sharedSlots();
    slots->newFolderNamed("Trips");
    for (int i = 0; i < 4; ++i) {
      auto s = slots->newSlot();
      s->setTitle("Sketch " + std::to_string(i + 1));
      slots->saveChanges();
      // Even sketches are wide and odd ones tall, so the tiles have to cope with both shapes.
      const CGSize size = i % 2 ? CGSizeMake(300, 400) : CGSizeMake(400, 300);
      UIGraphicsBeginImageContext(size);
      CGContextRef c = UIGraphicsGetCurrentContext();
      // The fill moves with the index, from (0.2, 0.5, 0.8) for the first sketch to (0.8, 0.5,
      // 0.35) for the fourth, which makes the tiles easy to tell apart in the pictures.
      CGContextSetRGBFillColor(c, 0.2 + 0.2 * i, 0.5, 0.8 - 0.15 * i, 1);
      CGContextFillRect(c, CGRectMake(0, 0, size.width, size.height));
      CGContextSetRGBFillColor(c, 1, 1, 1, 1);
      CGContextFillEllipseInRect(c, CGRectMake(size.width / 4, size.height / 4, size.width / 2, size.height / 2));
      // Has to come before the context is ended, since it reads from the current one.
      auto image = UIGraphicsGetImageFromCurrentImageContext();
      UIGraphicsEndImageContext();
      // The thumbnail is written straight into the slot's folder, which therefore has to exist
      // first.
      std::filesystem::create_directories(s->path());
      ns_data_write_to_file(UIImageJPEGRepresentation(image, 0.8), s->path() + "/thumbnail.jpg", true);
    }
  }
  // A finger from the middle of the grid pulls the content down 40 points and lets go.
  void pullToolbar(UIScrollView& grid) {
    // Touches are given in window coordinates, so the middle of the grid is converted to them.
    CGRect f = grid.convertRectToView(grid.bounds(), nullptr);
    CGPoint p{CGRectGetMidX(f), CGRectGetMidY(f)};
    injector_->down(0, p, t_ += 0.01);
    // Read once before the pull. The toolbar's opening can change the inset, and the target must
    // not move along with it.
    const CGFloat rest = -grid.adjustedContentInset().top;
    // One point per move and at most 400 moves, so a grid that refuses to scroll ends the loop
    // instead of hanging the test.
    for (int i = 0; i < 400 && grid.contentOffset().y > rest - 40; ++i) {
      p.y += 1;
      injector_->move(0, p, t_ += 0.01);
    }
    injector_->up(0, p, t_ += 0.01);
    wait(1);
  }
  void write(const std::string& name, CGSize screen) {
    window_->layoutIfNeeded();
    const std::string png = (home_.path() / (name + ".png")).string();
    ASSERT_TRUE(UIViewWritePNG(window_, png));
    if (const char* keep = std::getenv("INKMOOR_KEEP_PNG")) UIViewWritePNG(window_, std::string(keep) + "-" + name + ".png");
    std::string out;
    // The picture must have one pixel for each point of the screen. A blank or nearly blank page
    // has few colours, so the check for more than 20 catches a window that was not really drawn.
    EXPECT_EQ(inkmoor_test::runPython(R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]); im.load()
assert im.size == (int(sys.argv[2]), int(sys.argv[3])), im.size
colours = len(set(im.convert("RGB").getdata()))
assert colours > 20, colours
)",
                                      png + " " + std::to_string(int(screen.width)) + " " +
                                          std::to_string(int(screen.height)),
                                      &out),
              0)
        << out;
  }

  // Shared by the gestures of a test, so that event times keep rising from one gesture to the
  // next.
  double t_ = 100;
};

TEST_F(GalleryRenderTest, RootThenSelectModeOnPhoneAndPad) {
  library();
  struct Case {
    const char* name;
    ImDeviceProfile device;
  } cases[] = {{"phone", im_device_phone()}, {"pad", im_device_pad_pro()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The profile and the window size are set before the gallery is made, so that it is built for
    // this device from the start.
    im_device_set_profile(c.device);
    const CGSize screen = CGSizeMake(c.device.screenWidth, c.device.screenHeight);
    window_->setFrame(CGRectMake(0, 0, screen.width, screen.height));
    auto gallery = SkGalleryController::make();
    auto tabs = showInTabs(gallery);
    auto grid = gallery->collectionView();
    pullToolbar(*grid);
    EXPECT_FALSE(gallery->toolbarHidden());
    write(c.name, screen);

    gallery->handleSelectMode();
    for (long item : {2, 3}) {
      grid->selectItemAtIndexPath(NSIndexPath::indexPathForItem(item, 0), false, UICollectionViewScrollPositionNone);
      // Selecting from code does not call the delegate, as a tap would, so the test tells the
      // gallery itself. The first call marks the tile, the second lets the gallery act on it.
      gallery->didSelectItemAtIndexPath(*grid, NSIndexPath::indexPathForItem(item, 0));
    }
    wait(1);
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    const CGRect bar = gallery->bottomToolbar()->convertRectToView(gallery->bottomToolbar()->bounds(), nullptr);
    // The bar that replaces the tab bar must not hang over the bottom of the screen.
    EXPECT_LE(CGRectGetMaxY(bar), screen.height);
    write(std::string(c.name) + "-select", screen);
    // Lets go of this device's screens before the profile changes for the next round.
    window_->setRootViewController(nullptr);
  }
}

// A long press opens a sketch tile's context menu; then the folder popover
// of the same tile.
TEST_F(GalleryRenderTest, ContextMenuThenMovePopover) {
  // A program-wide hook that lets the popover load its layout from the source tree. It is cleared
  // at the end, so that later tests do not inherit it.
  IMPanelHost::resourceJson() = [](const std::string& layout) {
    return json_load_file((inkmoor_test::sourceDir() / "resources" / layout).string());
  };
  library();
  SketchSaveSlots::sharedSlots()->newFolderNamed("Harbour");
  im_device_set_profile(im_device_phone());
  const auto device = im_device_phone();
  const CGSize screen = CGSizeMake(device.screenWidth, device.screenHeight);
  window_->setFrame(CGRectMake(0, 0, screen.width, screen.height));
  auto gallery = SkGalleryController::make();
  showInTabs(gallery);
  // Sorting by title gives a known order, so that a fixed index can stand for a sketch; the
  // assertion below confirms it.
  gallery->applySort(Slot::kSortTitle);
  auto grid = gallery->collectionView();
  // The tile's frame is asked for below, and it is correct only after the new order has been laid
  // out.
  grid->layoutIfNeeded();
  const long item = 3;
  auto slot = gallery->slotAt(NSIndexPath::indexPathForItem(item, 0));
  ASSERT_TRUE(slot && !slot->folder());
  CGRect r = grid->convertRectToView(grid->layoutAttributesForItemAtIndexPath({0, item})->frame, nullptr);
  CGPoint p{CGRectGetMidX(r), CGRectGetMidY(r)};
  injector_->down(0, p, t_ += 0.01);
  // Longer than the usual half second of a long press, with the finger kept still.
  wait(0.6);
  injector_->up(0, p, t_ += 0.01);
  auto menu = UIContextMenuView::visibleMenu();
  ASSERT_TRUE(menu);
  write("phone-context-menu", screen);
  // The menu has to be gone, closing animation included, or it would show up in the popover's
  // picture.
  menu->dismiss();
  wait(1);

  // Opens the popover directly for the same slot, without going through the menu item.
  gallery->promptMove(slot);
  wait(1);
  ASSERT_TRUE(gallery->movePopover());
  write("phone-move-popover", screen);
  window_->setRootViewController(nullptr);
  IMPanelHost::resourceJson() = nullptr;
}

// A finger drags a sketch onto a folder tile (pictured while the folder
// is highlighted under it), then lets go: the sketch leaves the grid.
TEST_F(GalleryRenderTest, ScriptedDropIntoAFolder) {
  library();
  // Kept for the comparison at the end: the sketch must have exactly this folder as its parent.
  auto harbour = SketchSaveSlots::sharedSlots()->newFolderNamed("Harbour");
  im_device_set_profile(im_device_phone());
  const auto device = im_device_phone();
  const CGSize screen = CGSizeMake(device.screenWidth, device.screenHeight);
  window_->setFrame(CGRectMake(0, 0, screen.width, screen.height));
  auto gallery = SkGalleryController::make();
  showInTabs(gallery);
  gallery->applySort(Slot::kSortTitle);
  auto grid = gallery->collectionView();
  grid->layoutIfNeeded();
  // Gives a tile's middle in window coordinates, where the injected finger moves.
  auto centre = [&](long item) {
    CGRect r = grid->convertRectToView(grid->layoutAttributesForItemAtIndexPath({0, item})->frame, nullptr);
    return CGPoint{CGRectGetMidX(r), CGRectGetMidY(r)};
  };
  auto slot = gallery->slotAt(NSIndexPath::indexPathForItem(4, 0));
  ASSERT_TRUE(slot && !slot->folder());
  // Makes sure the drop target is the folder, so that a change in the order fails here and not as
  // a puzzling drop.
  ASSERT_EQ(gallery->slotAt(NSIndexPath::indexPathForItem(1, 0)), harbour);
  CGPoint from = centre(4), to = centre(1);
  injector_->down(0, from, t_ += 0.01);
  // Holding still first is what lifts the tile; moving at once would scroll the grid.
  wait(0.6);
  // Eight equal steps along a straight line, the last one exactly on the folder's middle. The
  // short wait after each step gives the drag time to follow and to highlight what lies below.
  for (int i = 1; i <= 8; ++i) {
    injector_->move(0, {from.x + (to.x - from.x) * i / 8, from.y + (to.y - from.y) * i / 8}, t_ += 0.02);
    wait(0.02);
  }
  // Checked while the finger is still down, since the drag and its proposed operation end with the
  // lift.
  ASSERT_TRUE(UIDragDropSystem::isDragging());
  EXPECT_EQ(UIDragDropSystem::currentOperation(), UIDropOperationMove);
  write("phone-drag-over-folder", screen);
  injector_->up(0, to, t_ += 0.01);
  wait(1);
  // The drop has to change the library itself and not just the grid, so the slot's parent is
  // checked.
  EXPECT_EQ(slot->parent(), harbour);
  write("phone-after-drop", screen);
  window_->setRootViewController(nullptr);
}

}  // namespace
