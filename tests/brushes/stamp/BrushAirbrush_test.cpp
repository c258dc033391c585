// The stamp brush: a stroke walked into stamps and drawn into the stage.
#include <gtest/gtest.h>

#include <vector>

#include "brushes/BrushAirbrush.h"
#include "brushes/BrushStrokeParams.h"
#include "gpu/gpu_int.h"
#include "gpu/gpu_metal.h"
#include "gpu/im.h"
#include "platform/metal/metal.h"
#include "raster/IMStage.h"
#include "toolsettings/BrushAirbrushSettings.h"

namespace {

br_cp_s* point(float x, float y, double time) {
  br_cp_s* cp = br_cp_new();
  cp->pos_x = x;
  cp->pos_y = y;
  cp->pressure = 1;
  cp->time = time;
  return cp;
}

class AirbrushTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MTLSetSynchronousExecution(true);
    gpu_setup_desc desc;
    gpu_setup(&desc);
    im_prewarm();
    stage = std::make_shared<IMStage>(CGSizeMake(512, 256), 256);
    params = std::make_shared<BrushStrokeParams>();
    params->setCanvasSize(CGSizeMake(512, 256));
    params->setCanvasScale(1);
    params->setStage(stage);
  }
  void TearDown() override {
    MTLSetSynchronousExecution(false);
    MTLWaitUntilIdle();
  }

  // A horizontal stroke along y = 128.5 from x = 40 to 440.
  void drawLine(BrushAirbrush& brush) {
    br_stroke_s* stroke = br_stroke_new();
    br_stroke_begin(stroke, point(40, 128.5f, 0));
    brush.strokeNewBegin(stroke);
    for (int i = 1; i <= 40; ++i) br_stroke_add_point(stroke, point(40 + i * 10.0f, 128.5f, i * 0.01));
    brush.strokeNewUpdate(stroke);
    br_stroke_end(stroke, point(440, 128.5f, 0.41));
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
    std::vector<uint8_t> px(size_t{d.dims_x} * d.dims_y * bpp);
    gpu_texture_read(tex, px.data());
    size_t at = (size_t{y % 256} * d.dims_x + x % 256) * bpp;
    for (uint32_t i = 0; i < bpp; ++i)
      if (px[at + i]) return true;
    return false;
  }

  std::shared_ptr<IMStage> stage;
  std::shared_ptr<BrushStrokeParams> params;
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
      gpu_texture_desc d;
      gpu_texture_get_desc(tile->gpuTexture(), &d);
      std::vector<uint8_t> px(size_t{d.dims_x} * d.dims_y * gpu_format_bytes_per_pixel(d.format));
      gpu_texture_read(tile->gpuTexture(), px.data());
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

// The nib side: the next power of two of 2 * size + 1, at most 1024.
TEST_F(AirbrushTest, NibSideFollowsTheSize) {
  const struct {
    float size, side;
  } cases[] = {{10, 32}, {0.2f, 1}, {100, 256}, {600, 1024}};
  for (const auto& c : cases) {
    auto brush = std::make_shared<BrushAirbrush>();
    brush->settings()->setSize(c.size);
    brush->setStrokeParams(params);
    brush->onSettingsApply();
    EXPECT_EQ(brush->stampPow2Dims(), c.side) << c.size;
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
