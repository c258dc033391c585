// The layer transform tool opened from the drawing screen: Done bakes the
// result into the active layer as one step, Cancel leaves everything as it
// was, a selection's surroundings stay put, a placed image's block runs
// only on Done, and the canvas stays loaded through a memory warning while
// the tool holds it.
#include "canvas/tra_manager.h"
#include "community/IMWebViewController.h"
#include "desktop/IMXformView.h"
#include "desktop/IMXformViewController.h"
#include "platform/cg/cg_image.h"
#include "platform/cg/cg_path.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "raster/IMSelection.h"
#include "tests/desktop/desktop_screen_fixture.h"
#include "tests/desktop/xform_tool_fixture.h"

namespace {

using desktop_screen_fixture::DesktopControllerTest;
constexpr uint32_t kXformRed = 0xFFFF0000;

class XformScreenTest : public DesktopControllerTest {
 protected:
  void SetUp() override {
    DesktopControllerTest::SetUp();
    xform_tablet_screen(400, 700);  // the fixture's window
  }
  std::shared_ptr<IMXformViewController> tool() const {
    auto nav = std::dynamic_pointer_cast<UINavigationController>(screen_->presentedViewController());
    return nav ? std::dynamic_pointer_cast<IMXformViewController>(nav->topViewController()) : nullptr;
  }
  size_t steps() const { return tra_manager_get_undo_count(screen_->sketchView()->undoManager()); }
  std::string topStep() const {
    char text[256] = {0};
    const size_t n = steps();
    if (n) tra_manager_get_undo_info(screen_->sketchView()->undoManager(), n - 1, sizeof text, text, nullptr, nullptr);
    return text;
  }
  // Moves the content by (dx, dy) canvas pixels.
  void move(double dx, double dy) {
    tool()->layerView()->setRelativeTransform3D(CATransform3DMakeTranslation(dx, dy, 0));
  }
  static int maxDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size(); i++)
      for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int((a[i] >> shift) & 255) - int((b[i] >> shift) & 255)));
    return worst;
  }
};

TEST_F(XformScreenTest, DoneWithoutAChangeRecordsOneStepAndKeepsThePixels) {
  auto canvas = screen_->sketchView();
  // On screen (content wholly off screen would start moved to its centre).
  paint(*canvas->getLayer(0), CGRectMake(150, 100, 30, 40), kXformRed);
  paint(*canvas->getLayer(0), CGRectMake(175, 125, 30, 20), 0x80402010);
  const std::vector<uint32_t> before = pixels(*canvas, 0);
  const size_t stepsBefore = steps();
  screen_->handleXformButtonTapped();
  im_run_loop_drain();
  ASSERT_TRUE(tool());
  EXPECT_EQ(canvas->pinCount(), 1);
  tool()->doneTapped();
  im_run_loop_drain();
  EXPECT_FALSE(screen_->presentedViewController());
  EXPECT_EQ(steps(), stepsBefore + 1);
  EXPECT_EQ(topStep(), "Transform layer 1");
  EXPECT_STREQ(tra_action_get_name(tra_manager_top_undo(canvas->undoManager())), "layer-xform");
  EXPECT_LE(maxDifference(pixels(*canvas, 0), before), 1);
  EXPECT_EQ(canvas->pinCount(), 0);
}

TEST_F(XformScreenTest, CancelRecordsNothingAndSkipsTheDoneBlock) {
  auto canvas = screen_->sketchView();
  paint(*canvas->getLayer(0), CGRectMake(10, 20, 30, 40), kXformRed);
  const std::vector<uint32_t> before = pixels(*canvas, 0);
  int done = 0;
  auto block = std::make_shared<SketchViewBlock>([&done] { ++done; });
  auto image = UIImage::imageWithCGImage(cg_image_from_native(std::vector<uint32_t>(16 * 16, 0xFF0000FF), 16, 16, true));
  const NSAny params = NSAny::dictionary({{"title", NSAny::string("Place image")}, {"image", NSAny::object(image)},
                                          {"x", NSAny::integer(0)}, {"y", NSAny::integer(0)},
                                          {"done_cb", NSAny::object(block)}});
  const size_t stepsBefore = steps();
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppTransformNotification, params);
  im_run_loop_drain();
  ASSERT_TRUE(tool());
  EXPECT_EQ(tool()->title(), "Place image");
  move(50, 0);
  tool()->cancelTapped();
  im_run_loop_drain();
  EXPECT_FALSE(screen_->presentedViewController());
  EXPECT_EQ(steps(), stepsBefore);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(pixels(*canvas, 0), before);
  // Done places the image over the layer and runs the block once.
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppTransformNotification, params);
  im_run_loop_drain();
  ASSERT_TRUE(tool());
  tool()->doneTapped();
  im_run_loop_drain();
  EXPECT_EQ(done, 1);
  EXPECT_EQ(steps(), stepsBefore + 1);
  const CGSize size = canvas->getCanvasSize();
  uint32_t centre = 0, red = 0;
  canvas->getLayer(0)->getBitsInRect(CGRectMake(size.width / 2, size.height / 2, 1, 1), &centre);
  canvas->getLayer(0)->getBitsInRect(CGRectMake(12, 22, 1, 1), &red);
  EXPECT_EQ(centre, 0xFF0000FFu);
  EXPECT_EQ(red, kXformRed);  // the layer stays under the placed image
}

TEST_F(XformScreenTest, ASelectionMovesAloneAndTheRestStaysInPlace) {
  auto canvas = screen_->sketchView();
  paint(*canvas->getLayer(0), CGRectMake(0, 0, 100, 100), kXformRed);
  CGMutablePathRef rect = CGPathCreateMutable();
  CGPathAddRect(rect, nullptr, CGRectMake(0, 0, 50, 50));
  canvas->selection()->setPath(rect);
  screen_->handleXformButtonTapped();
  im_run_loop_drain();
  ASSERT_TRUE(tool());
  tool()->layerView()->setFilter(0);
  move(150, 0);
  tool()->doneTapped();
  im_run_loop_drain();
  const auto at = [&](double x, double y) {
    uint32_t px = 0;
    canvas->getLayer(0)->getBitsInRect(CGRectMake(x, y, 1, 1), &px);
    return px;
  };
  EXPECT_EQ(at(25, 25), 0u);     // the selected part left
  EXPECT_EQ(at(175, 25), kXformRed);  // and arrived
  EXPECT_EQ(at(75, 25), kXformRed);   // the unselected part stayed
  EXPECT_EQ(at(25, 75), kXformRed);
  EXPECT_EQ(at(75, 75), kXformRed);
}

TEST_F(XformScreenTest, TheCanvasStaysThroughAMemoryWarningWhileTheToolIsOpen) {
  screen_->handleXformButtonTapped();
  im_run_loop_drain();
  ASSERT_TRUE(tool());
  auto web = std::make_shared<IMWebViewController>();  // the state in which a free canvas is dropped
  NSNotificationCenter::defaultCenter()->postNotificationName(IMDebugLowMemoryNotification);
  EXPECT_TRUE(screen_->sketchView());
  tool()->cancelTapped();
  im_run_loop_drain();
  EXPECT_EQ(screen_->sketchView()->pinCount(), 0);
}

}  // namespace
