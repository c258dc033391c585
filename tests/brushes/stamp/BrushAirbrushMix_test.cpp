// Colour mixing of the stamp brush: picking up the canvas (mean colour and
// mix textures), the mix window (scrolling, kept inside the canvas), the
// loading fade, and a stroke dragged through two colours.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "raster/IMGraphicsBuffer.h"
#include "tests/brushes/stamp/stamp_fixture.h"
#include "brushes/settings/BrushAirbrushSettings.h"

namespace {

constexpr int kW = 1024, kH = 768;

using stamp_test::stroke_point;

// The standard sRGB transfer curve, both ways.
float srgb_to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float linear_to_srgb(float c) { return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f; }

std::vector<float> halfs_at(gpu_texture tex, uint32_t x, uint32_t y) {
  gpu_texture_desc d;
  gpu_texture_get_desc(tex, &d);
  std::vector<uint16_t> h(size_t{d.dims_x} * d.dims_y * 4);
  gpu_texture_read(tex, h.data());
  std::vector<float> c(4);
  for (int i = 0; i < 4; ++i) c[i] = mtl_half_to_float(h[(size_t{y} * d.dims_x + x) * 4 + i]);
  return c;
}

class MixTest : public stamp_test::CompositorTest {
 protected:
  MixTest() : CompositorTest(CGSizeMake(kW, kH)) {}
  void SetUp() override {
    CompositorTest::SetUp();
    params->setActiveLayer(layer);
  }

  std::shared_ptr<BrushAirbrush> mixBrush(int mode, float size) {
    auto brush = std::make_shared<BrushAirbrush>();
    BrushAirbrushSettings& s = *brush->settings();
    s.setSize(size);
    s.setFlow(1);
    s.setMixMode(mode);
    s.setTouchPressure(3);
    s.setBlendGlaze(false);
    brush->setStrokeParams(params);
    return brush;
  }
  void fillLayer(uint32_t (*colour)(int x, int y)) {
    std::vector<uint32_t> px(size_t{kW} * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) px[size_t(y) * kW + x] = colour(x, y);
    layer->setBits(px.data(), CGRectMake(0, 0, kW, kH));
  }
  // A straight stroke redrawn every few points, applied to the layer.
  void strokeAndApply(BrushAirbrush& brush, float x0, float x1, float y) {
    br_stroke_s* stroke = br_stroke_new();
    br_stroke_begin(stroke, stroke_point(x0, y, 0));
    brush.strokeNewBegin(stroke);
    for (int i = 1; i <= 60; ++i) {
      br_stroke_add_point(stroke, stroke_point(x0 + (x1 - x0) * i / 60.0f, y, i * 0.01));
      if (i % 4 == 0) brush.strokeNewUpdate(stroke);
    }
    br_stroke_end(stroke, stroke_point(x1, y, 0.61));
    brush.strokeNewEnd(stroke);
    br_stroke_free(stroke);
    apply(brush);
  }
  uint32_t pixel(int x, int y) {
    uint32_t p = 0;
    layer->getBitsInRect(CGRectMake(x, y, 1, 1), &p);
    return p;
  }

  // Begins a stroke for direct calls of the mix operations, and ends it
  // with the stage taken away so that the walker draws nothing more while
  // the brush commits its command buffer.
  br_stroke_s* beginDirect(BrushAirbrush& brush) {
    br_stroke_s* stroke = br_stroke_new();
    br_stroke_begin(stroke, stroke_point(5, 5, 0));
    brush.strokeNewBegin(stroke);
    return stroke;
  }
  void commit(BrushAirbrush& brush, br_stroke_s* stroke) {
    params->setStage(std::weak_ptr<IMStage>());
    brush.strokeNewUpdate(stroke);
    params->setStage(stage);
  }
};

// A span of stamps of radius r along the given centres.
struct TestSpan {
  std::vector<im_plot_point_s> points;
  float inputs[11] = {};
  im_plot_span_s span{};
  TestSpan(std::initializer_list<std::pair<float, float>> centres, float r, float dist = 0) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (auto [x, y] : centres) {
      im_plot_point_s p{};
      p.x = x, p.y = y, p.rx = p.ry = r, p.flow = 1, p.ps = 1, p.dist = dist;
      points.push_back(p);
      x0 = std::min(x0, x - r), y0 = std::min(y0, y - r), x1 = std::max(x1, x + r), y1 = std::max(y1, y + r);
    }
    span.count = int(points.size());
    span.points = points.data();
    span.bounds = im_rect{std::floor(x0), std::floor(y0), std::ceil(x1) - std::floor(x0),
                          std::ceil(y1) - std::floor(y0)};
    span.inputs = inputs;
  }
};

// Mix mode 1 over one colour picks that colour up (within 1/255); with
// paint 1 the mean is the brush colour. The mean is linear light; the
// applied stroke shows the same colour.
TEST_F(MixTest, MeanPicksUpTheCanvasColourOrTheBrushColour) {
  fillLayer([](int, int) { return 0xff336699u; });
  const struct {
    float paint;
    int r, g, b;
  } cases[] = {{0, 0x33, 0x66, 0x99}, {1, 51, 102, 204}};
  for (const auto& c : cases) {
    auto brush = mixBrush(1, 10);
    brush->settings()->setMixPaint(c.paint);
    brush->settings()->setMixLoad(0);
    strokeAndApply(*brush, 300, 700, 384.5f);
    std::vector<float> mean = halfs_at(brush->meanTexture(1), 0, 0);
    const int want[3] = {c.r, c.g, c.b};
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(linear_to_srgb(mean[i]) * 255, want[i], 1.0) << c.paint << " channel " << i;
    EXPECT_NEAR(mean[3], 1, 1e-3);
    uint32_t p = pixel(500, 384);
    EXPECT_NEAR(int(p >> 16 & 255), c.r, 2) << c.paint;
    EXPECT_NEAR(int(p >> 8 & 255), c.g, 2) << c.paint;
    EXPECT_NEAR(int(p & 255), c.b, 2) << c.paint;
  }
}

// A stamp over more than 16 tiles (32-pixel tiles here) averages the first
// 16 regions only, row by row: two rows and a third of red-above-blue give
// blue a weight of 3584 / 11264 instead of the 0.7 of the whole square.
TEST_F(MixTest, MeanAveragesTheFirstSixteenRegions) {
  IMCompositor small;
  small.resize(CGSizeMake(256, 256), 32);
  std::shared_ptr<IMStage> smallStage = small.stage();
  layer = std::make_shared<IMLayer>(CGSizeMake(256, 256), 32);
  std::vector<uint32_t> px(256 * 256);
  for (size_t i = 0; i < px.size(); ++i) px[i] = i / 256 < 128 ? 0xffff0000u : 0xff0000ffu;
  layer->setBits(px.data(), CGRectMake(0, 0, 256, 256));
  params->setCanvasSize(CGSizeMake(256, 256));
  params->setStage(smallStage);
  params->setActiveLayer(layer);
  auto brush = mixBrush(1, 80);
  brush->settings()->setMixPaint(0);
  br_stroke_s* stroke = beginDirect(*brush);
  stage = smallStage;
  const float white[4] = {1, 1, 1, 1};
  TestSpan s({{160, 160}}, 80);
  brush->updateMeanForSpan(s.span, white);
  commit(*brush, stroke);
  std::vector<float> mean = halfs_at(brush->meanTexture(1), 0, 0);
  EXPECT_NEAR(mean[2], 3584.0f / 11264, 2e-3);
  EXPECT_NEAR(mean[0], 1 - 3584.0f / 11264, 2e-3);
  brush->strokeNewEnd(stroke);
  br_stroke_free(stroke);
}

// Mix mode 2: a window that moves by (10, -4) between spans scrolls the
// previous mix by (-10, 4), so it stays on the same canvas pixels.
TEST_F(MixTest, ScrollKeepsThePreviousMixOnTheCanvas) {
  // Every pixel's colour tells where it is.
  fillLayer([](int x, int y) { return 0xff000000u | uint32_t(x & 255) << 16 | uint32_t(y & 255) << 8; });
  auto brush = mixBrush(2, 10);
  br_stroke_s* stroke = beginDirect(*brush);
  const float white[4] = {1, 1, 1, 1};
  TestSpan a({{400, 300}, {410, 310}}, 10), b({{410, 296}, {420, 306}}, 10);
  CGRect w1 = brush->updateMixForSpan(a.span, white);
  commit(*brush, stroke);
  std::vector<float> first = halfs_at(brush->mixBuffer(1)->gpuTexture(), 60, 70);
  CGRect w2 = brush->updateMixForSpan(b.span, white);
  commit(*brush, stroke);
  ASSERT_EQ(w2.origin.x - w1.origin.x, 10);
  ASSERT_EQ(w2.origin.y - w1.origin.y, -4);
  std::vector<float> moved = halfs_at(brush->mixBuffer(0)->gpuTexture(), 50, 74);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(moved[i], first[i], 1e-3) << i;
  // ... and that texel is the canvas pixel it lies on.
  const int cx = int(w2.origin.x) + 50, cy = int(w2.origin.y) + 74;
  EXPECT_NEAR(moved[0], srgb_to_linear((cx & 255) / 255.0f), 2e-3);
  EXPECT_NEAR(moved[1], srgb_to_linear((cy & 255) / 255.0f), 2e-3);
  brush->strokeNewEnd(stroke);
  br_stroke_free(stroke);
}

// A window that would pass the canvas's right edge ends at it, except in
// mix mode 3, where it stays centred on the last stamp.
TEST_F(MixTest, WindowStaysInsideTheCanvasExceptInMode3) {
  const struct {
    int mode;
    double left;
  } cases[] = {{2, kW - 256}, {4, kW - 256}, {3, 1000 - 128}};
  for (const auto& c : cases) {
    auto brush = mixBrush(c.mode, 10);
    br_stroke_s* stroke = beginDirect(*brush);
    const float white[4] = {1, 1, 1, 1};
    TestSpan s({{990, 300}, {1000, 300}}, 10);
    CGRect w = brush->updateMixForSpan(s.span, white);
    EXPECT_EQ(brush->mixDims(), 256) << c.mode;
    EXPECT_EQ(w.size.width, 256) << c.mode;
    EXPECT_EQ(w.origin.x, c.left) << c.mode;
    commit(*brush, stroke);
    brush->strokeNewEnd(stroke);
    br_stroke_free(stroke);
  }
}

// The loading fade: with "mixLoad" 0.5, size 20 and override scale 1 the
// extra paint fades from 1 to 0 over the first 20 pixels of the stroke.
TEST_F(MixTest, LoadingFadeReachesZeroAtItsDistance) {
  const struct {
    float load, dist, fade;
  } cases[] = {{0.5f, 0, 1},  {0.5f, 10, 0.5f}, {0.5f, 20, 0}, {0.5f, 35, 0},
               {0.75f, 30, 0.5f}, {0, 0, 0},    {1, 500, 1}};
  auto brush = mixBrush(2, 20);
  brush->settings()->setOverrideScale(1);
  for (const auto& c : cases) {
    brush->settings()->setMixLoad(c.load);
    TestSpan s({{100, 100}}, 20, c.dist);
    EXPECT_NEAR(brush->mixInCalc(s.span), c.fade, 1e-5) << c.load << " " << c.dist;
  }
}

// With carry 1 nothing new is loaded after the first span: the brush-carried
// mix (mode 3) still paints the red it first picked up deep in the blue,
// and its mean (mode 1) too; oil (mode 4) loads everything afresh whatever
// the carry, so it paints the blue it stands on.
TEST_F(MixTest, FullCarryKeepsTheFirstPickupExceptInOil) {
  fillLayer([](int x, int) { return x < 512 ? 0xffd02020u : 0xff2040d0u; });
  const struct {
    int mode;
    float y;
    uint32_t colour;
  } cases[] = {{3, 200, 0xd02020}, {1, 400, 0xd02020}, {4, 600, 0x2040d0}};
  for (const auto& c : cases) {
    auto brush = mixBrush(c.mode, 12);
    brush->settings()->setMixPaint(0);
    brush->settings()->setMixLoad(0);
    brush->settings()->setMixCarry(1);
    strokeAndApply(*brush, 400, 900, c.y);
    uint32_t p = pixel(850, int(c.y));
    for (int shift : {16, 8, 0})
      EXPECT_NEAR(int(p >> shift & 255), int(c.colour >> shift & 255), 3) << c.mode << " shift " << shift;
  }
}

// Strokes dragged from red into blue: mixing carries red paint past the
// edge, plain paint does not. The picture is written to the build folder.
TEST_F(MixTest, StrokeThroughTwoColoursCarriesPaint) {
  fillLayer([](int x, int) { return x < 512 ? 0xffd02020u : 0xff2040d0u; });
  const struct {
    int mode;
    float drag, y;
  } cases[] = {{0, 0, 100}, {2, 0.6f, 250}, {3, 0, 400}, {4, 0, 550}, {1, 0, 700}};
  for (const auto& c : cases) {
    auto brush = mixBrush(c.mode, 16);
    brush->settings()->setMixPaint(0.05f);
    brush->settings()->setMixLoad(0);
    brush->settings()->setMixCarry(0.9f);
    brush->settings()->setMixDrag(c.drag);
    params->setColor(UIColor::colorWithRed(1, 1, 1, 1));
    strokeAndApply(*brush, 150, 900, c.y);
  }
  auto red = [&](int x, float y) { return int(pixel(x, int(y)) >> 16 & 255); };
  // Smear (mode 2), carry with the brush (mode 3) and the carried mean
  // (mode 1) bring red past the edge, beyond the stroke's red further on;
  // oil (mode 4) mixes in place.
  for (float y : {250.0f, 400.0f, 700.0f}) EXPECT_GT(red(530, y), red(880, y) + 15) << y;
  EXPECT_NEAR(red(530, 550), red(880, 550), 12);
  EXPECT_LT(red(880, 550), 0x20 + 80);
  EXPECT_EQ(red(530, 100), 255) << "plain white paint";

  std::vector<uint32_t> px(size_t{kW} * kH);
  layer->getBitsInRect(CGRectMake(0, 0, kW, kH), px.data());
  gpu_texture_desc d;
  d.dims_x = kW;
  d.dims_y = kH;
  d.format = gpu_format_rgba8unorm;
  d.mips = 1;
  gpu_texture tex = gpu_create_texture(&d);
  gpu_texture_set_bits(tex, 0, 0, uint32_t(px.size() * 4), px.data(), 0);
  EXPECT_TRUE(MTLWriteTexturePNG(*gpu_texture_get_native(tex), std::string(INKMOOR_BINARY_DIR) + "/mixed-strokes.png"));
  gpu_destroy_texture(tex);
}

}  // namespace
