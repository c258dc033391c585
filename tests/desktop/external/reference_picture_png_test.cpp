// The tablet desktop as a person sees it with the size and opacity bar
// open and a turned reference picture (its white frame, shadow and the
// loupe of a long press), then with the bar closed. The pictures go to the
// tests' output folder (reference-bar-open.png, reference-bar-closed.png);
// PIL opens them and finds the bar, the picture and the frame.
#include <cmath>
#include <fstream>

#include "app/IMSettingsController.h"
#include "desktop/IMDesktop.h"
#include "desktop/IMDesktopView.h"
#include "desktop/ReferenceFloater.h"
#include "panels/SizeFloater.h"
#include "platform/cg/cg_image.h"
#include "platform/cg/cg_image_codec.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/UIPhotoLibrary.h"
#include "platform/uikit/UIPopoverController.h"
#include "platform/uikit/UIViewRenderer.h"
#include "tests/desktop/desktop_touch_fixture.h"

namespace {

// Draws a landscape, serves it to the photo picker from a temporary folder, and drives the desktop
// by scripted touches to get one picture with the bar open and one with it closed. The fixture
// sets the device profile before it rebuilds the window, so the desktop is made for a 1024 × 768
// screen. The test then depends on its order: the picture is picked, turned and pressed, the first
// PNG is written while the finger is still down, and a tap closes the bar before the second.
constexpr CGFloat kW = 1024, kH = 768;

// 320 × 200: a sky fading to orange over a green hill with a red sun.
std::vector<uint8_t> landscape_png() {
  const size_t w = 320, h = 200;
  std::vector<uint32_t> px(w * h);
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) {
      // The hill's edge waves between y 105 and 155. Sky is drawn no lower than that edge, so its
      // red channel, 90 + y, ends at 245 at most and does not carry into the next byte.
      const double hill = 130 + 25 * std::sin(double(x) / 50);
      // The sun is tested before the hill and so would lie in front of it, but it ends at y 88,
      // above the hill's highest point.
      const double sun = std::hypot(double(x) - 240, double(y) - 60);
      uint32_t rgb;
      if (sun < 28)
        rgb = 0xe02020;
      else if (double(y) > hill)
        rgb = 0x2f8f3a;
      else
        rgb = (uint32_t(90 + y) << 16) | (uint32_t(140 + y / 3) << 8) | uint32_t(230 - y / 2);
      px[y * w + x] = 0xff000000u | rgb;
    }
  std::vector<uint8_t> png;
  cg_png_encode(cg_image_from_native(std::move(px), w, h, true), png);
  return png;
}

class ReferencePicturePng : public DesktopTouchTest {
 protected:
  void SetUp() override {
    DesktopTouchTest::SetUp();
    NSBundle::setMainBundlePath((inkmoor_test::sourceDir() / "resources").string());
    ImDeviceProfile profile = im_device_pad_mini();
    profile.screenWidth = kW;
    profile.screenHeight = kH;
    // One pixel per point, so that the window's PNG has the 1024 × 768 pixels Python asserts and
    // touch points can be read as pixels.
    profile.screenScale = 1;
    profile.safeArea = {24, 0, 20, 0};
    im_device_set_profile(profile);
    IMDesktop::resetSharedDesktop();
    NSUserDefaults::standardUserDefaults()->setObject(NSAny::string("#404040"), "theme-desktop");
    IMSettingsController::updateDerivedThemeColors();
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("sizeFloaterExpanded");  // a first start: open
    remakeWindow(kW, kH);
    canvas_->newSketch(CGSizeMake(600, 450));
    canvas_->setCenter(CGPointMake(kW / 2, kH / 2));
    desktop_->setSketchView(canvas_);
    desktop_->layoutIfNeeded();
    UIPhotoLibrary::sharedPhotoLibrary()->setFolder(photos_.path().string());
    const auto png = landscape_png();
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the picker reads the folder.
    std::ofstream(photos_.path() / "landscape.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    turn();
  }
  void TearDown() override {
    // The library is shared and outlives this test, while the folder belongs to the fixture, so
    // the library has to let go of it here.
    UIPhotoLibrary::sharedPhotoLibrary()->setFolder("");
    DesktopTouchTest::TearDown();
  }
  inkmoor_test::TempDir photos_;
};

TEST_F(ReferencePicturePng, BarOpenWithATurnedPictureThenBarClosed) {
  ASSERT_TRUE(desktop_->sizeFloater() && desktop_->sizeFloater()->isExpanded());
  desktop_->referenceImageToggle();
  auto picker = std::dynamic_pointer_cast<UIImagePickerController>(
      desktop_->referencePopover()->contentViewController());
  ASSERT_TRUE(picker && picker->pickPhotoAtIndex(0));
  script("w0.3");
  auto floater = desktop_->referenceFloater();
  ASSERT_TRUE(floater);
  // Over the canvas's right edge, turned by 20 degrees.
  floater->setCenter(CGPointMake(800, 260));
  floater->setConstrainedTransform(CGAffineTransformMakeRotation(20 * M_PI / 180));
  // Read back from the floater rather than computed again, so both hold the transform that the
  // line above really left.
  floater->setOriginalTransform(floater->transform());
  // The bitmap is 360 × 240 at half size: its point (260, 80) is the sun's centre.
  const CGPoint sunAt = floater->convertPointToView(CGPointMake(130, 40), desktop_);
  script("d1 " + std::to_string(sunAt.x) + " " + std::to_string(sunAt.y) + "; w0.7");
  ASSERT_TRUE(floater->colorPickingEnabled());
  const std::string open = inkmoor_test::outputPath("reference-bar-open.png");
  ASSERT_TRUE(UIViewWritePNG(window_, open));
  script("u1 " + std::to_string(sunAt.x) + " " + std::to_string(sunAt.y) + "; w0.3");
  // A tap at y 726: 20 for the bottom safe area and 22 more to land on the bar. The finger of the
  // long press has to be up before this one goes down.
  script("d1 512 " + std::to_string(kH - 20 - 22) + "; u1 512 " + std::to_string(kH - 20 - 22) + "; w0.3");
  ASSERT_FALSE(desktop_->sizeFloater()->isExpanded());
  const std::string closed = inkmoor_test::outputPath("reference-bar-closed.png");
  ASSERT_TRUE(UIViewWritePNG(window_, closed));
  std::string out;
  // Each row is 128 samples, 8 pixels apart, at y 758: fewer than 32 may be white with the bar
  // open, and more than 96 must be white with it closed.
  EXPECT_EQ(inkmoor_test::runPython(R"(
import sys
from PIL import Image
opened, closed = (Image.open(p).convert("RGB") for p in sys.argv[1:3])
assert opened.size == closed.size == (1024, 768), (opened.size, closed.size)
def row(im, y): return [im.getpixel((x, y)) for x in range(0, 1024, 8)]
# The open bar fills the bottom strip with its own colour; closed, the
# canvas (fitted to the screen, white) shows there again.
desk = (255, 255, 255)
bar = row(opened, 768 - 10)
assert sum(p == desk for p in bar) < len(bar) // 4, bar[:8]
low = row(closed, 768 - 10)
assert sum(p == desk for p in low) > len(low) * 3 // 4, low[:8]
# The picture: its green hill and red sun, and the white frame.
pixels = list(opened.getdata())
def near(c, t, d=12): return all(abs(a - b) <= d for a, b in zip(c, t))
for name, target, least in (("hill", (0x2f, 0x8f, 0x3a), 2000), ("sun", (0xe0, 0x20, 0x20), 300),
                            ("frame", (255, 255, 255), 800)):
    n = sum(near(p, target) for p in pixels)
    assert n >= least, (name, n)
print("ok")
)",
                                    open + " " + closed, &out),
            0)
      << out;
}

}  // namespace
