// What a person sees of the debug tools: the stroke bench's 32 weaving
// strokes on a 2048 x 1536 canvas, and the debug panel next to the stylus
// read-out on a tablet. The PNGs stay in tests-output/; PIL counts the
// strokes crossing each row's middle and checks the panels' boxes.
#include <gtest/gtest.h>

#include <fstream>

#include "app/IMDebugPanel.h"
#include "app/IMDebugStylusView.h"
#include "brushes/BrushAirbrush.h"
#include "brushes/settings/BrushAirbrushSettings.h"
#include "panels/IMStyle.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIViewRenderer.h"
#include "raster/IMLayer.h"
#include "tests/app/canvas_input_fixture.h"
#include "tests/support/test_support.h"

namespace {

using inkmoor_test::outputPath;
using inkmoor_test::runPython;

// The first layer over white, written as a PNG.
void writeLayerPng(SketchView& canvas, CGSize size, const std::string& png) {
  std::vector<uint32_t> pixels(size_t(size.width * size.height));
  canvas.getLayer(0)->getBitsInRect(CGRectMake(0, 0, size.width, size.height), pixels.data());
  CGContextRef layer = CGBitmapContextCreate(pixels.data(), size_t(size.width), size_t(size.height), 8,
                                             size_t(size.width) * 4, CGColorSpaceCreateDeviceRGB(),
                                             kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  UIGraphicsBeginImageContextWithOptions(size, true, 1);
  CGContextRef page = UIGraphicsGetCurrentContext();
  CGContextSetRGBFillColor(page, 1, 1, 1, 1);
  CGContextFillRect(page, CGRectMake(0, 0, size.width, size.height));
  UIImage::imageWithCGImage(CGBitmapContextCreateImage(layer))->drawInRect(CGRectMake(0, 0, size.width, size.height));
  auto picture = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  const NSBytes bytes = UIImagePNGRepresentation(picture).bytes();
  std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST_F(CanvasInputTest, TheStrokeBenchWeavesThirtyTwoStrokes) {
  const CGSize size = CGSizeMake(2048, 1536);
  // Holding still picks a colour after a delay. The virtual clock jumps to
  // that timer whenever the main thread is idle, so a bench thread slowed
  // by a busy machine would read as a hold: holds are off for this test.
  NSUserDefaults::standardUserDefaults()->setBool(false, "tap_hold_color_pick");
  canvas_->newSketch(size);
  im_run_loop_drain();
  ASSERT_FALSE(canvas_->tapHoldColorPickEnabled());
  canvas_->setTool(SketchView::kToolBrush);
  auto brush = std::dynamic_pointer_cast<BrushAirbrush>(Brush::sharedInstance());
  ASSERT_TRUE(brush);
  brush->settings()->setSize(8);
  brush->onSettingsApply();
  canvas_->setBrushColor(UIColor::colorWithRed(0, 0, 0, 1));
  auto panel = IMDebugPanel::make();
  panel->setSketchView(canvas_);
  panel->setBenchMovePause(0);
  testing::internal::CaptureStdout();
  const size_t before = steps();
  const long holders = canvas_.use_count();
  panel->handleStrokeBench();
  // The history holds all 32 strokes once the last has ended; the bench's
  // blocks let go of the canvas once the bench has printed its last line.
  ASSERT_TRUE(im_run_loop_run_until([&] { return steps() >= before + 32 && canvas_.use_count() <= holders; }, 120));
  im_run_loop_drain();
  turn();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("All done stroking!"), std::string::npos);
  const std::string png = outputPath("stroke-bench.png");
  writeLayerPng(*canvas_, size, png);
  std::string out;
  ASSERT_EQ(runPython(R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("L")
assert im.size == (2048, 1536), im.size
# across the middle of every row (where the sine is at zero), eight dark runs
for k in range(4):
    y = int(384 * k + 192)
    runs, dark = 0, False
    for x in range(2048):
        d = im.getpixel((x, y)) < 128
        runs += d and not dark
        dark = d
    assert runs == 8, (k, runs)
# the gaps between the rows' strokes stay white
assert all(im.getpixel((x, 700)) > 200 for x in range(200, 312)), "gap"
print("ok")
)",
                      " " + png, &out),
            0)
      << out;
}

TEST(DebugPanelPng, TheDebugPanelAndTheReadOutOnATablet) {
  im_set_main_thread();
  ImDeviceProfile profile = im_device_pad_mini();
  profile.screenWidth = 1024;
  profile.screenHeight = 768;
  profile.screenScale = 1;
  im_device_set_profile(profile);
  auto set = [](double r, double g, double b, std::initializer_list<const char*> keys) {
    for (auto* k : keys) IMStyle::setColor(UIColor::colorWithRed(r, g, b, 1), k);
  };
  set(0.18, 0.61, 0.86, {kIMStyleAccent, kIMStyleSelection, kIMStyleSliderMin});
  set(0.11, 0.11, 0.12, {kIMStyleBodyBg, kIMStyleNavbarBg});
  set(0.23, 0.23, 0.24, {kIMStyleBtnDefaultBg, kIMStyleSliderMax});
  set(0.69, 0.69, 0.69, {kIMStyleBtnDefaultColor});
  set(1, 1, 1, {kIMStyleBtnAccentColor, kIMStyleTextColor, kIMStyleSliderThumb, kIMStyleNavbarTint});
  IMStyle::applyGlobalAppearances();
  auto window = UIWindow::make();
  window->setFrame(CGRectMake(0, 0, 1024, 768));
  window->setBackgroundColor(UIColor::colorWithRed(0.55, 0.6, 0.65, 1));
  window->makeKeyAndVisible();
  auto panel = IMDebugPanel::make();
  panel->sizeToFit();
  panel->setFrame(CGRectMake(40, 40, 320, 240));
  panel->refreshMemory();
  window->addSubview(panel);
  auto readout = IMDebugStylusView::make();
  readout->sizeToFit();
  readout->setCenter(CGPointMake(512, 384));
  readout->onTimer();
  window->addSubview(readout);
  window->layoutIfNeeded();
  const std::string png = outputPath("debug-panel-pad.png");
  ASSERT_TRUE(UIViewWritePNG(window, png, 1));
  std::string out;
  ASSERT_EQ(runPython(R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
assert im.size == (1024, 768), im.size
panel = im.crop((40, 40, 360, 280))
readout = im.crop((432, 347, 592, 422))
assert len(set(panel.getdata())) > 8, len(set(panel.getdata()))
assert len(set(readout.getdata())) > 6, len(set(readout.getdata()))
print("ok")
)",
                      " " + png, &out),
            0)
      << out;
  panel->removeFromSuperview();
  readout->removeFromSuperview();
  im_device_reset_profile();
  im_run_loop_drain();
}

}  // namespace
