// The stamp brush: a stroke walked into stamps and drawn into the stage.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gpu/gpu_int.h"
#include "gpu/im_color.h"
#include "tests/brushes/stamp/stamp_fixture.h"
#include "brushes/settings/BrushAirbrushSettings.h"

namespace {

using stamp_test::stroke_point;
using stamp_test::texture_bytes;

class AirbrushTest : public stamp_test::StageTest {
 protected:
  AirbrushTest() : StageTest(CGSizeMake(512, 256)) {}

  // A horizontal stroke along y = 128.5 from x = 40 to 440.
  void drawLine(BrushAirbrush& brush) {
    br_stroke_s* stroke = br_stroke_new();
    br_stroke_begin(stroke, stroke_point(40, 128.5f, 0));
    brush.strokeNewBegin(stroke);
    for (int i = 1; i <= 40; ++i) br_stroke_add_point(stroke, stroke_point(40 + i * 10.0f, 128.5f, i * 0.01));
    brush.strokeNewUpdate(stroke);
    br_stroke_end(stroke, stroke_point(440, 128.5f, 0.41));
    brush.strokeNewEnd(stroke);
    br_stroke_free(stroke);
  }

  // Whether the stage holds any paint at (x, y).
  bool painted(uint32_t x, uint32_t y) {
    bool colour = false;
    std::shared_ptr<IMStageTile> tile = stage->tileAtX(x / 256, y / 256, &colour);
    if (!tile) return false;
    gpu_texture tex = tile->gpuTexture();
    gpu_texture_desc d;
    gpu_texture_get_desc(tex, &d);
    uint32_t bpp = gpu_format_bytes_per_pixel(d.format);
    std::vector<uint8_t> px = texture_bytes(tex);
    size_t at = (size_t{y % 256} * d.dims_x + x % 256) * bpp;
    for (uint32_t i = 0; i < bpp; ++i)
      if (px[at + i]) return true;
    return false;
  }
};

TEST_F(AirbrushTest, HardNibStrokePaintsItsWidthAndNothingBeyond) {
  auto brush = std::make_shared<BrushAirbrush>();
  brush->settings()->setSize(20);
  brush->settings()->setFlow(1);
  brush->settings()->setOpacity(1);
  brush->setStrokeParams(params);
  drawLine(*brush);
  // The walker's radius is the size: a stroke 40 pixels wide.
  for (uint32_t x : {100u, 250u, 400u}) {
    for (int dy = -18; dy <= 18; ++dy) EXPECT_TRUE(painted(x, 128 + dy)) << x << "," << dy;
    for (int dy : {-22, -21, 21, 22, 40}) EXPECT_FALSE(painted(x, 128 + dy)) << x << "," << dy;
  }
  EXPECT_FALSE(painted(20, 128));
  EXPECT_FALSE(painted(470, 128));
}

// Everything the stage's tiles hold, tile by tile.
std::vector<uint8_t> stageBytes(IMStage& stage) {
  std::vector<uint8_t> all;
  for (uint32_t ty = 0; ty < 1; ++ty)
    for (uint32_t tx = 0; tx < 2; ++tx) {
      std::shared_ptr<IMStageTile> tile = stage.tileAtX(tx, ty, nullptr);
      if (!tile) continue;
      std::vector<uint8_t> px = texture_bytes(tile->gpuTexture());
      all.insert(all.end(), px.begin(), px.end());
    }
  return all;
}

// The same stroke from the same random state draws the same bytes, with
// per-stamp colour jitter too; the shared state moves on identically.
TEST_F(AirbrushTest, SameStrokeSameBytes) {
  for (int jitter : {0, 1}) {
    auto brush = std::make_shared<BrushAirbrush>();
    brush->settings()->setSize(12);
    brush->settings()->setJitterColorMode(jitter);
    brush->settings()->setJitterHue(0.5f);
    brush->setStrokeParams(params);
    br_rand_s start = *params->rand();
    drawLine(*brush);
    std::vector<uint8_t> first = stageBytes(*stage);
    br_rand_s after = *params->rand();
    stage->clear();
    *params->rand() = start;
    drawLine(*brush);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(stageBytes(*stage), first) << jitter;
    EXPECT_EQ(params->rand()->s0, after.s0);
    stage->clear();
  }
}

// Each stage tile draws only the stamps that reach it, mirror images
// included: a short stroke in the left tile lands there and, mirrored, in
// the right tile, and nowhere between.
TEST_F(AirbrushTest, MirroredStrokeReachesTheMirrorTile) {
  auto brush = std::make_shared<BrushAirbrush>();
  brush->settings()->setSize(10);
  brush->setStrokeParams(params);
  stage->setMirroringHorizontal(true, false);
  br_stroke_s* stroke = br_stroke_new();
  br_stroke_begin(stroke, stroke_point(40, 60.5f, 0));
  brush.get()->strokeNewBegin(stroke);
  for (int i = 1; i < 16; ++i) br_stroke_add_point(stroke, stroke_point(40 + i * 10.0f, 60.5f, i * 0.01));
  br_stroke_end(stroke, stroke_point(200, 60.5f, 0.16));
  brush->strokeNewEnd(stroke);
  br_stroke_free(stroke);
  for (uint32_t x : {45u, 120u, 195u}) {
    EXPECT_TRUE(painted(x, 60)) << x;
    EXPECT_TRUE(painted(511 - x, 60)) << "mirror of " << x;
    EXPECT_FALSE(painted(x, 90)) << x;
  }
  EXPECT_FALSE(painted(256, 60));
}

// Glazing: with the stroke's blend equal to the settings' blend, the stroke
// takes the settings' blend (applied at the end) and the opacity moves from
// the flow to the apply; without glaze the opacity is in the flow.
TEST_F(AirbrushTest, GlazeMovesOpacityToTheApply) {
  auto brush = std::make_shared<BrushAirbrush>();
  brush->settings()->setOpacity(0.4f);
  brush->settings()->setBlend(3);
  brush->setStrokeParams(params);
  brush->settings()->setBlendGlaze(true);
  EXPECT_FLOAT_EQ(brush->getOpacity(), 0.4f);
  params->setBlendMode(0);
  drawLine(*brush);
  EXPECT_EQ(params->blendMode(), 3);
  brush->settings()->setBlendGlaze(false);
  EXPECT_FLOAT_EQ(brush->getOpacity(), 1.0f);
}

// The nib side: the next power of two of 2 * size + 1, at most 1024. The
// settings tell the brush of a new size, which rebuilds its nib.
TEST_F(AirbrushTest, NibSideFollowsTheSize) {
  const struct {
    float size, side;
  } cases[] = {{10, 32}, {0.2f, 1}, {100, 256}, {600, 1024}};
  auto brush = std::make_shared<BrushAirbrush>();
  brush->setStrokeParams(params);
  for (const auto& c : cases) {
    brush->settings()->setSize(c.size);
    EXPECT_EQ(brush->stampPow2Dims(), c.side) << c.size;
  }
}

// Quads the brush has written into its vertex buffer "brush vb" (a new
// brush's buffer is written from its start and is not wrapped by one short
// stroke).
size_t quadsWritten() {
  size_t n = 0;
  for (const gpu_buffer_obj& b : s_gpu.buffers.objects)
    if (b.slot.id && b.buffer && b.buffer->label() == "brush vb") n += b.bytes_written / 68;
  return n;
}

int walkerStamps(im_plot_s* plot, br_stroke_s* stroke, int updates) {
  int count = 0;
  im_plot_set_cb(plot, &count, [](void* user, int event, void* data) {
    if (event == IM_PLOT_EVENT_SPAN) *static_cast<int*>(user) += static_cast<im_plot_span_s*>(data)->count;
  });
  im_plot_begin(plot, stroke);
  for (int i = 0; i < updates; ++i) im_plot_update(plot, stroke);
  im_plot_end(plot, stroke);
  return count;
}

// The brush draws one quad per stamp that a walker set up the same way
// emits for the same stroke, over several redraws.
TEST_F(AirbrushTest, OneQuadPerWalkerStamp) {
  auto brush = std::make_shared<BrushAirbrush>();
  BrushAirbrushSettings& s = *brush->settings();
  s.setSize(9);
  s.setSpacing(0.1f);
  s.setFlow(0.5f);
  s.setOpacity(1);
  brush->setStrokeParams(params);
  br_stroke_s* stroke = br_stroke_new();
  br_stroke_begin(stroke, stroke_point(40, 128.5f, 0));
  brush->strokeNewBegin(stroke);
  for (int i = 1; i <= 40; ++i) {
    br_stroke_add_point(stroke, stroke_point(40 + i * 10.0f, 128.5f + (i % 7), i * 0.01));
    if (i % 8 == 0) brush->strokeNewUpdate(stroke);
  }
  br_stroke_end(stroke, stroke_point(440, 128.5f, 0.41));
  brush->strokeNewEnd(stroke);
  size_t quads = quadsWritten();

  im_plot_s* plot = im_plot_new();
  const float values[][2] = {{IM_PLOT_MIN_SPACING, 1}, {IM_PLOT_FLOW, 0.5f},      {IM_PLOT_SIZE, 9},
                             {IM_PLOT_SPACING, 0.1f},  {IM_PLOT_TAPER_MODE, 3},  {IM_PLOT_TAPER_REF, 0.4f},
                             {IM_PLOT_TAPER_OPACITY, 1}, {IM_PLOT_TAPER_SIZE, 1}, {IM_PLOT_CANVAS_SCALE, 1},
                             {IM_PLOT_STAMPS_PER_SPAN, 4096}};
  for (const auto& v : values) im_plot_set(plot, static_cast<int>(v[0]), v[1]);
  int stamps = walkerStamps(plot, stroke, 5);
  im_plot_free(plot);
  br_stroke_free(stroke);
  EXPECT_GT(stamps, 100);
  EXPECT_EQ(quads, static_cast<size_t>(stamps));
}

// Colour jitter on quads placed every pixel along a line, as a stroke of
// radius 10 at spacing 0.05 lays them.
class ColorJitterTest : public AirbrushTest {
 protected:
  static constexpr int kQuads = 200;

  // The quads' colours (flow 0.5) after stroke begin and the recolouring.
  std::vector<im_color> jitter(BrushAirbrush& brush) {
    brush.setStrokeParams(params);
    br_stroke_s* stroke = br_stroke_new();
    br_stroke_begin(stroke, stroke_point(10, 100, 0));
    brush.strokeNewBegin(stroke);
    std::vector<float> quads(size_t{kQuads} * 17, 0);
    for (int i = 0; i < kQuads; ++i) {
      quads[size_t(i) * 17] = 10 + 1.0f * i;
      quads[size_t(i) * 17 + 1] = 100;
      quads[size_t(i) * 17 + 12] = 0.5f;
    }
    brush.jitterStampColorsFrom(quads.data(), quads.data() + quads.size());
    brush.strokeNewEnd(stroke);
    br_stroke_free(stroke);
    std::vector<im_color> colors;
    for (int i = 0; i < kQuads; ++i) {
      const float* q = &quads[size_t(i) * 17];
      colors.push_back(im_color{q[9], q[10], q[11], q[12]});
    }
    return colors;
  }
  std::shared_ptr<BrushAirbrush> jitterBrush(int mode) {
    auto brush = std::make_shared<BrushAirbrush>();
    BrushAirbrushSettings& s = *brush->settings();
    s.setSize(10);
    s.setSpacing(0.05f);
    s.setJitterColorMode(mode);
    s.setJitterHue(0.3f);
    s.setJitterSaturation(0.4f);
    s.setJitterLightness(0.2f);
    s.setJitterDarkness(0.2f);
    s.setJitterNoiseFreq(0.5f);
    params->setColor(UIColor::colorWithRed(0.8, 0.3, 0.2, 1));
    return brush;
  }
  static float dist(const im_color& a, const im_color& b) {
    return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
  }
  // Mean colour distance between quads `apart` places apart.
  static float meanDist(const std::vector<im_color>& c, int apart) {
    float sum = 0;
    for (size_t i = 0; i + apart < c.size(); ++i) sum += dist(c[i], c[i + apart]);
    return sum / float(c.size() - apart);
  }
};

// Mode 2: one jittered colour for the whole stroke (another for the next);
// mode 1: every stamp its own; mode 3: neighbours close, far stamps apart.
// The flow scales the colour in every mode.
TEST_F(ColorJitterTest, ModesSpreadTheColourAsTheyShould) {
  auto perStroke = jitterBrush(2);
  std::vector<im_color> a = jitter(*perStroke), b = jitter(*perStroke);
  EXPECT_EQ(meanDist(a, 1), 0.0f);
  EXPECT_GT(dist(a[0], b[0]), 0.01f);
  im_color base = im_color_srgb_to_linear(im_color{0.8f, 0.3f, 0.2f, 1});
  EXPECT_GT(dist(a[0], im_color{base.r * 0.5f, base.g * 0.5f, base.b * 0.5f, 0.5f}), 0.01f);

  std::vector<im_color> perStamp = jitter(*jitterBrush(1));
  std::vector<im_color> noise = jitter(*jitterBrush(3));
  float stampNear = meanDist(perStamp, 1), noiseNear = meanDist(noise, 1), noiseFar = meanDist(noise, 30);
  EXPECT_GT(stampNear, 0.1f);
  EXPECT_LT(noiseNear, stampNear / 4);
  EXPECT_LT(noiseNear, noiseFar / 4);
  for (const auto* colors : {&a, &perStamp, &noise})
    for (const im_color& c : *colors) {
      EXPECT_EQ(c.a, 0.5f);
      EXPECT_LE(std::max({c.r, c.g, c.b}), 0.5f);
    }
}

TEST_F(AirbrushTest, ToolFigures) {
  BrushEraser eraser;
  EXPECT_EQ(eraser.settings()->toolName(), "Eraser");
  EXPECT_EQ(eraser.getInterpolationRate(), 1.0f);
  EXPECT_EQ(eraser.getMaxInterpolation(), 1024.0f);
  EXPECT_TRUE(eraser.useNewStrokeStyle());
}

}  // namespace
