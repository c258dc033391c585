// New drawings from the shell: a picture brought within the largest
// texture and saved into a new active slot, and the new-canvas dialog,
// whose cancel makes nothing.
#include "canvas/SketchView.h"
#include "documents/IMSketchFileReader.h"
#include "documents/Slot.h"
#include "gallery/NewSketchViewController2.h"
#include "gallery/SkGalleryNotifications.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/uikit/UIImage.h"
#include "tests/app/app_delegate_fixture.h"
#include "util/image.h"

namespace {

using app_delegate_fixture::AppDelegateTest;

TEST(AppNewSketchSize, PicturesFitTheLargestTextureKeepingTheirShape) {
  const struct {
    CGSize pixels;
    double maxSide;
    CGSize size;
  } cases[] = {
      {{20000, 10000}, 16384, {16384, 8192}},
      {{10000, 20000}, 16384, {8192, 16384}},
      {{16384, 16384}, 16384, {16384, 16384}},
      {{16385, 100}, 16384, {16384, 99}},
      {{640, 480}, 16384, {640, 480}},
      {{8193, 3}, 8192, {8192, 2}},
      {{100000, 1}, 16384, {16384, 1}},  // never a side of nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.pixels.width) + "x" + std::to_string(c.pixels.height));
    const CGSize size = AppDelegate::newSketchImageSize(c.pixels, c.maxSide);
    EXPECT_EQ(size.width, c.size.width);
    EXPECT_EQ(size.height, c.size.height);
  }
}

class AppNewSketchTest : public AppDelegateTest {
 protected:
  static std::shared_ptr<UIImage> picture(uint32_t width, uint32_t height) {
    CGContextRef context = bitmap_context_create(width, height);
    CGContextSetRGBFillColor(context, 1, 0, 0, 1);
    CGContextFillRect(context, CGRectMake(0, 0, width, height));
    auto image = UIImage::imageWithCGImage(CGBitmapContextCreateImage(context));
    bitmap_context_release(context);
    return image;
  }
  static std::string activeSlotId() {
    const NSAny id = SketchSaveSlots::sharedSlots()->activeSlotId();
    return id.isString() ? id.string() : "";
  }
  static std::string lastSlotUuid() {
    const NSAny uuid = NSUserDefaults::standardUserDefaults()->objectForKey("IMLastSlotUUID");
    return uuid.isString() ? uuid.string() : "";
  }
  // Waits for the canvas's save and reads the slot's stored settings.
  NSAny savedSettings(const std::shared_ptr<Slot>& slot) {
    drawingScreen()->sketchView()->flushQueue();
    im_run_loop_drain();
    auto reader = IMSketchFileReader::load(slot->path());
    return reader ? reader->readSettings() : NSAny();
  }
};

TEST_F(AppNewSketchTest, APictureWiderThanTheLargestTextureOpensScaledInANewActiveSlot) {
  auto folder = SketchSaveSlots::sharedSlots()->newFolderNamed("Pictures");
  post(IMAppNewSketchNotification,
       NSAny::dictionary({{"folder", NSAny::object(folder)}, {"image", NSAny::object(picture(16400, 100))}}));
  auto screen = drawingScreen();
  ASSERT_TRUE(screen && screen->sketchView());
  const CGSize size = screen->sketchView()->getCanvasSize();
  EXPECT_EQ(size.width, 16384);
  EXPECT_EQ(size.height, 99);
  const auto slots = SketchSaveSlots::queryAllSketchSlots();
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_EQ(slots[0]->title().string(), "Untitled");
  EXPECT_EQ(slots[0]->parent(), folder);
  EXPECT_EQ(activeSlotId(), slots[0]->uuid());
  EXPECT_EQ(lastSlotUuid(), slots[0]->uuid());
  const NSAny settings = savedSettings(slots[0]);
  EXPECT_EQ(settings["Width"].integerValue(), 16384);
  EXPECT_EQ(settings["Height"].integerValue(), 99);
}

TEST_F(AppNewSketchTest, ACancelledDialogMakesNothingAndCreateMakesTheSlot) {
  const auto before = root();
  post(IMAppRunCommandNotification, NSAny("sketch-create"));
  auto nav = std::dynamic_pointer_cast<UINavigationController>(presented());
  ASSERT_TRUE(nav && !nav->viewControllers().empty());
  auto dialog = std::dynamic_pointer_cast<NewSketchViewController2>(nav->viewControllers().front());
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->preferredContentSize().width, 589);
  EXPECT_EQ(dialog->preferredContentSize().height, 579);
  dialog->cancelTapped();
  im_run_loop_run_for(0.5);
  EXPECT_FALSE(presented());
  EXPECT_EQ(root(), before);
  EXPECT_TRUE(SketchSaveSlots::queryAllSketchSlots().empty());
  EXPECT_EQ(lastSlotUuid(), "");

  post(IMAppNewSketchNotification, NSAny::dictionary({{"folder", NSAny::null()}}));
  nav = std::dynamic_pointer_cast<UINavigationController>(presented());
  ASSERT_TRUE(nav && !nav->viewControllers().empty());
  dialog = std::dynamic_pointer_cast<NewSketchViewController2>(nav->viewControllers().front());
  ASSERT_TRUE(dialog);
  dialog->loadViewIfNeeded();
  const CGSize chosen = dialog->resolution();
  dialog->onCreate();
  im_run_loop_run_for(0.5);
  ASSERT_TRUE(drawingScreen() && drawingScreen()->sketchView());
  EXPECT_EQ(drawingScreen()->sketchView()->getCanvasSize().width, chosen.width);
  EXPECT_EQ(drawingScreen()->sketchView()->getCanvasSize().height, chosen.height);
  const auto slots = SketchSaveSlots::queryAllSketchSlots();
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_FALSE(slots[0]->parent() && slots[0]->parent()->parent()) << "made at the top level";
  EXPECT_EQ(activeSlotId(), slots[0]->uuid());
  EXPECT_EQ(savedSettings(slots[0])["Width"].integerValue(), int64_t(chosen.width));
}

}  // namespace
