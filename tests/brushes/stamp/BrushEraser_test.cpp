// The stamp brush end to end: strokes applied to a layer through the
// compositor, the eraser, and re-plotted strokes.
#include <gtest/gtest.h>

#include <vector>

#include "tests/brushes/stamp/stamp_fixture.h"
#include "brushes/settings/BrushAirbrushSettings.h"

namespace {

constexpr int kEraserW = 512, kEraserH = 256;

using stamp_test::stroke_point;

class StrokeApplyTest : public stamp_test::CompositorTest {
 protected:
  StrokeApplyTest() : CompositorTest(CGSizeMake(kEraserW, kEraserH)) {}

  // A horizontal stroke along y = 128.5 from x = 40 to 440, redrawn every
  // few points, applied to the layer.
  void strokeAndApply(BrushAirbrush& brush, bool redraws = true) {
    brush.setStrokeParams(params);
    br_stroke_s* stroke = br_stroke_new();
    br_stroke_begin(stroke, stroke_point(40, 128.5f, 0));
    brush.strokeNewBegin(stroke);
    for (int i = 1; i < 40; ++i) {
      br_stroke_add_point(stroke, stroke_point(40 + i * 10.0f, 128.5f, i * 0.01));
      if (redraws && i % 5 == 0) brush.strokeNewUpdate(stroke);
    }
    br_stroke_end(stroke, stroke_point(440, 128.5f, 0.4));
    brush.strokeNewEnd(stroke);
    br_stroke_free(stroke);
    apply(brush);
  }
  std::vector<uint32_t> pixels() {
    std::vector<uint32_t> px(size_t{kEraserW} * kEraserH);
    layer->getBitsInRect(CGRectMake(0, 0, kEraserW, kEraserH), px.data());
    return px;
  }
  static int alpha(const std::vector<uint32_t>& px, int x, int y) { return px[size_t(y) * kEraserW + x] >> 24; }
};

TEST_F(StrokeApplyTest, AppliedHardStrokeCoversItsWidthOnly) {
  BrushAirbrush brush;
  brush.settings()->setSize(10);
  brush.settings()->setFlow(1);
  strokeAndApply(brush);
  std::vector<uint32_t> px = pixels();
  for (int x : {100, 250, 400}) {
    for (int dy = -9; dy <= 9; ++dy) EXPECT_GT(alpha(px, x, 128 + dy), 0) << x << "," << dy;
    for (int dy : {-12, -11, 11, 12, 60}) EXPECT_EQ(alpha(px, x, 128 + dy), 0) << x << "," << dy;
  }
  EXPECT_EQ(alpha(px, 20, 128), 0);
}

// Glaze: the stamps build up to the flow in the stage and the opacity is
// applied once, so the stroke's middle holds the opacity however many
// stamps overlap; without glaze each stamp carries flow x opacity and the
// overlaps build up past it.
TEST_F(StrokeApplyTest, GlazeCapsTheStrokeAtItsOpacity) {
  const struct {
    bool glaze;
    int low, high;
  } cases[] = {{true, 124, 132}, {false, 230, 255}};
  for (const auto& c : cases) {
    layer = std::make_shared<IMLayer>(CGSizeMake(kEraserW, kEraserH), 256);
    params->setBlendMode(0);
    BrushAirbrush brush;
    brush.settings()->setSize(10);
    brush.settings()->setFlow(1);
    brush.settings()->setOpacity(0.5f);
    brush.settings()->setBlend(0);
    brush.settings()->setBlendGlaze(c.glaze);
    strokeAndApply(brush);
    std::vector<uint32_t> px = pixels();
    for (int x : {100, 250, 400}) {
      EXPECT_GE(alpha(px, x, 128), c.low) << c.glaze << " " << x;
      EXPECT_LE(alpha(px, x, 128), c.high) << c.glaze << " " << x;
    }
    EXPECT_EQ(alpha(px, 250, 150), 0) << c.glaze;
  }
}

// The eraser at full opacity clears the path; glazed at half opacity it
// halves the alpha there however many stamps overlap. Off the path the
// layer keeps its alpha.
TEST_F(StrokeApplyTest, EraserLowersAlphaAlongThePathOnly) {
  const struct {
    float opacity;
    int low, high;
  } cases[] = {{1, 0, 127}, {0.5f, 122, 133}};
  for (const auto& c : cases) {
    std::vector<uint32_t> opaque(size_t{kEraserW} * kEraserH, 0xff336699u);
    layer->setBits(opaque.data(), CGRectMake(0, 0, kEraserW, kEraserH));
    BrushEraser eraser;
    eraser.settings()->setSize(10);
    eraser.settings()->setFlow(1);
    eraser.settings()->setOpacity(c.opacity);
    eraser.settings()->setBlendGlaze(true);
    params->setBlendMode(16);
    strokeAndApply(eraser);
    std::vector<uint32_t> px = pixels();
    for (int x : {100, 250, 400}) {
      EXPECT_GE(alpha(px, x, 128), c.low) << c.opacity << " " << x;
      EXPECT_LE(alpha(px, x, 128), c.high) << c.opacity << " " << x;
      EXPECT_EQ(alpha(px, x, 128 + 20), 255) << x;
      EXPECT_EQ(alpha(px, x, 128 - 20), 255) << x;
    }
    EXPECT_EQ(alpha(px, 10, 10), 255);
    EXPECT_EQ(alpha(px, 500, 128), 255);
  }
}

// Realtime correction with smoothing re-plots the stroke at every redraw;
// with per-stamp colour jitter, random or by noise, the layer ends as when
// the stroke is drawn once at its end.
TEST_F(StrokeApplyTest, ReplottedStrokeEqualsThePlainOne) {
  const br_rand_s start = *params->rand();
  for (int jitter : {1, 3}) {
    std::vector<uint32_t> results[2];
    for (int redraws : {0, 1}) {
      layer = std::make_shared<IMLayer>(CGSizeMake(kEraserW, kEraserH), 256);
      *params->rand() = start;
      BrushAirbrush brush;
      brush.settings()->setSize(8);
      brush.settings()->setJitterColorMode(jitter);
      brush.settings()->setJitterHue(0.3f);
      brush.settings()->setJitterNoiseFreq(0.5f);
      brush.settings()->setRealtimeCorrection(1);
      brush.settings()->setStrokeSmoothing(0.2f);
      strokeAndApply(brush, redraws != 0);
      results[redraws] = pixels();
    }
    EXPECT_NE(results[0], std::vector<uint32_t>(results[0].size(), 0));
    EXPECT_EQ(results[0], results[1]) << jitter;
  }
}

}  // namespace
