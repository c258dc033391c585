// The colour panel's "Reference" row as the reference picture's floater
// fills it, for a person to look at (tests' output folder,
// reference-palette.png); PIL opens the picture and finds the four blocks'
// colours in it.
#include <gtest/gtest.h>

#include "colorlayers/ColorPanelViewController.h"
#include "desktop/ReferenceFloater.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIViewRenderer.h"
#include "tests/colorlayers/color_panel_fixture.h"

namespace {

using namespace color_panel_test;

// Gives a 64 × 64 picture of four flat colours to a reference floater and checks that they turn up
// in the colour panel's swatch page. The test never hands the floater to the panel: the two meet
// through the static reference colours of ColorPanelViewController, which would outlive the test
// if TearDown did not clear them. The picture is written once those colours are set and the window
// is laid out again.
class ReferencePalettePng : public ColorPanelFixture {
 protected:
  void TearDown() override {
    ColorPanelViewController::setReferenceColors(std::nullopt);
    ColorPanelFixture::TearDown();
  }
};

TEST_F(ReferencePalettePng, FourBlocksInThePanelsReferenceRow) {
  NSBundle::setMainBundlePath((inkmoor_test::sourceDir() / "resources").string());  // the real icons and swatches
  NSUserDefaults::standardUserDefaults()->setBool(true, kColorPanelSwatchKey);
  auto panel = ColorPanelViewController::make();
  panel->setColor(UIColor::colorWithRed(0.85, 0.35, 0.2, 1));
  panel->setTitle("Color Wheel");
  auto nav = UINavigationController::make(panel);
  window_->setRootViewController(nav);
  nav->view()->setFrame(CGRectMake(0, 0, 320, 464));  // the popover's size
  window_->layoutIfNeeded();
  if (!panel->swatchMode()) panel->switchToSwatch(nullptr);
  const uint32_t blocks[4] = {0x2840c8, 0xc81e1e, 0xe6c828, 0x1ea03c};
  std::vector<uint32_t> px(64 * 64);
  // The integer divisions pick the block: x 40, y 10 gives 0 * 2 + 1, so the top right quarter
  // takes 0xc81e1e.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) px[size_t(y * 64 + x)] = 0xff000000u | blocks[(y / 32) * 2 + x / 32];
  auto floater = ReferenceFloater::make(UIImage::imageWithCGImage(cg_image_from_native(std::move(px), 64, 64, true)));
  ASSERT_TRUE(im_run_loop_run_until([] { return bool(ColorPanelViewController::referenceColors()); }, 30));
  window_->layoutIfNeeded();
  const std::string png = inkmoor_test::outputPath("reference-palette.png");
  ASSERT_TRUE(UIViewWritePNG(nav->view(), png));
  std::string out;
  // The painted values are not looked for as they are. Each channel is expected at the middle of
  // its step of 8, so 0x28 (40, in 40 to 47) must show as 0x2c (44).
  EXPECT_EQ(inkmoor_test::runPython(R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
seen = set(im.getdata())
for c in ((0x2c, 0x44, 0xcc), (0xcc, 0x1c, 0x1c), (0xe4, 0xcc, 0x2c), (0x1c, 0xa4, 0x3c)):
    assert c in seen, c
print("ok")
)",
                                    png, &out),
            0)
      << out;
}

}  // namespace
