// The stamp brush's nib and pattern textures: when they are rebuilt, what
// the pattern holds, the generated nib renewed after each stroke, and the
// GPU objects a brush leaves behind.
#include <gtest/gtest.h>

#include <vector>

#include "gpu/gpu_int.h"
#include "platform/cg/cg_image.h"
#include "platform/uikit/UIImage.h"
#include "raster/IMTexture.h"
#include "tests/brushes/stamp/stamp_fixture.h"
#include "brushes/settings/BrushAirbrushSettings.h"

namespace {

using stamp_test::stroke_point;
using stamp_test::texture_bytes;

// A 4 x 1 gray image of the given levels.
std::shared_ptr<UIImage> grayImage(const std::vector<uint32_t>& levels) {
  std::vector<uint32_t> px;
  for (uint32_t v : levels) px.push_back(0xff000000u | v << 16 | v << 8 | v);
  size_t w = px.size();
  return UIImage::imageWithCGImage(cg_image_from_native(std::move(px), w, 1, true));
}

class AirbrushTexturesTest : public stamp_test::StageTest {
 protected:
  AirbrushTexturesTest() : StageTest(CGSizeMake(256, 256)) {}

  // A short diagonal stroke; the stage's bytes afterwards (then cleared).
  std::vector<uint8_t> stroke(BrushAirbrush& brush) {
    br_stroke_s* s = br_stroke_new();
    br_stroke_begin(s, stroke_point(60, 60, 0));
    brush.strokeNewBegin(s);
    for (int i = 1; i <= 10; ++i) br_stroke_add_point(s, stroke_point(60 + i * 12.0f, 60 + i * 9.0f, i * 0.01));
    brush.strokeNewUpdate(s);
    br_stroke_end(s, stroke_point(190, 160, 0.11));
    brush.strokeNewEnd(s);
    br_stroke_free(s);
    std::vector<uint8_t> bytes;
    if (std::shared_ptr<IMStageTile> tile = stage->tileAtX(0, 0, nullptr)) bytes = texture_bytes(tile->gpuTexture());
    stage->clear();
    return bytes;
  }
};

// The pattern is the image's gray with inversion, contrast about the middle
// and the brightness taken off.
TEST_F(AirbrushTexturesTest, PatternTakesInvertBrightnessAndContrast) {
  const struct {
    bool invert;
    float brightness, contrast;
    std::vector<int> expected;
  } cases[] = {
      {false, 0, 0, {0, 64, 192, 255}},
      {true, 0, 0, {255, 191, 63, 0}},
      {false, 0.25f, 0, {0, 0, 128, 191}},
      {false, 0, 1, {0, 0, 256, 255}},  // 256: clipped to 255
  };
  for (const auto& c : cases) {
    auto brush = std::make_shared<BrushAirbrush>();
    BrushAirbrushSettings& s = *brush->settings();
    s.setPatternImage(grayImage({0, 64, 192, 255}));
    s.setPatternFilename("paper.png");
    s.setPatternInvert(c.invert);
    s.setPatternBrightness(c.brightness);
    s.setPatternContrast(c.contrast);
    brush->setStrokeParams(params);
    brush->onSettingsApply();
    ASSERT_TRUE(brush->patternTexture());
    MTLWaitUntilIdle();
    std::vector<uint8_t> px = texture_bytes(brush->patternTexture()->gpuTexture());
    ASSERT_EQ(px.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
      EXPECT_NEAR(px[i], std::min(c.expected[i], 255), 2) << c.invert << " " << c.brightness << " " << i;
  }
}

// The pattern texture is rebuilt when the pattern file changes, not when
// other settings do; without a pattern image there is none, and
// invalidateTextures drops it until the next apply.
TEST_F(AirbrushTexturesTest, PatternFollowsThePatternFile) {
  auto brush = std::make_shared<BrushAirbrush>();
  BrushAirbrushSettings& s = *brush->settings();
  brush->setStrokeParams(params);
  brush->onSettingsApply();
  EXPECT_FALSE(brush->patternTexture());

  s.setPatternImage(grayImage({10, 20, 30, 40}));
  s.setPatternFilename("a.png");
  brush->onSettingsApply();
  std::shared_ptr<IMTexture> first = brush->patternTexture();
  ASSERT_TRUE(first);
  s.setPatternContrast(0.5f);
  s.setSize(40);
  brush->onSettingsApply();
  EXPECT_EQ(brush->patternTexture(), first);

  s.setPatternImage(grayImage({200, 200, 200, 200}));
  s.setPatternFilename("b.png");
  brush->onSettingsApply();
  ASSERT_TRUE(brush->patternTexture());
  EXPECT_NE(brush->patternTexture(), first);
  MTLWaitUntilIdle();
  EXPECT_GT(texture_bytes(brush->patternTexture()->gpuTexture())[0], 150);

  std::shared_ptr<IMTexture> second = brush->patternTexture();
  brush->invalidateTextures();
  EXPECT_FALSE(brush->patternTexture());
  brush->onSettingsApply();
  EXPECT_TRUE(brush->patternTexture());
  EXPECT_NE(brush->patternTexture(), second);

  s.setPatternImage(nullptr);
  s.setPatternFilename("");
  brush->onSettingsApply();
  EXPECT_FALSE(brush->patternTexture());
}

// A generated nib drawn from the shared random state: with
// "regenEachStroke" every stroke ends with a new nib, so the same stroke
// from the same random state draws differently; without it, identically.
TEST_F(AirbrushTexturesTest, RegenEachStrokeRenewsTheGeneratedNib) {
  for (bool regen : {false, true}) {
    auto brush = std::make_shared<BrushAirbrush>();
    BrushAirbrushSettings& s = *brush->settings();
    s.setSize(24);
    s.setFlow(1);
    s.setAlphaGenerator(NSAny::dictionary({{"algo", "dots"},
                                           {"count", 12},
                                           {"rmin", 0.5},
                                           {"rmax", 1},
                                           {"gmin", 1},
                                           {"gmax", 1},
                                           {"hmin", 1},
                                           {"hmax", 1},
                                           {"regenEachStroke", regen}}));
    brush->setStrokeParams(params);
    brush->onSettingsApply();
    const br_rand_s start = *params->rand();
    std::vector<uint8_t> first = stroke(*brush);
    *params->rand() = start;
    std::vector<uint8_t> second = stroke(*brush);
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, std::vector<uint8_t>(first.size(), 0));
    EXPECT_EQ(first == second, !regen) << regen;
    EXPECT_EQ(brush->stampPow2Dims(), 64.0f);
  }
}

size_t liveBuffers() { return s_gpu.buffers.live_count(); }
size_t liveTextures() { return s_gpu.textures.live_count(); }

// A brush that has drawn, with a pattern, without colour mixing, with the
// mean colour and with mix textures, leaves no GPU buffer or texture behind
// once it is gone.
TEST_F(AirbrushTexturesTest, BrushFreesItsGpuObjects) {
  int mixMode = 0;
  auto draw = [&] {
    auto brush = std::make_shared<BrushAirbrush>();
    brush->settings()->setMixMode(mixMode);
    brush->settings()->setSize(16);
    brush->settings()->setPatternImage(grayImage({0, 90, 180, 250}));
    brush->settings()->setPatternFilename("p.png");
    brush->setStrokeParams(params);
    stroke(*brush);
    MTLWaitUntilIdle();
  };
  for (int mode : {0, 1, 2}) {
    mixMode = mode;
    draw();  // the stage's tiles, pooled buffers and shared pipelines stay
    size_t buffers = liveBuffers(), textures = liveTextures();
    draw();
    EXPECT_EQ(liveBuffers(), buffers) << mode;
    EXPECT_EQ(liveTextures(), textures) << mode;
  }
}

}  // namespace
