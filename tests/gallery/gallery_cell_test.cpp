// The slot tile over a real library: a thumbnail fitted above the caption,
// a folder's icon, a missing thumbnail logged with the title still shown,
// the edit actions a folder and a sketch accept, and hover that animates
// only on a change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/SketchSaveSlots.h"
#include "documents/Slot.h"
#include "gallery/SkGalleryCell.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "tests/support/test_support.h"
#include "tests/gallery/gallery_fixture.h"

namespace {

// Drives one 93 by 113 tile with slots from the shared library and checks what it draws and which
// actions it accepts. sketch() makes a titled slot and, if given a size, a thumbnail for it;
// show() hands a slot to the tile and lays it out at once, so frames can be read straight after.
// Log lines are collected in log_ from SetUp to TearDown, which lets a failed thumbnail load be
// checked by its message.
class GalleryCellTest : public GalleryLibraryTest {
 protected:
  void SetUp() override {
    GalleryLibraryTest::SetUp();
    im_log_set_sink([this](std::string_view line) { log_.emplace_back(line); });
    cell_ = SkGalleryCell::make();
    cell_->setFrame(CGRectMake(0, 0, 93, 113));
    cell_->layoutIfNeeded();
  }
  void TearDown() override {
    // The sink captures this fixture, so it has to go before log_ is destroyed, or a later log
    // line would write to a dead object.
    im_log_set_sink(nullptr);
    GalleryLibraryTest::TearDown();
  }
  std::shared_ptr<Slot> sketch(const std::string& title, CGSize thumbnail) {
    auto slots = SketchSaveSlots::sharedSlots();
    auto s = slots->newSlot();
    s->setTitle(title);
    slots->saveChanges();
    // CGSizeZero skips the file and leaves a slot that has a title but no thumbnail.
    if (thumbnail.width > 0) {
      UIGraphicsBeginImageContext(thumbnail);
      auto image = UIGraphicsGetImageFromCurrentImageContext();
      UIGraphicsEndImageContext();
      std::filesystem::create_directories(s->path());
      EXPECT_TRUE(ns_data_write_to_file(UIImageJPEGRepresentation(image, 0.8), s->path() + "/thumbnail.jpg", true));
    }
    return s;
  }
  void show(const std::shared_ptr<Slot>& slot) {
    cell_->setSlot(slot);
    cell_->layoutIfNeeded();
  }

  inkmoor_test::TempDir home_;
  std::vector<std::string> log_;
  std::shared_ptr<SkGalleryCell> cell_;
};

TEST_F(GalleryCellTest, ThumbnailFitsAboveTheCaption) {
  show(sketch("Sea", CGSizeMake(400, 300)));
  CGRect picture = cell_->imageView()->frame();
  EXPECT_DOUBLE_EQ(picture.origin.x, 10);
  // The width of 73 is 93 less 10 on either side, and 400 by 300 scaled to it is 73 by 54.75. The
  // picture is centred on y 42 (14.625 + 27.375), the middle of a space from 10 to 74, just above
  // the caption at 79.
  EXPECT_DOUBLE_EQ(picture.origin.y, 14.625);
  EXPECT_DOUBLE_EQ(picture.size.width, 73);
  EXPECT_DOUBLE_EQ(picture.size.height, 54.75);
  CGRect caption = cell_->label()->frame();
  EXPECT_EQ(caption.origin.x, 10);
  EXPECT_EQ(caption.origin.y, 79);
  EXPECT_EQ(caption.size.width, 73);
  EXPECT_EQ(caption.size.height, 24);
  EXPECT_EQ(cell_->label()->text(), "Sea");
}

TEST_F(GalleryCellTest, MissingThumbnailIsLoggedAndTitleStays) {
  show(sketch("Lost", CGSizeZero));
  EXPECT_EQ(cell_->imageView()->image(), nullptr);
  EXPECT_EQ(cell_->label()->text(), "Lost");
  EXPECT_EQ(cell_->label()->frame().origin.y, 79);
  EXPECT_EQ(cell_->label()->frame().size.width, 73);
  // back() on an empty vector is undefined, so an empty log must end the test here.
  ASSERT_FALSE(log_.empty());
  EXPECT_NE(log_.back().find("Error loading thumbnail for Lost"), std::string::npos) << log_.back();
}

TEST_F(GalleryCellTest, NoSlotClearsPictureAndCaption) {
  show(sketch("Sea", CGSizeMake(40, 30)));
  // The same tile is reused after showing a picture, so anything left over from "Sea" would be
  // seen.
  show(nullptr);
  EXPECT_EQ(cell_->imageView()->image(), nullptr);
  EXPECT_EQ(cell_->label()->text(), "");
}

TEST_F(GalleryCellTest, ActionsFollowTheKindOfSlot) {
  auto folder = SketchSaveSlots::sharedSlots()->newFolderNamed("Trips");
  auto drawing = sketch("Sea", CGSizeZero);
  struct Case {
    const char* action;
    bool none, onFolder, onSketch;
  } cases[] = {
      {"delete:", true, true, true},           {"handleRename:", false, true, true},
      {"handleDuplicate:", false, false, true}, {"handleMove:", false, false, true},
      {"handlePreview:", false, false, true},   {"handleShare:", false, false, true},
      {"copy:", false, false, false},
  };
  // One tile goes through no slot, folder and sketch for each action, so an answer kept from the
  // slot before would fail the next check.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    show(nullptr);
    EXPECT_EQ(cell_->canPerformAction(c.action, nullptr), c.none);
    show(folder);
    EXPECT_EQ(cell_->canPerformAction(c.action, nullptr), c.onFolder);
    show(drawing);
    EXPECT_EQ(cell_->canPerformAction(c.action, nullptr), c.onSketch);
  }
  EXPECT_TRUE(cell_->canBecomeFirstResponder());
}

TEST_F(GalleryCellTest, HoverActsOnlyOnChange) {
  show(sketch("Sea", CGSizeMake(40, 30)));
  auto picture = cell_->imageView();
  // A mark on the picture that only an animation of the hover would undo.
  picture->setTransform(CGAffineTransformMakeScale(2, 2));
  // Hover is already off, so this call must not touch the transform; the scale of 2 shows that it
  // didn't.
  cell_->setHover(false);
  EXPECT_DOUBLE_EQ(picture->transform().a, 2);
  cell_->setHover(true);
  EXPECT_TRUE(cell_->hover());
  EXPECT_DOUBLE_EQ(picture->transform().a, 1.5);
  cell_->setHover(false);
  // Leaving hover brings back the plain scale of 1, not the 2 set by hand earlier.
  EXPECT_DOUBLE_EQ(picture->transform().a, 1);
}

}  // namespace
