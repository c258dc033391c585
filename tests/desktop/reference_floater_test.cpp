// The reference picture's floater: its framed picture and opening size,
// and the palette it hands to an open colour panel, sorted by hue, worked
// out away from the main thread and delivered on it.
#include <gtest/gtest.h>

#include "canvas/SketchView.h"
#include "colorlayers/ColorHelpers.h"
#include "colorlayers/ColorPanelViewController.h"
#include "colorlayers/ColorSwatchItem.h"
#include "desktop/ReferenceFloater.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationController.h"
#include "tests/colorlayers/color_panel_fixture.h"

namespace {

using namespace color_panel_test;

// 64 × (64 + whiteRows): four 32 × 32 blocks (top left, top right, bottom
// left, bottom right) above a white band.
std::shared_ptr<UIImage> four_blocks(const uint32_t (&rgb)[4], int whiteRows = 0) {
  const int h = 64 + whiteRows;
  std::vector<uint32_t> px(size_t(64 * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < 64; ++x) px[size_t(y * 64 + x)] = 0xff000000u | (y < 64 ? rgb[(y / 32) * 2 + x / 32] : 0xffffff);
  return UIImage::imageWithCGImage(cg_image_from_native(std::move(px), 64, size_t(h), true));
}

bool palette_delivered() { return bool(ColorPanelViewController::referenceColors()); }

class ReferenceFloaterTest : public ColorPanelFixture {
 protected:
  void TearDown() override {
    ColorPanelViewController::setReferenceColors(std::nullopt);
    ColorPanelFixture::TearDown();
  }
};

TEST_F(ReferenceFloaterTest, FourBlocksFillTheOpenPanelsReferenceRowByHueOffTheMainThread) {
  auto panel = ColorPanelViewController::make();
  panel->setColor(UIColor::colorWithRed(0.5, 0.5, 0.5, 1));
  window_->setRootViewController(UINavigationController::make(panel));
  window_->layoutIfNeeded();
  if (!panel->swatchMode()) panel->switchToSwatch(nullptr);
  bool deliveredOnMain = false;
  auto observer = std::make_shared<int>(0);
  NSNotificationCenter::defaultCenter()->addObserver(observer, IMColorSwatchesUpdatedNotification, NSAny(),
                                                     [&](const NSNotification&) { deliveredOnMain = im_is_main_thread(); });
  // Blue, red, yellow and green, in no order of hue, above a white band
  // the palette leaves out.
  const uint32_t blocks[4] = {0x2840c8, 0xc81e1e, 0xe6c828, 0x1ea03c};
  auto floater = ReferenceFloater::make(four_blocks(blocks, 24));
  EXPECT_FALSE(ColorPanelViewController::referenceColors());  // not worked out on the caller's turn
  ASSERT_TRUE(im_run_loop_run_until(palette_delivered, 30));
  const auto& palette = ColorPanelViewController::referenceColors();
  ASSERT_TRUE(palette);
  EXPECT_TRUE(deliveredOnMain);
  NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
  // Each block comes back as the centre of its 8-level cell; the other
  // entries are the fallback colours of the empty boxes the cuts leave.
  std::vector<uint32_t> got;
  float lastHue = -1;
  for (const auto& c : *palette) {
    got.push_back(rgb(c));
    EXPECT_FALSE((got.back() & 0xf0f0f0) == 0xf0f0f0) << std::hex << got.back();  // no white
    float h = 0, s = 0, v = 0;
    color_to_hsv(*c, &h, &s, &v);
    EXPECT_GE(h, lastHue);
    lastHue = h;
  }
  EXPECT_EQ(got.size(), 16u);
  for (const uint32_t centre : {0x2c44ccu, 0xcc1c1cu, 0xe4cc2cu, 0x1ca43cu})
    EXPECT_EQ(std::count(got.begin(), got.end(), centre), 1) << std::hex << centre;
  // The open panel shows them in its "Reference" section, eight a row.
  ASSERT_EQ(panel->numReservedSections(), 2);
  auto& table = *panel->swatchTable();
  EXPECT_EQ(panel->titleForHeaderInSection(table, 1), "Reference");
  EXPECT_EQ(panel->numberOfRowsInSection(table, 1), 2);
  std::vector<uint32_t> shown;
  for (long row = 0; row < 2; ++row)
    for (const auto& c : panel->colorsForRow(1, row)) shown.push_back(rgb(c));
  EXPECT_EQ(shown, got);
}

TEST_F(ReferenceFloaterTest, FramedPictureOpeningSizeAndPickingSwitches) {
  const uint32_t blocks[4] = {0xff0000, 0x00ff00, 0x0000ff, 0x000000};
  for (const bool pad : {true, false}) {
    SCOPED_TRACE(pad ? "tablet" : "phone");
    ColorPanelFixture::TearDown();
    setUpProfile(pad ? im_device_pad_mini() : im_device_phone());
    auto floater = ReferenceFloater::make(four_blocks(blocks));
    const auto& bitmap = floater->bitmap();
    ASSERT_EQ(CGBitmapContextGetWidth(bitmap), 104u);
    const CGFloat s = pad ? 0.5 : 0.25;
    EXPECT_TRUE(CGRectEqualToRect(floater->nativeBounds(), CGRectMake(0, 0, 104 * s, 104 * s)));
    // Row by row from the top: clear margin, white paper, the picture.
    const auto* rows = static_cast<const uint32_t*>(CGBitmapContextGetData(bitmap));
    const size_t stride = CGBitmapContextGetBytesPerRow(bitmap) / 4;
    const auto at = [&](size_t x, size_t y) { return rows[y * stride + x]; };
    EXPECT_EQ(at(5, 5), 0u);
    EXPECT_EQ(at(15, 15), 0xffffffffu);
    EXPECT_EQ(at(21, 21), 0xffff0000u);  // top left block
    EXPECT_EQ(at(82, 21), 0xff00ff00u);  // top right
    EXPECT_EQ(at(21, 82), 0xff0000ffu);  // bottom left
    EXPECT_EQ(at(88, 88), 0xffffffffu);  // paper below the picture
    // A sample request switches picking on; a pick captured elsewhere off.
    auto center = NSNotificationCenter::defaultCenter();
    center->postNotificationName(IMColorSampleNotification);
    EXPECT_TRUE(floater->colorPickingEnabled());
    center->postNotificationName(IMColorSampleCapturedNotification, NSAny::object(UIView::make()));
    EXPECT_FALSE(floater->colorPickingEnabled());
    ASSERT_TRUE(im_run_loop_run_until(palette_delivered, 30));
    ColorPanelViewController::setReferenceColors(std::nullopt);
  }
}

}  // namespace
