// The image library over a real preset folder: which tips and textures it
// lists (one per byte size, no hidden folders, packages or loose files),
// the grid's item size per width and device, the cell's fitted picture,
// and what Cancel and a tap hand back.
#include <gtest/gtest.h>

#include "platform/foundation/im_device.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UINavigationController.h"
#include "tests/support/solid_png.h"
#include "tests/toolsettings/preset_fixture.h"
#include "toolsettings/IMImageLibraryCell.h"
#include "toolsettings/IMImageLibraryViewController.h"

namespace {

using namespace preset_fixture;

std::string png(int w, int h, uint32_t rgb) {
  const auto bytes = inkmoor_test::solidPng(w, h, rgb);
  return std::string(bytes.begin(), bytes.end());
}

class ImageLibrary : public PresetFixture {
 protected:
  void TearDown() override {
    im_device_reset_profile();
    PresetFixture::TearDown();
  }
  std::string member(const std::string& folder, const std::string& name) const {
    return (presets() / folder / name).string();
  }
  std::shared_ptr<IMImageLibraryViewController> presentLibrary(const std::string& kind) {
    auto library = IMImageLibraryViewController::initWithKind(kind);
    window_->rootViewController()->presentViewController(UINavigationController::make(library), false);
    EXPECT_TRUE(im_run_loop_run_until([&] { return library->listed(); }, 10));
    return library;
  }
  bool closed() {
    const bool gone = im_run_loop_run_until([&] { return !window_->rootViewController()->presentedViewController(); }, 5);
    im_run_loop_drain();
    return gone;
  }
};

TEST_F(ImageLibrary, ListsOneImagePerByteSizeFromVisiblePresetFolders) {
  EXPECT_TRUE(IMImageLibraryViewController::listImageFiles(true).empty());  // no presets folder yet
  // Only byte sizes count: the members are bytes of chosen lengths.
  writeFile(presets() / "A" / "0.png", std::string(100, 'a'));
  writeFile(presets() / "A" / "pattern.png", std::string(50, 'p'));
  writeFile(presets() / "B" / "0.png", std::string(100, 'b'));  // another picture of the same size
  writeFile(presets() / "C" / "0.png", std::string(120, 'c'));
  writeFile(presets() / "D" / "pattern.png", std::string(60, 'd'));
  writeFile(presets() / ".hidden" / "0.png", std::string(130, 'h'));
  writeFile(presets() / ".hidden" / "pattern.png", std::string(70, 'h'));
  writeFile(presets() / "Pack.inkmoorPreset", std::string(140, 'z'));
  writeFile(presets() / "0.png", std::string(150, 'l'));
  writeFile(presets() / "pattern.png", std::string(80, 'l'));
  const std::vector<std::string> tips = {member("A", "0.png"), member("C", "0.png")};
  const std::vector<std::string> textures = {member("A", "pattern.png"), member("D", "pattern.png")};
  EXPECT_EQ(IMImageLibraryViewController::listImageFiles(true), tips);
  EXPECT_EQ(IMImageLibraryViewController::listImageFiles(false), textures);

  // The controller's own scan, arriving on the main queue.
  for (const auto& [kind, expected] : {std::pair{"shape", tips}, std::pair{"pattern", textures}}) {
    auto library = presentLibrary(kind);
    EXPECT_EQ(library->imagePaths(), expected) << kind;
    EXPECT_EQ(library->title(), std::string(kind) == "shape" ? "Shape Library" : "Texture Library");
    EXPECT_EQ(library->collectionView()->numberOfItemsInSection(0), 2);
    library->dismissViewControllerAnimated(false);
    im_run_loop_drain();
  }
}

TEST_F(ImageLibrary, ItemSizeFollowsTheWidthAndTheDevice) {
  const struct {
    bool pad;
    CGFloat width;
    CGSize item;
  } cases[] = {{false, 320, {93, 113}}, {true, 768, {141, 161}}, {true, 1024, {159, 179}}, {true, 2000, {274, 294}},
               {false, 100, {20, 40}},  {false, 600, {137, 157}}};
  for (const auto& c : cases) {
    im_device_set_profile(c.pad ? im_device_pad_pro() : im_device_phone());
    auto library = IMImageLibraryViewController::initWithKind("shape");
    EXPECT_EQ(library->collectionViewLayout()->itemSize().width, 192);  // until the view appears
    library->view()->setFrame(CGRectMake(0, 0, c.width, 600));
    library->viewWillAppear(false);
    const CGSize item = library->collectionViewLayout()->itemSize();
    EXPECT_EQ(item.width, c.item.width) << c.width << (c.pad ? " pad" : " phone");
    EXPECT_EQ(item.height, c.item.height) << c.width;
    library->viewWillTransitionToSize(CGSizeMake(768, 1024));
    const CGSize turned = IMImageLibraryViewController::itemSizeForWidth(768);
    EXPECT_EQ(library->collectionViewLayout()->itemSize().width, turned.width);
    EXPECT_EQ(library->collectionViewLayout()->sectionInset().left, 10);
  }
}

// A 200 x 100 picture in a 141 x 161 cell: 121 x 60.5, centred in the
// cell less 10 on each side. An unreadable file shows no picture.
TEST_F(ImageLibrary, CellFitsThePictureInsideTenPointsAndAnUnreadableFileShowsNothing) {
  writeFile(presets() / "A" / "0.png", png(200, 100, 0x336699));
  writeFile(presets() / "B" / "0.png", "not a png at all");
  auto library = presentLibrary("shape");
  ASSERT_EQ(library->imagePaths().size(), 2u);
  library->collectionViewLayout()->setItemSize(CGSizeMake(141, 161));
  auto grid = library->collectionView();
  auto cell = std::static_pointer_cast<IMImageLibraryCell>(library->cellForItemAtIndexPath(*grid, NSIndexPath::indexPathForItem(0, 0)));
  cell->setFrame(CGRectMake(0, 0, 141, 161));
  cell->layoutSubviews();
  const CGRect f = cell->imageView()->frame();
  EXPECT_DOUBLE_EQ(f.size.width, 121);
  EXPECT_DOUBLE_EQ(f.size.height, 60.5);
  EXPECT_DOUBLE_EQ(f.origin.x, 10);
  EXPECT_DOUBLE_EQ(f.origin.y, 10 + (141 - 60.5) / 2);
  EXPECT_EQ(cell->imageView()->layer()->cornerRadius(), 4);
  EXPECT_EQ(cell->selectedBackgroundView()->layer()->cornerRadius(), 8);
  auto broken = std::static_pointer_cast<IMImageLibraryCell>(library->cellForItemAtIndexPath(*grid, NSIndexPath::indexPathForItem(1, 0)));
  EXPECT_EQ(broken->imageView()->image(), nullptr);
}

TEST_F(ImageLibrary, CancelCallsNoBlockAndATapHandsOnThePathOnce) {
  writeFile(presets() / "A" / "pattern.png", png(4, 4, 0x777777));
  std::vector<std::string> chosen;
  {
    auto library = presentLibrary("pattern");
    library->setSelectBlock([&](const std::string& path) { chosen.push_back(path); });
    ASSERT_TRUE(library->navigationItem().leftBarButtonItem());
    library->navigationItem().leftBarButtonItem()->performAction();
    EXPECT_TRUE(closed());
    EXPECT_TRUE(chosen.empty());
  }
  {
    auto library = presentLibrary("pattern");
    library->didSelectItemAtIndexPath(*library->collectionView(), NSIndexPath::indexPathForItem(0, 0));  // no block: nothing
    im_run_loop_drain();
    EXPECT_TRUE(window_->rootViewController()->presentedViewController());
    library->setSelectBlock([&](const std::string& path) { chosen.push_back(path); });
    library->didSelectItemAtIndexPath(*library->collectionView(), NSIndexPath::indexPathForItem(0, 0));
    EXPECT_TRUE(closed());
    EXPECT_EQ(chosen, std::vector<std::string>{member("A", "pattern.png")});
  }
}

}  // namespace
