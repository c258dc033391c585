// The working area as a person sees it, on a tablet and a phone: a stroke
// drawn with one finger, then two fingers turning the canvas by 30 degrees
// and holding it there with the zoom HUD up; and the floating swatch strip
// docked upright at the right, then dragged to the top where it lies flat.
// The pictures are written as PNG files and PIL opens them
// (INKMOOR_KEEP_PNG=<prefix> keeps copies as <prefix>-pad.png and
// <prefix>-phone.png; the strip's go to the tests' output folder).
#include <cmath>
#include <cstdlib>

#include "app/IMSettingsController.h"
#include "colorlayers/IMColorSwatchPanel.h"
#include "desktop/IMDesktop.h"
#include "desktop/IMDesktopView.h"
#include "desktop/ZoomStatus.h"
#include "platform/cg/cg_image.h"
#include "platform/metal/CAMetalLayer.h"
#include "platform/metal/MTLTexture.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIViewRenderer.h"
#include "tests/desktop/desktop_touch_fixture.h"

namespace {

// A tablet and a phone, each at a size people use.
const struct Screen {
  const char* name;
  bool pad;
  CGSize screen;
} kScreens[] = {{"pad", true, {1024, 768}}, {"phone", false, {390, 844}}};

class WorkingAreaRenderTest : public DesktopTouchTest {
 protected:
  void remake(bool pad, CGSize screen) {
    ImDeviceProfile profile = pad ? im_device_pad_mini() : im_device_phone();
    profile.screenWidth = screen.width;
    profile.screenHeight = screen.height;
    profile.screenScale = 1;
    im_device_set_profile(profile);
    IMDesktop::resetSharedDesktop();
    NSUserDefaults::standardUserDefaults()->setObject(NSAny::string("#404040"), "theme-desktop");
    IMSettingsController::updateDerivedThemeColors();
    remakeWindow(screen.width, screen.height);
    canvas_->newSketch(CGSizeMake(600, 450));
    canvas_->setCenter(CGPointMake(screen.width / 2, screen.height / 2));
    desktop_->setSketchView(canvas_);
    canvas_->setTool(SketchView::kToolPen);
    canvas_->setBrushColor(UIColor::colorWithRed(0.1, 0.2, 0.7, 1));
    turn();
  }
  // The canvas's last frame shown as its layer's picture (the renderer
  // draws layer contents, not the GPU drawable).
  void showCanvasFrame() {
    auto texture = canvas_->metalLayer()->lastPresentedTexture();
    ASSERT_TRUE(texture);
    const size_t w = texture->width(), h = texture->height();
    std::vector<uint32_t> px(w * h);
    texture->getBytes(px.data(), w * 4, MTLRegionMake2D(0, 0, w, h), 0);
    canvas_->layer()->setContents(cg_image_from_native(std::move(px), w, h, false));
  }
};

TEST_F(WorkingAreaRenderTest, AStrokeAndATurnWithTheHudOnTabletAndPhone) {
  for (const auto& c : kScreens) {
    SCOPED_TRACE(c.name);
    remake(c.pad, c.screen);
    const double cx = c.screen.width / 2, cy = c.screen.height / 2;
    std::string stroke = "d1 " + std::to_string(cx - 120) + " " + std::to_string(cy - 60);
    for (int i = 1; i <= 24; i++)
      stroke += "; m1 " + std::to_string(cx - 120 + i * 10) + " " + std::to_string(cy - 60 + 40 * std::sin(i * 0.4));
    script(stroke + "; u1 " + std::to_string(cx + 120) + " " + std::to_string(cy - 60 + 40 * std::sin(9.6)));
    ASSERT_EQ(steps(), 1u);
    // Two fingers 160 points apart turn by 30 degrees and stay down.
    const auto at = [&](double deg, double sign) {
      return std::to_string(cx + sign * 80 * std::cos(deg * M_PI / 180)) + " " +
             std::to_string(cy + sign * 80 * std::sin(deg * M_PI / 180));
    };
    script("d1 " + at(0, -1) + " & d2 " + at(0, 1));
    for (int deg = 5; deg <= 30; deg += 5) script("m1 " + at(deg, -1) + " & m2 " + at(deg, 1));
    script("w1.3");
    ASSERT_EQ(desktop_->inputState(), IMDesktopView::kTransforming);
    EXPECT_NE(desktop_->zoomStatus()->titleLabel()->text().find("|  30°"), std::string::npos);
    showCanvasFrame();
    const std::string png = (home_.path() / (std::string(c.name) + ".png")).string();
    ASSERT_TRUE(UIViewWritePNG(window_, png));
    if (const char* keep = std::getenv("INKMOOR_KEEP_PNG")) UIViewWritePNG(window_, std::string(keep) + "-" + c.name + ".png");
    std::string out;
    EXPECT_EQ(inkmoor_test::runPython(R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]); im.load()
w, h = int(sys.argv[2]), int(sys.argv[3])
assert im.size == (w, h), im.size
colours = len(set(im.convert("RGB").getdata()))
assert colours > 20, colours
)",
                                      png + " " + std::to_string(int(c.screen.width)) + " " +
                                          std::to_string(int(c.screen.height)),
                                      &out),
              0)
        << out;
    script("u1 " + at(30, -1) + " & u2 " + at(30, 1));
  }
}

TEST_F(WorkingAreaRenderTest, SwatchStripUprightAtTheRightAndFlatAtTheTop) {
  std::string files;
  for (const auto& c : kScreens) {
    SCOPED_TRACE(c.name);
    remake(c.pad, c.screen);
    for (const char* key : {"dock-orient-colors", "dock-pos-colors", "dock-at-colors"})
      NSUserDefaults::standardUserDefaults()->removeObjectForKey(key);
    auto strip = IMColorSwatchPanel::make();
    strip->setName("colors");
    desktop_->addSubview(strip);
    window_->layoutIfNeeded();
    showCanvasFrame();
    const std::string upright = inkmoor_test::outputPath(std::string("swatch-strip-") + c.name + "-upright.png");
    ASSERT_TRUE(UIViewWritePNG(window_, upright));
    // From swatch 1 up into the top zone, then left along it to x 100.
    const CGPoint from = strip->convertPointToView(CGPointMake(24, 64), nullptr);
    std::string drag = "d1 " + std::to_string(from.x) + " " + std::to_string(from.y);
    for (CGFloat y = from.y - 30; y > 70; y -= 30) drag += "; m1 " + std::to_string(from.x) + " " + std::to_string(y);
    for (CGFloat x = from.x - 60; x > 100; x -= 60) drag += "; m1 " + std::to_string(x) + " 70";
    script(drag + "; m1 100 70; u1 100 70");
    ASSERT_TRUE(strip->isHorizontal());
    window_->layoutIfNeeded();
    const std::string flat = inkmoor_test::outputPath(std::string("swatch-strip-") + c.name + "-flat.png");
    ASSERT_TRUE(UIViewWritePNG(window_, flat));
    files += upright + " " + flat + " ";
    strip->removeFromSuperview();
  }
  std::string out;
  // The strip's first swatch (black) and fifth (white) stand where the
  // strip was drawn: a column at the right, then a row near the top.
  EXPECT_EQ(inkmoor_test::runPython(R"(
import sys
from PIL import Image
for path in sys.argv[1:]:
    im = Image.open(path).convert("RGB")
    w, h = im.size
    if "upright" in path:
        column = [im.getpixel((w - 24, y)) for y in range(h)]
        assert (0, 0, 0) in column and (255, 255, 255) in column, path
    else:
        rows = [im.getpixel((x, y)) for y in range(40, 120) for x in range(w)]
        assert (0, 0, 0) in rows and (255, 255, 255) in rows, path
print("ok")
)",
                                    files, &out),
            0)
      << out;
}

}  // namespace
