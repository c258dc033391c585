// The three Photos choices as PIL reads the files the photo library got:
// a JPEG at full quality (every quantisation step 1), an opaque PNG and a
// PNG that keeps the empty canvas transparent; a writer error keeps the
// screen up with "Error", and Cancel is enabled again in every outcome.
// The templates screen is an empty, titled grid.
#include <gtest/gtest.h>

#include "canvas/SketchView.h"
#include "gallery/ExportToPhotosViewController.h"
#include "gallery/SkTemplatesController.h"
#include "panels/ActivityView.h"
#include "platform/metal/metal_execution.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UIPhotoLibrary.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "raster/IMLayer.h"
#include "tests/gallery/gallery_export_fixture.h"

namespace {

using inkmoor_test::runPython;

// The photo library is one shared object, so its folder and failure are set for each test and
// cleared afterwards.
class PhotosExportTest : public GalleryExportTest {
 protected:
  void SetUp() override {
    GalleryExportTest::SetUp();
    photos_ = (home_.path() / "photos").string();
    std::filesystem::create_directories(photos_);
    UIPhotoLibrary::sharedPhotoLibrary()->setFolder(photos_);
    // Starts without a failure, whatever was set on the shared library before.
    UIPhotoLibrary::sharedPhotoLibrary()->setFailure(nullptr);
    canvas_ = SketchView::create();
    // The left half of the first layer is red; the rest stays empty.
    const CGSize size = canvas_->getLayer(0)->size();
    // The buffer holds exactly the pixels of the rectangle passed to setBits. 0xffff0000 is opaque
    // red, with alpha in the top byte.
    std::vector<uint32_t> px(size_t(size.width / 2) * size_t(size.height), 0xffff0000u);
    canvas_->getLayer(0)->setBits(px.data(), CGRectMake(0, 0, size.width / 2, size.height));
  }
  void TearDown() override {
    UIPhotoLibrary::sharedPhotoLibrary()->setFailure(nullptr);
    UIPhotoLibrary::sharedPhotoLibrary()->setFolder("");
    // The canvas is unloaded before its last reference here is dropped; the test covers a SetUp
    // that ended before making it.
    if (canvas_) canvas_->unload();
    canvas_.reset();
    GalleryExportTest::TearDown();
  }
  std::shared_ptr<ExportToPhotosViewController> present() {
    auto screen = ExportToPhotosViewController::initWithNibName();
    screen->setSketchView(canvas_);
    gallery_->presentViewController(screen, false);
    // Asking for the view makes the screen load it, as in UIKit, so the image views and the Cancel
    // button exist before a test uses them.
    screen->view();
    return screen;
  }
  // Calls the screen's handler directly for the tap recognisers on the view; no touch is
  // simulated. Recognisers of other kinds are skipped.
  static void tap(ExportToPhotosViewController& screen, const std::shared_ptr<UIImageView>& view) {
    for (const auto& g : view->gestureRecognizers())
      if (auto t = std::dynamic_pointer_cast<UITapGestureRecognizer>(g)) screen.imageViewTapped(*t);
  }

  std::string photos_;
  std::shared_ptr<SketchView> canvas_;
};

TEST_F(PhotosExportTest, EachChoiceWritesItsFormAndClosesTheScreen) {
  // Each case pairs the getter of an image view with Python lines that run after a shared opening
  // has put the decoded file into im. An opaque PNG may have an alpha channel if all of it is 255.
  // The transparent one is probed at mid-height near both edges: red on the left, alpha 0 on the
  // right.
  const struct {
    const char* name;
    const std::shared_ptr<UIImageView>& (ExportToPhotosViewController::*view)() const;
    const char* check;
  } cases[] = {
      {"jpeg", &ExportToPhotosViewController::imageViewJPG,
       "assert im.format == 'JPEG', im.format\n"
       "assert all(q == 1 for t in im.quantization.values() for q in t), im.quantization"},
      {"png", &ExportToPhotosViewController::imageViewPNG,
       "assert im.format == 'PNG'\n"
       "assert im.mode == 'RGB' or im.getextrema()[3] == (255, 255), (im.mode, im.getextrema())"},
      {"png-alpha", &ExportToPhotosViewController::imageViewPNGAlpha,
       "assert im.format == 'PNG' and im.mode == 'RGBA', im.mode\n"
       "w, h = im.size\n"
       "assert im.getpixel((w - 2, h // 2))[3] == 0, im.getpixel((w - 2, h // 2))\n"
       "assert im.getpixel((2, h // 2)) == (255, 0, 0, 255), im.getpixel((2, h // 2))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto screen = present();
    // The list of saved files grows from case to case, so a new file is recognised by the count
    // and found at the end of the list.
    const size_t before = UIPhotoLibrary::sharedPhotoLibrary()->savedFiles().size();
    auto view = ((*screen).*c.view)();
    tap(*screen, view);
    // Checked before the run loop turns again: the tap itself must disable Cancel and mark the
    // chosen view with a shadow.
    EXPECT_FALSE(screen->cancelButton()->isEnabled());
    EXPECT_FLOAT_EQ(view->layer()->shadowOpacity(), 1.0f);
    EXPECT_FLOAT_EQ(view->layer()->shadowRadius(), 8);
    // The file and the button are awaited together, because either alone could come before the
    // export has finished.
    ASSERT_TRUE(im_run_loop_run_until(
        [&] { return UIPhotoLibrary::sharedPhotoLibrary()->savedFiles().size() > before && screen->cancelButton()->isEnabled(); },
        30));
    wait(1);
    // A null presenting controller means that the screen has closed by itself; the next case
    // presents a new one.
    EXPECT_FALSE(screen->presentingViewController());
    const std::string file = UIPhotoLibrary::sharedPhotoLibrary()->savedFiles().back();
    std::string out;
    EXPECT_EQ(runPython(std::string("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]); im.load()\n") + c.check,
                        "'" + file + "'", &out),
              0)
        << out;
  }
}

TEST_F(PhotosExportTest, WriterErrorKeepsTheScreenWithErrorAndCancelEnabled) {
  // Set before the tap, so the save that the tap starts meets the error.
  UIPhotoLibrary::sharedPhotoLibrary()->setFailure(NSError::errorWithDomain("test", 5, "The library is full."));
  auto screen = present();
  tap(*screen, screen->imageViewPNG());
  // No file is expected, so the button is the one sign of the end. This works because the tap
  // disables it at once; otherwise the wait would end before the export began.
  ASSERT_TRUE(im_run_loop_run_until([&] { return screen->cancelButton()->isEnabled(); }, 30));
  wait(1);
  auto shown = alert();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->title(), "Error");
  // The text is the one given to the NSError above, passed on unchanged.
  EXPECT_EQ(shown->message(), "The library is full.");
  shown->tapActionWithTitle("OK");
  wait(1);
  // Closing the alert must leave the screen up, so that another choice can be made; it goes away
  // only with the Cancel below.
  EXPECT_TRUE(screen->presentingViewController());
  screen->cancelTapped();
  wait(1);
  EXPECT_FALSE(screen->presentingViewController());
}

TEST_F(PhotosExportTest, TemplatesScreenIsAnEmptyTitledGrid) {
  auto templates = SkTemplatesController::make();
  auto nav = UINavigationController::make(templates);
  gallery_->presentViewController(nav, false);
  // Loads the view first, because the checks below read what the screen sets up when it loads.
  templates->view();
  EXPECT_EQ(templates->title(), "Templates");
  // In UIKit a large title needs both: the bar must allow large titles and the item must ask for
  // one.
  EXPECT_TRUE(nav->navigationBar()->prefersLargeTitles());
  EXPECT_EQ(templates->navigationItem().largeTitleDisplayMode(), UINavigationItemLargeTitleDisplayModeAlways);
  EXPECT_EQ(templates->collectionViewLayout()->itemSize().width, 128);
  EXPECT_EQ(templates->collectionView()->numberOfItemsInSection(0), 0);
}

}  // namespace
