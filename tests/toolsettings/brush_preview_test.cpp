// The brush preview: the sample stroke's extent and margins, brushes too
// large for the view, the saved image (black on transparent whatever the
// brush's colour and opacity) and the star.
#include <gtest/gtest.h>

#include <set>

#include "brushes/BrushAirbrush.h"
#include "brushes/settings/BrushAirbrushSettings.h"
#include "brushes/tool_table.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_context.h"
#include "platform/cg/cg_image.h"
#include "platform/dispatch/run_loop.h"
#include "platform/metal/CAMetalLayer.h"
#include "platform/metal/MTLTexture.h"
#include "platform/metal/metal.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "toolsettings/IMBrushPreview.h"

namespace {

// Straight RGBA bytes of an image, rows top first.
std::vector<uint8_t> rgba(const std::shared_ptr<UIImage>& image, size_t* w, size_t* h) {
  CGImageRef cg = image->CGImage();
  *w = CGImageGetWidth(cg);
  *h = CGImageGetHeight(cg);
  std::vector<uint8_t> px(*w * *h * 4);
  CGContextRef c = CGBitmapContextCreate(px.data(), *w, *h, 8, *w * 4, CGColorSpaceCreateDeviceRGB(),
                                         kCGImageAlphaPremultipliedLast);
  CGContextDrawImage(c, CGRectMake(0, 0, CGFloat(*w), CGFloat(*h)), cg);
  return px;
}

class BrushPreview : public ::testing::Test {
 protected:
  void SetUp() override {
    brush = std::make_shared<BrushAirbrush>("Brush");
    brush->settings()->setFlow(1);
    Brush::sharedSelect(brush);
  }
  void TearDown() override {
    im_run_loop_drain();
    Brush::sharedSelect(nullptr);
    tool_set_current_color(nullptr);
    MTLWaitUntilIdle();
  }
  std::shared_ptr<IMBrushPreview> preview(CGFloat w, CGFloat h) {
    auto p = IMBrushPreview::make(CGRectMake(0, 0, w, h));
    p->setContentScaleFactor(1);
    p->layoutSubviews();
    return p;
  }
  std::shared_ptr<BrushAirbrush> brush;
};

TEST_F(BrushPreview, StrokeRunsBetweenMarginsOfTheBrushSizeOrATenth) {
  const struct {
    float size;
    float first, last;
  } cases[] = {{10, 10, 290}, {60, 30, 270}, {0.5f, 0, 300}};
  auto p = preview(300, 80);
  for (const auto& c : cases) {
    brush->settings()->setSize(c.size);
    ASSERT_TRUE(p->imageForPreview());
    EXPECT_EQ(p->lastStroke().firstX, c.first) << c.size;
    EXPECT_EQ(p->lastStroke().lastX, c.last) << c.size;
    EXPECT_GT(p->lastStroke().points, 100) << c.size;
  }
}

// Black on transparent at full opacity, whatever the brush's colour and
// opacity; nothing outside the stroke, no checkerboard.
TEST_F(BrushPreview, SavedImageIsTheBlackStrokeOnTransparent) {
  tool_set_current_color(UIColor::colorWithRed(1, 0, 0, 1));
  brush->settings()->setSize(8);
  brush->settings()->setOpacity(0.3f);
  brush->settings()->setJitterColorMode(1);  // the preview's current-colour mode
  auto p = preview(320, 80);
  size_t w = 0, h = 0;
  const std::vector<uint8_t> px = rgba(p->imageForPreview(), &w, &h);
  ASSERT_EQ(w, 320u);
  ASSERT_EQ(h, 80u);
  const auto at = [&](size_t x, size_t y) { return &px[(y * w + x) * 4]; };
  // Half way the S-curve crosses the middle line.
  const uint8_t* mid = at(160, 40);
  EXPECT_EQ(mid[3], 255);
  EXPECT_EQ(mid[0] + mid[1] + mid[2], 0);
  size_t painted = 0;
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) {
      const uint8_t* q = at(x, y);
      if (q[3] == 0) continue;
      ++painted;
      EXPECT_EQ(q[0], 0);  // premultiplied black stays black
    }
  EXPECT_GT(painted, 1000u);
  EXPECT_LT(painted, w * h / 3);
  for (size_t x : {0u, 5u, 315u}) EXPECT_EQ(at(x, 2)[3], 0) << x;
}

// A brush larger than half the view's height is drawn at half the height;
// its size is as it was afterwards.
TEST_F(BrushPreview, LargeBrushIsScaledDownForTheStrokeOnly) {
  brush->settings()->setSize(100);
  auto p = preview(600, 80);
  size_t w = 0, h = 0;
  const std::vector<uint8_t> px = rgba(p->imageForPreview(), &w, &h);
  // The stroke starts at x = 60; at full size its first stamp would reach x = 0.
  for (size_t y = 0; y < h; ++y) EXPECT_EQ(px[(y * w + 5) * 4 + 3], 0) << y;
  EXPECT_GT(px[(40 * w + 60) * 4 + 3], 0);
  EXPECT_EQ(brush->settings()->size(), 100);
  EXPECT_EQ(brush->settings()->overrideScale(), 1);
}

TEST_F(BrushPreview, StarTapTogglesAndTellsTheBlock) {
  auto p = preview(320, 80);
  p->setShowStar(true);
  std::vector<bool> told;
  p->setStarBlock([&](bool starred) { told.push_back(starred); });
  EXPECT_FALSE(p->starImageView()->isHidden());
  EXPECT_DOUBLE_EQ(p->starImageView()->alpha(), 0.25);
  p->handleStarTap();
  EXPECT_TRUE(p->starred());
  EXPECT_DOUBLE_EQ(p->starImageView()->alpha(), 0.75);
  p->handleStarTap();
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
  p->setLabel("Hard Round");
  EXPECT_EQ(p->label(), "Hard Round");
}

// The stamp brush with another preview mode, as the smoothing, sketch,
// blur and smudge tools choose theirs.
class PreviewModeBrush : public BrushAirbrush {
 public:
  explicit PreviewModeBrush(unsigned mode) : BrushAirbrush("Brush"), mode_(mode) {}
  unsigned previewMode() override { return mode_; }

 private:
  unsigned mode_;
};

// On screen: mode 5 draws a growing wave on white (no checkerboard); mode
// 50 shows the eight colour bars over the checkerboard in the foreground.
TEST_F(BrushPreview, ScreenShowsWhatThePreviewModeAsks) {
  const size_t w = 320, h = 80;
  for (unsigned mode : {5u, 50u}) {
    SCOPED_TRACE(mode);
    auto modeBrush = std::make_shared<PreviewModeBrush>(mode);
    modeBrush->settings()->setFlow(1);
    modeBrush->settings()->setSize(4);
    Brush::sharedSelect(modeBrush);
    auto p = preview(CGFloat(w), CGFloat(h));
    p->setNeedsDisplay();
    im_run_loop_drain();
    MTLWaitUntilIdle();
    auto frame = p->metalView().metalLayer()->lastPresentedTexture();
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->width(), w);
    std::vector<uint8_t> px(w * h * 4);  // B, G, R, A
    frame->getBytes(px.data(), w * 4, MTLRegionMake2D(0, 0, w, h), 0);
    const auto at = [&](size_t x, size_t y) { return &px[(y * w + x) * 4]; };
    const auto white = [&](size_t x, size_t y) { return at(x, y)[0] == 255 && at(x, y)[1] == 255 && at(x, y)[2] == 255; };
    if (mode == 5) {
      size_t painted = 0, outsideCurve = 0;
      for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
          if (white(x, y)) continue;
          ++painted;
          outsideCurve += y < h / 4 || y > 3 * h / 4;  // the plain S-curve stays within 0.35 H .. 0.65 H
        }
      EXPECT_GT(painted, 500u);
      EXPECT_GT(outsideCurve, 50u);
      for (size_t x : {0u, 5u, 160u, 315u}) EXPECT_TRUE(white(x, 1)) << x;  // no checkerboard
    } else {
      // Bar k spans [k w/16, (k + 1) w/16): hue 0 is red, hue 1/4 (bar 2) yellow-green, hue 1/2 (bar 4) cyan.
      const uint8_t* red = at(w / 32, 2);
      EXPECT_GT(red[2], 200);
      EXPECT_LT(red[1], 40);
      EXPECT_LT(red[0], 40);
      const uint8_t* cyan = at(4 * w / 16 + w / 32, 2);
      EXPECT_LT(cyan[2], 40);
      EXPECT_GT(cyan[1], 200);
      EXPECT_GT(cyan[0], 200);
      // Right of the bars the checkerboard: two tones, neither of them white everywhere.
      std::set<int> tones;
      for (size_t x = w / 2 + 20; x < w - 10; ++x) tones.insert(at(x, 2)[0]);
      EXPECT_GE(tones.size(), 2u);
    }
    Brush::sharedSelect(brush);
  }
}

// A slider dragged through many values within one main-loop turn asks
// many times; the preview draws once.
TEST_F(BrushPreview, ManyRequestsWithinOneTurnDrawOnce) {
  auto p = preview(300, 80);
  im_run_loop_drain();
  MTLWaitUntilIdle();
  const size_t before = p->metalView().metalLayer()->presentedCount();
  for (int i = 0; i < 60; ++i) {
    brush->settings()->setSize(float(1 + i));
    p->setNeedsDisplay();
  }
  im_run_loop_drain();
  MTLWaitUntilIdle();  // frames count once presented
  EXPECT_EQ(p->metalView().metalLayer()->presentedCount(), before + 1);
}

TEST_F(BrushPreview, ViewWithoutAreaGivesNoImage) {
  auto p = preview(0, 80);
  EXPECT_EQ(p->imageForPreview(), nullptr);
}

}  // namespace

namespace {

// The checkerboard behind the stroke is drawn once and kept; a picture for
// saving (transparent behind the stroke) in between must not leave the
// screen without it.
TEST_F(BrushPreview, CheckerboardComesBackAfterAPictureForSaving) {
  const size_t w = 320, h = 80;
  auto p = preview(CGFloat(w), CGFloat(h));
  const auto row = [&] {
    p->setNeedsDisplay();
    im_run_loop_drain();
    MTLWaitUntilIdle();
    std::vector<uint8_t> px(w * 4);
    p->metalView().metalLayer()->lastPresentedTexture()->getBytes(px.data(), w * 4, MTLRegionMake2D(0, 1, w, 1), 0);
    std::set<int> tones;
    for (size_t x = 0; x < w; ++x) tones.insert(px[x * 4]);
    return tones;
  };
  const std::set<int> before = row();
  EXPECT_GE(before.size(), 2u);
  size_t iw = 0, ih = 0;
  const std::vector<uint8_t> saved = rgba(p->imageForPreview(), &iw, &ih);
  EXPECT_EQ(saved[3], 0);  // the corner of the saved picture is clear
  EXPECT_EQ(row(), before);
}

}  // namespace
