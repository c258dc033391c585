// The reference picture on the desktop: opened from the photo library,
// replaced and closed; its framed bitmap, shadow and the pixel a pick
// reads; the zoom limits; long press, lift and tap picks and what they set;
// and touches once a three-finger tap sent it under the canvas.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <tuple>

#include "brushes/tool_table.h"
#include "colorlayers/ColorSampleView.h"
#include "colorlayers/ColorSwatchItem.h"
#include "desktop/IMButtonFloater.h"
#include "desktop/ReferenceFloater.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_image_codec.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIPhotoLibrary.h"
#include "platform/uikit/UIPopoverController.h"
#include "tests/desktop/tablet_desktop_fixture.h"

namespace {

constexpr uint32_t kRed = 0xff0000, kTeal = 0x208080;

// w × h: the top-left quadrant red, the rest teal.
CGImageRef quadrant_picture(size_t w, size_t h) {
  std::vector<uint32_t> px(w * h);
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) px[y * w + x] = 0xff000000u | (x < w / 2 && y < h / 2 ? kRed : kTeal);
  return cg_image_from_native(std::move(px), w, h, true);
}

uint32_t rgb_of(const std::shared_ptr<UIColor>& c) {
  CGFloat r = 0, g = 0, b = 0, a = 0;
  if (!c || !c->getRed(&r, &g, &b, &a)) return 0xdeadbeef;
  return uint32_t(std::lround(r * 255)) << 16 | uint32_t(std::lround(g * 255)) << 8 | uint32_t(std::lround(b * 255));
}

uint32_t bitmap_pixel(const CGContextRef& bitmap, size_t x, size_t y) {
  const auto* row = static_cast<const uint8_t*>(CGBitmapContextGetData(bitmap)) + y * CGBitmapContextGetBytesPerRow(bitmap);
  return reinterpret_cast<const uint32_t*>(row)[x];
}

class ReferencePictureTest : public TabletDesktopTest {
 protected:
  void SetUp() override {
    TabletDesktopTest::SetUp();
    remake(true);
    brush_ = recordStrokes(true);
    UIPhotoLibrary::sharedPhotoLibrary()->setFolder(photos_.path().string());
    for (const auto& [name, w, h] : {std::tuple{"a.png", 100, 50}, std::tuple{"b.png", 200, 100}}) {
      std::vector<uint8_t> png;
      ASSERT_TRUE(cg_png_encode(quadrant_picture(size_t(w), size_t(h)), png));
      std::ofstream(photos_.path() / name, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                                    std::streamsize(png.size()));
    }
    for (const char* name : {IMColorChangeNotification, IMColorSampleEndNotification})
      NSNotificationCenter::defaultCenter()->addObserver(observer_, name, NSAny(), [this, name](const NSNotification& n) {
        posted_.emplace_back(name, n.object());
      });
  }
  void TearDown() override {
    UIPhotoLibrary::sharedPhotoLibrary()->setFolder("");
    TabletDesktopTest::TearDown();
  }
  // Opens the picker from the picture button and picks photo `index`.
  std::shared_ptr<ReferenceFloater> pick(size_t index) {
    desktop_->referenceImageToggle();
    auto popover = desktop_->referencePopover();
    if (!popover) return nullptr;
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(popover->popoverContentSize().width, 320);
    EXPECT_EQ(popover->popoverContentSize().height, 460);
    auto picker = std::dynamic_pointer_cast<UIImagePickerController>(popover->contentViewController());
    if (!picker || !picker->pickPhotoAtIndex(index)) return nullptr;
    script("w0.5");  // the popover's dismissal and the picture's growth end
    return desktop_->referenceFloater();
  }
  size_t count(const char* name) const {
    return size_t(std::count_if(posted_.begin(), posted_.end(), [name](const auto& p) { return p.first == name; }));
  }
  std::string at(CGPoint p) const { return std::to_string(p.x) + " " + std::to_string(p.y); }

  inkmoor_test::TempDir photos_;
  std::shared_ptr<RecordingBrush> brush_;
  std::vector<std::pair<std::string, NSAny>> posted_;
};

TEST_F(ReferencePictureTest, PickedPictureGrowsFromTheButtonReplacesTheOpenOneAndShrinksBack) {
  auto first = pick(0);
  ASSERT_TRUE(first);
  EXPECT_FALSE(desktop_->referencePopover());  // dismissed
  EXPECT_EQ(first->superview(), desktop_);
  EXPECT_TRUE(CGRectEqualToRect(first->bounds(), CGRectMake(0, 0, 70, 45)));  // half of 140 × 90 on a tablet
  EXPECT_EQ(first->alpha(), 1);
  const CGPoint button = desktop_->referenceButton()->center();
  const CGPoint middle = CGPointMake(200, 150);
  EXPECT_NEAR(first->center().x, button.x + (middle.x - button.x) / 4, 1e-9);
  EXPECT_NEAR(first->center().y, button.y + (middle.y - button.y) / 4, 1e-9);
  // A pick made while it is open replaces it.
  auto picker = std::make_shared<UIImagePickerController>();
  picker->setDelegate(desktop_);
  ASSERT_TRUE(picker->pickPhotoAtIndex(1));
  auto second = desktop_->referenceFloater();
  ASSERT_TRUE(second && second != first);
  EXPECT_FALSE(first->superview());
  EXPECT_TRUE(CGRectEqualToRect(second->bounds(), CGRectMake(0, 0, 120, 70)));
  size_t floaters = 0;
  for (const auto& v : desktop_->subviews()) floaters += v->className() == "ReferenceFloater";
  EXPECT_EQ(floaters, 1u);
  // The button closes it: into the button, then gone.
  desktop_->referenceImageToggle();
  EXPECT_FALSE(desktop_->referenceFloater());
  EXPECT_TRUE(CGPointEqualToPoint(second->center(), button));
  EXPECT_EQ(second->alpha(), 0);
  script("w0.3");
  EXPECT_FALSE(second->superview());
  // Cancelling the picker leaves nothing open.
  desktop_->referenceImageToggle();
  auto popover = desktop_->referencePopover();
  ASSERT_TRUE(popover);
  std::dynamic_pointer_cast<UIImagePickerController>(popover->contentViewController())->cancel();
  EXPECT_FALSE(desktop_->referencePopover());
  EXPECT_FALSE(desktop_->referenceFloater());
}

TEST_F(ReferencePictureTest, FramedBitmapShadowAndThePixelsAPickReads) {
  struct Case {
    const char* name;
    UIImageOrientation orientation;
    size_t width, height;  // of the bitmap
  } cases[] = {{"upright", UIImageOrientationUp, 140, 90}, {"turned a quarter", UIImageOrientationRight, 90, 140}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto floater = ReferenceFloater::make(UIImage::imageWithCGImage(quadrant_picture(100, 50), 1, c.orientation));
    const auto& bitmap = floater->bitmap();
    ASSERT_EQ(CGBitmapContextGetWidth(bitmap), c.width);
    ASSERT_EQ(CGBitmapContextGetHeight(bitmap), c.height);
    // The shadow falls right and down of the paper, not left or up.
    const auto alpha = [&](size_t x, size_t y) { return bitmap_pixel(bitmap, x, y) >> 24; };
    const size_t w = c.width, h = c.height, midX = w / 2, midY = h / 2;
    EXPECT_GT(alpha(w - 8, midY), alpha(7, midY) + 10);
    EXPECT_GT(alpha(midX, h - 8), alpha(midX, 7) + 10);
    EXPECT_EQ(alpha(0, 0), 0u);
  }
  // Picks at the tablet's opening size (half the bitmap).
  auto floater = ReferenceFloater::make(UIImage::imageWithCGImage(quadrant_picture(100, 50)));
  floater->setBounds(floater->nativeBounds());
  std::vector<uint32_t> picked;
  floater->setColorPickBlock([&](const std::shared_ptr<UIColor>& c) { picked.push_back(rgb_of(c)); });
  const auto& bitmap = floater->bitmap();
  const uint32_t corner = bitmap_pixel(bitmap, 139, 89) & 0xffffff;
  const struct {
    CGPoint point;
    uint32_t rgb;
  } picks[] = {
      {{12.5, 12.5}, kRed},   // bitmap (25, 25): the picture's red corner, red from bits 16–23
      {{50, 30}, kTeal},      // bitmap (100, 60)
      {{7.5, 22}, 0xffffff},  // bitmap (15, 44): the white border
      {{70, 45}, corner},     // the very edge: the last column and row
      {{500, 900}, corner},   // beyond it, clamped
      {{-3, -3}, 0},          // before it: the cleared margin
  };
  for (const auto& p : picks) {
    SCOPED_TRACE(testing::Message() << p.point.x << ", " << p.point.y);
    EXPECT_EQ(rgb_of(floater->colorPick(p.point)), p.rgb);
  }
  EXPECT_EQ(picked.size(), std::size(picks));  // every pick runs the block
}

TEST_F(ReferencePictureTest, ZoomStaysBetweenAThirtySecondAndSixtyFourTimesTheOpeningSize) {
  auto floater = ReferenceFloater::make(UIImage::imageWithCGImage(quadrant_picture(100, 50)));
  const CGAffineTransform turn = CGAffineTransformMakeRotation(0.5);
  const struct {
    CGFloat asked, kept;
  } cases[] = {{1.0 / 100, 1.0 / 32}, {1.0 / 32, 1.0 / 32}, {2, 2}, {64, 64}, {1000, 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    floater->setConstrainedTransform(CGAffineTransformScale(CGAffineTransformTranslate(turn, 30, -4), c.asked, c.asked));
    const CGAffineTransform t = floater->transform();
    EXPECT_NEAR(std::hypot(t.a, t.b), c.kept, 1e-9);
    EXPECT_NEAR(std::atan2(t.b, t.a), 0.5, 1e-9);  // the turn is kept
  }
  // Two fingers spread far apart on the open picture: it stops at 64.
  auto open = pick(0);
  ASSERT_TRUE(open);
  open->setCenter(CGPointMake(360, 100));
  script("d1 350 100 & d2 370 100; m1 -5000 100 & m2 5000 100; u1 -5000 100 & u2 5000 100");
  EXPECT_NEAR(std::hypot(open->transform().a, open->transform().b), 64, 1e-6);
  EXPECT_TRUE(brush_->calls.empty());
}

TEST_F(ReferencePictureTest, LongPressPicksUntilTheLiftThenATapPicksOnceAndRemembersTheBrushColour) {
  auto floater = pick(1);  // 120 × 70, red top-left quadrant
  ASSERT_TRUE(floater);
  floater->setCenter(CGPointMake(360, 100));  // x 300–420, y 65–135: off the canvas
  const CGPoint red = floater->convertPointToView(CGPointMake(20, 15), desktop_);
  const CGPoint teal = floater->convertPointToView(CGPointMake(100, 55), desktop_);
  script("d1 " + at(red) + "; w0.6");
  EXPECT_TRUE(floater->colorPickingEnabled());
  ASSERT_TRUE(floater->colorSampleView());
  EXPECT_EQ(floater->colorSampleView()->superview(), floater);
  EXPECT_EQ(rgb_of(floater->colorSampleView()->color()), kRed);
  EXPECT_EQ(rgb_of(canvas_->brushColor()), kRed);  // a pick sets the canvas's brush colour
  ASSERT_EQ(count(IMColorChangeNotification), 1u);
  EXPECT_EQ(rgb_of(posted_.back().second.objectAs<UIColor>()), kRed);
  script("m1 " + at(teal) + "; u1 " + at(teal));
  EXPECT_FALSE(floater->colorPickingEnabled());
  EXPECT_EQ(count(IMColorSampleEndNotification), 1u);
  EXPECT_EQ(rgb_of(canvas_->brushColor()), kTeal);  // the lift picks once more
  EXPECT_EQ(floater->center().x, 360);              // picking does not move it
  script("w0.3");
  EXPECT_FALSE(floater->colorSampleView()->superview());
  // A tap picks once and remembers the colour that was current.
  const auto before = UIColor::colorWithRed(0.2, 0.4, 0.6, 1);
  tool_set_current_color(before);
  const size_t changes = count(IMColorChangeNotification);
  script("d1 " + at(red) + "; u1 " + at(red) + "; w0.4");
  EXPECT_EQ(count(IMColorChangeNotification), changes + 1);
  EXPECT_EQ(rgb_of(canvas_->brushColor()), kRed);
  EXPECT_EQ(floater->previousColor(), before);
  EXPECT_EQ(count(IMColorSampleEndNotification), 1u);
}

TEST_F(ReferencePictureTest, AtTheBackItsPartsUnderTheCanvasDrawAndTheRestStillMoveIt) {
  auto floater = pick(1);  // 120 × 70
  ASSERT_TRUE(floater);
  floater->setCenter(CGPointMake(320, 150));  // x 260–380: the left half under the canvas (x < 320)
  script("d1 340 130 & d2 350 150 & d3 360 170; u1 340 130 & u2 350 150 & u3 360 170; w0.4");
  ASSERT_EQ(desktop_->subviews().front(), floater);
  EXPECT_TRUE(brush_->calls.empty());
  // Over the canvas: the canvas draws, the picture stays.
  stroke(CGPointMake(280, 150), CGPointMake(290, 160));
  EXPECT_FALSE(brush_->calls.empty());
  EXPECT_TRUE(CGAffineTransformIsIdentity(floater->transform()));
  // Beside the canvas: the picture moves, nothing draws.
  brush_->calls.clear();
  stroke(CGPointMake(370, 150), CGPointMake(380, 170));
  EXPECT_TRUE(brush_->calls.empty());
  EXPECT_NEAR(floater->transform().tx, 10, 1e-9);
  EXPECT_NEAR(floater->transform().ty, 20, 1e-9);
  // A three-finger tap on its free part brings it back on top.
  script("d1 365 150 & d2 370 170 & d3 375 190; u1 365 150 & u2 370 170 & u3 375 190; w0.4");
  const auto& views = desktop_->subviews();
  EXPECT_GT(std::find(views.begin(), views.end(), floater), std::find(views.begin(), views.end(), canvas_));
}

}  // namespace
