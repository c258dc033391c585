// The composite pipelines: option bits, the pipeline cache and its limits,
// and pixels composited through the shader for layers and stages.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "gpu/im.h"
#include "gpu/shaders/im_blend.h"
#include "platform/metal/metal.h"
#include "raster/im_composite.h"
#include "raster/shaders/im_stage_over_rows.h"
#include "tests/raster/pipelines/pipeline_fixture.h"

namespace {

using CompositePipelines = PipelineTest;
using CompositePipelinesDeathTest = PipelineTest;

// BGRA bytes of a premultiplied colour given as straight r, g, b and alpha.
std::vector<uint8_t> bgra(float r, float g, float b, float a) {
  auto q = [](float v) { return static_cast<uint8_t>(std::lround(v * 255.0f)); };
  return {q(b * a), q(g * a), q(r * a), q(a)};
}

float4 as_float(const uint8_t* p) {
  return float4{p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, p[3] / 255.0f};
}

TEST_F(CompositePipelines, OptionsFollowTheTexturesAndSwitches) {
  gpu_texture layer = texture(gpu_format_rgba8unorm, 8, 8);
  gpu_texture half_layer = texture(gpu_format_rgba16f, 8, 8);
  gpu_texture colour_stage = texture(gpu_format_rgba16f, 8, 8);
  gpu_texture coverage_stage = texture(gpu_format_r16f, 8, 8);
  gpu_texture selection = texture(gpu_format_r8unorm, 8, 8);
  const gpu_texture none{0};
  struct Case {
    gpu_texture layer, mask, stage, stage_mask;
    int32_t linear;
    float shadowing, viscosity;
    uint32_t options;
  } cases[] = {
      {layer, none, colour_stage, none, 0, 0, 0, 21},
      {layer, none, colour_stage, selection, 1, 0, 0, 61},
      {layer, none, coverage_stage, none, 0, 0, 0, 5},
      {layer, layer, none, none, 0, 0, 0, 3},
      {half_layer, none, none, none, 0, 0, 0, 257},
      {layer, none, coverage_stage, none, 0, 1, 0.5f, 1 + 4 + 512 + 1024},
      {layer, none, coverage_stage, none, 0, 0.0f, 0.0f, 5},
      {none, none, colour_stage, none, 0, 0, 0, 20},
  };
  for (const Case& c : cases)
    EXPECT_EQ(_composite_options(c.layer, c.mask, c.stage, c.stage_mask, c.linear, c.shadowing,
                                 c.viscosity),
              c.options);
  for (gpu_texture t : {layer, half_layer, colour_stage, coverage_stage, selection})
    gpu_destroy_texture(t);
}

TEST_F(CompositePipelines, EqualKeysShareAPipeline) {
  gpu_pipeline a = _get_composite_pipe(gpu_format_rgba8unorm, 3, 0, 1);
  EXPECT_EQ(_get_composite_pipe(gpu_format_rgba8unorm, 3, 0, 1).id, a.id);
  EXPECT_NE(_get_composite_pipe(gpu_format_rgba8unorm, 3, 0, 5).id, a.id);
  EXPECT_NE(_get_composite_pipe(gpu_format_rgba8unorm, 4, 0, 1).id, a.id);
  // Pre-warmed variants are found, not built again.
  gpu_pipeline warm = _get_composite_pipe(gpu_format_rgba8unorm, 0, 16, 5);
  im_composite_prewarm();
  EXPECT_EQ(_get_composite_pipe(gpu_format_rgba8unorm, 0, 16, 5).id, warm.id);
}

TEST_F(CompositePipelinesDeathTest, LimitsStopTheProgram) {
  EXPECT_DEATH(_get_composite_pipe(gpu_format_rgba8unorm, 32, 0, 1),
               assertion("(int)layer_blend < (1 << 5)"));
  EXPECT_DEATH(_get_composite_pipe(gpu_format_rgba8unorm, 0, 32, 1),
               assertion("(int)stage_blend < (1 << 5)"));
  EXPECT_DEATH(_get_composite_pipe(gpu_format_rgba8unorm, 0, 0, 4096),
               assertion("options < (1 << 12)"));
}

TEST_F(CompositePipelinesDeathTest, DrawsNeedATextureAndTheCanvasFormat) {
  gpu_texture target = texture(gpu_format_rgba8unorm, 8, 8);
  EXPECT_DEATH(render(target, gpu_load_load,
                      [](gpu_encoder enc) {
                        im_composite_layer(enc, gpu_texture{0}, gpu_texture{0}, 0, 1, 0, 0, 8, 8);
                      }),
               assertion("layer_tex.id || stage_tex.id"));
  gpu_texture srgb = texture(gpu_format_rgba8unorm_srgb, 8, 8);
  gpu_texture layer = texture(gpu_format_rgba8unorm, 8, 8);
  EXPECT_DEATH(render(srgb, gpu_load_load,
                      [&](gpu_encoder enc) {
                        im_composite_layer(enc, layer, gpu_texture{0}, 0, 1, 0, 0, 8, 8);
                      }),
               assertion("td.format == gpu_format_rgba8unorm"));
  for (gpu_texture t : {target, srgb, layer}) gpu_destroy_texture(t);
}

TEST_F(CompositePipelines, HalfTransparentBlueOverWhite) {
  gpu_texture layer = filled(gpu_format_rgba8unorm, 16, 16, bgra(0, 0, 1, 0.5f));
  for (float opacity : {1.0f, 0.0f}) {
    gpu_texture target = filled(gpu_format_rgba8unorm, 16, 16, {255, 255, 255, 255});
    render(target, gpu_load_load, [&](gpu_encoder enc) {
      im_composite_layer(enc, layer, gpu_texture{0}, 0, opacity, 0, 0, 16, 16);
    });
    std::vector<uint8_t> px = bytes(target);
    std::vector<int> want = opacity > 0 ? std::vector<int>{255, 127, 127, 255}
                                        : std::vector<int>{255, 255, 255, 255};
    for (size_t i = 0; i < px.size(); i += 4)
      for (int c = 0; c < 4; ++c) ASSERT_NEAR(px[i + c], want[c], 1) << "opacity " << opacity;
    gpu_destroy_texture(target);
  }
  gpu_destroy_texture(layer);
}

// Each layer blend through the shader gives what the shared blend header
// gives for the same bytes: alone (the byte path), under a half opacity, and
// with an empty stage (the float path).
TEST_F(CompositePipelines, LayerBlendsMatchTheBlendHeader) {
  const std::vector<uint8_t> src = bgra(0.9f, 0.3f, 0.6f, 0.7f), dst = bgra(0.2f, 0.5f, 0.8f, 0.9f);
  gpu_texture layer = filled(gpu_format_rgba8unorm, 8, 8, src);
  gpu_texture empty_stage = filled(gpu_format_r16f, 8, 8, {0, 0});
  for (int mode = 0; mode <= 15; ++mode) {
    for (int variant = 0; variant < 3; ++variant) {
      float opacity = variant == 1 ? 0.5f : 1.0f;
      gpu_texture target = filled(gpu_format_rgba8unorm, 8, 8, dst);
      render(target, gpu_load_load, [&](gpu_encoder enc) {
        im_composite_stage(enc, layer, gpu_texture{0}, mode,
                           variant == 2 ? empty_stage : gpu_texture{0}, gpu_texture{0}, 0, 0,
                           opacity, 0, 0, 0, 0, 8, 8, 1, 0, 0, 1);
      });
      float4 want = im_shader::blend(mode, as_float(src.data()) * opacity, as_float(dst.data()));
      std::vector<uint8_t> px = bytes(target);
      float4 got = as_float(&px[4 * 27]);
      for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(got[c], want[c], 1.01f / 255) << "mode " << mode << " variant " << variant;
      gpu_destroy_texture(target);
    }
  }
  gpu_destroy_texture(layer);
  gpu_destroy_texture(empty_stage);
}

// A layer clipped to the one below ("On"): the layer times its opacity
// times the alpha below, drawn Normal; the byte path (texel for pixel) and
// the float path (an empty stage forces it) give the same bytes.
TEST_F(CompositePipelines, ClippedLayerScalesByTheAlphaBelow) {
  const std::vector<uint8_t> src = bgra(0.9f, 0.3f, 0.6f, 0.7f), dst = bgra(0.2f, 0.5f, 0.8f, 0.9f),
                             under = bgra(0.1f, 0.2f, 0.3f, 0.4f);
  gpu_texture layer = filled(gpu_format_rgba8unorm, 8, 8, src);
  gpu_texture below = filled(gpu_format_rgba8unorm, 8, 8, under);
  gpu_texture empty_stage = filled(gpu_format_r16f, 8, 8, {0, 0});
  const float opacity = 0.6f;
  float4 s = as_float(src.data()) * opacity * as_float(under.data())[3];
  float4 want = im_shader::blend(0, s, as_float(dst.data()));
  std::vector<uint8_t> results[2];
  for (int variant = 0; variant < 2; ++variant) {
    gpu_texture target = filled(gpu_format_rgba8unorm, 8, 8, dst);
    render(target, gpu_load_load, [&](gpu_encoder enc) {
      im_composite_stage(enc, layer, below, 0, variant ? empty_stage : gpu_texture{0},
                         gpu_texture{0}, 0, 0, opacity, 0, 0, 0, 0, 8, 8, 1, 0, 0, 1);
    });
    results[variant] = bytes(target);
    float4 got = as_float(&results[variant][4 * 27]);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], 1.01f / 255) << "variant " << variant;
    gpu_destroy_texture(target);
  }
  EXPECT_EQ(results[0], results[1]);
  for (gpu_texture t : {layer, below, empty_stage}) gpu_destroy_texture(t);
}

// Applying a stroke (layer blend 19 into a cleared target): a coverage stage
// tinted red at half opacity over an empty layer, Normal; then Erase of an
// opaque layer under a selection that covers the left half.
TEST_F(CompositePipelines, ApplyWritesTheLayerWithTheStage) {
  gpu_texture empty_layer = filled(gpu_format_rgba8unorm, 8, 8, {0, 0, 0, 0});
  gpu_texture full = filled(gpu_format_r16f, 8, 8, {0x00, 0x3c});  // 1.0 as a half float
  gpu_texture target = texture(gpu_format_rgba8unorm, 8, 8);
  render(target, gpu_load_clear, [&](gpu_encoder enc) {
    im_composite_stage(enc, empty_layer, gpu_texture{0}, im_composite_apply_blend, full,
                       gpu_texture{0}, 0, 0, 1, 0, 0, 0, 0, 8, 8, 0.5f, 0, 0, 0.5f);
  });
  std::vector<uint8_t> px = bytes(target);
  for (size_t i = 0; i < px.size(); i += 4) {
    ASSERT_NEAR(px[i + 2], 128, 1);
    ASSERT_NEAR(px[i + 3], 128, 1);
    ASSERT_EQ(px[i + 0], 0);
  }

  gpu_texture opaque = filled(gpu_format_rgba8unorm, 8, 8, {10, 20, 30, 255});
  std::vector<uint8_t> left(8 * 8, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 4; ++x) left[y * 8 + x] = 255;
  gpu_texture selection = texture(gpu_format_r8unorm, 8, 8);
  gpu_texture_set_bits(selection, 0, 0, 64, left.data(), 0);
  render(target, gpu_load_clear, [&](gpu_encoder enc) {
    im_composite_stage(enc, opaque, gpu_texture{0}, im_composite_apply_blend, full, selection, 16,
                       0, 1, 0, 0, 0, 0, 8, 8, 1, 1, 1, 1);
  });
  px = bytes(target);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(px[(y * 8 + x) * 4 + 3], x < 4 ? 0 : 255) << x << "," << y;
  for (gpu_texture t : {empty_layer, full, target, opaque, selection}) gpu_destroy_texture(t);
}

namespace {

// The row path's bytes (results[1]) equal the span path's (results[0]),
// which drew something over `before`; 96-pixel-wide targets.
void expectRowsMatchSpans(const std::vector<uint8_t> (&results)[2], const std::vector<uint8_t>& before) {
  EXPECT_NE(results[0], before);
  const size_t same = static_cast<size_t>(
      std::mismatch(results[0].begin(), results[0].end(), results[1].begin()).first - results[0].begin());
  EXPECT_EQ(same, results[0].size()) << "first different pixel " << same / 4 % 96 << ", " << same / 4 / 96;
}

}  // namespace

// A coverage stage over a Normal layer (or none) drawn a row at a time
// leaves the bytes of the span-by-span float path: tiles of random bytes
// and coverage (exact 0 and 1, and above 1, among them), drawn texel for
// pixel (whole, cut by the target's edge or a scissor, rows not a multiple
// of eight long) and off the texel grid (half-pixel offset, scaled, rows
// of which only some land on texel rows), at layer opacity 1 and below.
TEST_F(CompositePipelines, StageRowsEqualTheSpanPathOverVariedTiles) {
  std::mt19937 rng(7);
  std::vector<uint8_t> layer_bytes(64 * 64 * 4), dst_bytes(96 * 80 * 4), cover_bytes(64 * 64 * 2);
  for (uint8_t& b : layer_bytes) b = static_cast<uint8_t>(rng());
  for (uint8_t& b : dst_bytes) b = static_cast<uint8_t>(rng());
  for (size_t i = 0; i < 64 * 64; ++i) {
    const uint32_t r = rng() % 8;
    const float v = r == 0 ? 0.0f : r == 1 ? 1.0f : static_cast<float>(rng() % 1300) / 1000.0f;
    const uint16_t h = mtl_float_to_half(v);
    std::memcpy(&cover_bytes[2 * i], &h, 2);
  }
  gpu_texture layer = texture(gpu_format_rgba8unorm, 64, 64);
  gpu_texture_set_bits(layer, 0, 0, static_cast<uint32_t>(layer_bytes.size()), layer_bytes.data(),
                       0);
  gpu_texture stage = texture(gpu_format_r16f, 64, 64);
  gpu_texture_set_bits(stage, 0, 0, static_cast<uint32_t>(cover_bytes.size()), cover_bytes.data(),
                       0);
  struct Case {
    bool layer;
    float opacity, x, y, w, h;
    float scissor[4];  // x, y, w, h; w 0: none
    float tint[4];
  } cases[] = {
      {true, 1.0f, 0, 0, 64, 64, {0, 0, 0, 0}, {0.072f, 0.132f, 0.36f, 0.6f}},
      {false, 1.0f, 0, 0, 64, 64, {0, 0, 0, 0}, {0.072f, 0.132f, 0.36f, 0.6f}},
      {true, 0.37f, 5, 7, 64, 64, {0, 0, 0, 0}, {1, 1, 1, 1}},
      {false, 0.5f, 40, 20, 64, 64, {0, 0, 0, 0}, {0.2f, 0, 0.9f, 0.9f}},
      {true, 1.0f, 3, 2, 64, 64, {10, 9, 29, 37}, {0.5f, 0.25f, 0.125f, 0.5f}},
      {true, 1.0f, 3.5f, 2, 64, 64, {0, 0, 0, 0}, {0.072f, 0.132f, 0.36f, 0.6f}},
      {false, 0.8f, 1, 1, 80, 70, {0, 0, 0, 0}, {0.3f, 0.6f, 0.1f, 1}},
      // Three rows to a texel row: one row in three lands on texel centres.
      {true, 1.0f, 3, 2, 64, 192, {0, 0, 0, 0}, {0.072f, 0.132f, 0.36f, 0.6f}},
      {false, 0.6f, 7, -40, 64, 192, {5, 3, 80, 61}, {0.5f, 0.25f, 0.125f, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y << " h " << c.h << " layer " << c.layer);
    std::vector<uint8_t> results[2];
    for (int rows = 0; rows < 2; ++rows) {
      MTLSetQuadFastPath(rows == 1);
      gpu_texture target = texture(gpu_format_rgba8unorm, 96, 80);
      gpu_texture_set_bits(target, 0, 0, static_cast<uint32_t>(dst_bytes.size()), dst_bytes.data(),
                           0);
      render(target, gpu_load_load, [&](gpu_encoder enc) {
        if (c.scissor[2] > 0)
          gpu_render_set_scissor(enc, c.scissor[0], c.scissor[1], c.scissor[2], c.scissor[3]);
        im_composite_stage(enc, c.layer ? layer : gpu_texture{0}, gpu_texture{0}, 0, stage,
                           gpu_texture{0}, 0, 0, c.opacity, 0, 0, c.x, c.y, c.w, c.h, c.tint[0],
                           c.tint[1], c.tint[2], c.tint[3]);
      });
      results[rows] = bytes(target);
      gpu_destroy_texture(target);
    }
    MTLSetQuadFastPath(true);
    expectRowsMatchSpans(results, dst_bytes);
  }
  for (gpu_texture t : {layer, stage}) gpu_destroy_texture(t);
}

// With no layer the row path leaves the span path's bytes for every
// coverage half there is (past 1, negative, infinite and not numbers among
// them): a 256 x 256 stage holding each half once, drawn texel for pixel
// onto random bytes and onto white, at opacity 1 and below, for three tints.
TEST_F(CompositePipelines, StageRowsWithoutALayerEqualTheSpanPathForEveryHalf) {
  constexpr int kSide = 256;
  std::vector<uint8_t> cover_bytes(kSide * kSide * 2), dst_bytes(kSide * kSide * 4);
  for (size_t i = 0; i < kSide * kSide; ++i) {
    const uint16_t h = static_cast<uint16_t>((i * 40503) % (kSide * kSide));
    std::memcpy(&cover_bytes[2 * i], &h, 2);
  }
  std::mt19937 rng(17);
  for (uint8_t& b : dst_bytes) b = static_cast<uint8_t>(rng());
  gpu_texture stage = texture(gpu_format_r16f, kSide, kSide);
  gpu_texture_set_bits(stage, 0, 0, static_cast<uint32_t>(cover_bytes.size()), cover_bytes.data(), 0);
  const float tints[3][4] = {{0.072f, 0.132f, 0.36f, 0.6f}, {0.3f, 0.05f, 0.2f, 0.3f}, {1, 0.5f, 0, 1}};
  struct Case {
    int tint;
    float opacity;
    bool onto_white;
  };
  std::vector<Case> cases;
  for (int tint = 0; tint < 3; ++tint)
    for (const float opacity : {1.0f, 0.45f})
      for (const bool onto_white : {false, true}) cases.push_back({tint, opacity, onto_white});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tint " << c.tint << " opacity " << c.opacity << " onto white "
                                    << c.onto_white);
    std::vector<uint8_t> results[2];
    for (int rows = 0; rows < 2; ++rows) {
      MTLSetQuadFastPath(rows == 1);
      gpu_texture target = texture(gpu_format_rgba8unorm, kSide, kSide);
      gpu_texture_set_bits(target, 0, 0, static_cast<uint32_t>(dst_bytes.size()), dst_bytes.data(), 0);
      const float* t = tints[c.tint];
      render(target, gpu_load_load, [&](gpu_encoder enc) {
        im_composite_stage(enc, gpu_texture{0}, gpu_texture{0}, 0, stage, gpu_texture{0}, 0, 0, c.opacity, 0, 0, 0,
                           0, kSide, kSide, t[0], t[1], t[2], t[3], c.onto_white);
      });
      results[rows] = bytes(target);
      gpu_destroy_texture(target);
    }
    MTLSetQuadFastPath(true);
    EXPECT_NE(results[0], dst_bytes);
    const size_t same = static_cast<size_t>(
        std::mismatch(results[0].begin(), results[0].end(), results[1].begin()).first - results[0].begin());
    EXPECT_EQ(same, results[0].size()) << "first different pixel " << same / 4 % kSide << ", "
                                       << same / 4 / kSide;
  }
  gpu_destroy_texture(stage);
}

// A stage composited onto white leaves the bytes of a white quad drawn
// first and the same composite onto it, inside the quad and out: with and
// without a layer, at two opacities, with other layer and stage blends and a
// selection mask (the span path), off the texel grid, under a scissor, with
// the row kernel and without.
TEST_F(CompositePipelines, OntoWhiteEqualsAWhiteQuadUnderneath) {
  std::mt19937 rng(5);
  std::vector<uint8_t> layer_bytes(64 * 64 * 4), dst_bytes(96 * 80 * 4), cover_bytes(64 * 64 * 2),
      mask_bytes(64 * 64 * 2);
  for (uint8_t& b : layer_bytes) b = static_cast<uint8_t>(rng());
  for (uint8_t& b : dst_bytes) b = static_cast<uint8_t>(rng());
  for (std::vector<uint8_t>* halves : {&cover_bytes, &mask_bytes}) {
    for (size_t i = 0; i < 64 * 64; ++i) {
      const uint32_t r = rng() % 8;
      const float v = r == 0 ? 0.0f : r == 1 ? 1.0f : static_cast<float>(rng() % 1000) / 1000.0f;
      const uint16_t h = mtl_float_to_half(v);
      std::memcpy(&(*halves)[2 * i], &h, 2);
    }
  }
  gpu_texture layer = texture(gpu_format_rgba8unorm, 64, 64);
  gpu_texture_set_bits(layer, 0, 0, static_cast<uint32_t>(layer_bytes.size()), layer_bytes.data(), 0);
  gpu_texture stage = texture(gpu_format_r16f, 64, 64);
  gpu_texture_set_bits(stage, 0, 0, static_cast<uint32_t>(cover_bytes.size()), cover_bytes.data(), 0);
  gpu_texture mask = texture(gpu_format_r16f, 64, 64);
  gpu_texture_set_bits(mask, 0, 0, static_cast<uint32_t>(mask_bytes.size()), mask_bytes.data(), 0);
  struct Case {
    bool layer, mask;
    int32_t layerBlend, stageBlend;
    float opacity, x, y;
    float scissor[4];  // x, y, w, h; w 0: none
  } cases[] = {
      {false, false, 0, 0, 1.0f, 0, 0, {0, 0, 0, 0}},   {true, false, 0, 0, 1.0f, 8, 4, {0, 0, 0, 0}},
      {false, false, 0, 0, 0.45f, 5, 7, {0, 0, 0, 0}},  {true, false, 0, 0, 0.45f, 32, 16, {0, 0, 0, 0}},
      {true, false, 3, 0, 0.8f, 0, 0, {0, 0, 0, 0}},    {false, false, 0, 1, 1.0f, 0, 0, {0, 0, 0, 0}},
      {true, true, 0, 0, 1.0f, 0, 0, {0, 0, 0, 0}},     {true, false, 0, 0, 1.0f, 3.5f, 2, {0, 0, 0, 0}},
      {false, false, 0, 0, 1.0f, 3, 2, {10, 9, 29, 37}},
  };
  const float tint[4] = {0.072f, 0.132f, 0.36f, 0.6f};
  for (const Case& c : cases) {
    for (const bool rows : {true, false}) {
      SCOPED_TRACE(testing::Message() << "layer " << c.layer << " mask " << c.mask << " blends " << c.layerBlend
                                      << ", " << c.stageBlend << " opacity " << c.opacity << " at " << c.x
                                      << ", " << c.y << " rows " << rows);
      MTLSetQuadFastPath(rows);
      std::vector<uint8_t> results[2];
      for (const bool onto : {false, true}) {
        gpu_texture target = texture(gpu_format_rgba8unorm, 96, 80);
        gpu_texture_set_bits(target, 0, 0, static_cast<uint32_t>(dst_bytes.size()), dst_bytes.data(), 0);
        render(target, gpu_load_load, [&](gpu_encoder enc) {
          if (c.scissor[2] > 0) gpu_render_set_scissor(enc, c.scissor[0], c.scissor[1], c.scissor[2], c.scissor[3]);
          if (!onto) im_draw_quad_solid(enc, gpu_blend_none, c.x, c.y, 64, 64, 1, 1, 1, 1);
          im_composite_stage(enc, c.layer ? layer : gpu_texture{0}, gpu_texture{0}, c.layerBlend, stage,
                             c.mask ? mask : gpu_texture{0}, c.stageBlend, 0, c.opacity, 0, 0, c.x, c.y, 64, 64,
                             tint[0], tint[1], tint[2], tint[3], onto);
        });
        results[onto] = bytes(target);
        gpu_destroy_texture(target);
      }
      EXPECT_EQ(results[0], results[1]);
      EXPECT_NE(results[0], dst_bytes);
    }
  }
  MTLSetQuadFastPath(true);
  for (gpu_texture t : {layer, stage, mask}) gpu_destroy_texture(t);
}

// A row of any length gives each pixel the bytes the same pixel gets in a
// longer row of whole vectors, and leaves the bytes past its end alone:
// rows ending in every tail length, with and without a layer and opacity,
// onto the target's bytes and onto white.
TEST_F(CompositePipelines, StageRowTailsEqualWholeVectorRows) {
  if (!im_stage_over_rows_available()) GTEST_SKIP() << "no AVX2 and F16C";
  std::mt19937 rng(11);
  constexpr int kLong = 24;
  std::vector<uint8_t> layer(4 * kLong), dst(4 * kLong + 4);
  std::vector<uint16_t> cover(kLong);
  for (uint8_t& b : layer) b = static_cast<uint8_t>(rng());
  for (uint8_t& b : dst) b = static_cast<uint8_t>(rng());
  for (uint16_t& h : cover) h = mtl_float_to_half(static_cast<float>(rng() % 1100) / 1000.0f);
  const float tint[4] = {0.072f, 0.132f, 0.36f, 0.6f};
  for (const bool withLayer : {false, true}) {
    for (const float opacity : {1.0f, 0.45f}) {
      for (const bool onto : {false, true}) {
        std::vector<uint8_t> whole = dst;
        im_stage_over_row_bgra8(withLayer ? layer.data() : nullptr, cover.data(), tint, opacity, whole.data(),
                                kLong, onto);
        for (int n = 1; n < kLong; ++n) {
          SCOPED_TRACE(testing::Message() << "n " << n << " layer " << withLayer << " opacity " << opacity
                                          << " onto white " << onto);
          std::vector<uint8_t> part = dst;
          im_stage_over_row_bgra8(withLayer ? layer.data() : nullptr, cover.data(), tint, opacity, part.data(),
                                  n, onto);
          const size_t end = 4 * static_cast<size_t>(n);
          EXPECT_TRUE(std::equal(part.begin(), part.begin() + end, whole.begin()));
          EXPECT_TRUE(std::equal(part.begin() + end, part.end(), dst.begin() + end));
        }
      }
    }
  }
}

// Onto white with no layer, a row gives every coverage half the bytes the
// same row gives it onto white target bytes: every half there is (past 1,
// negative and not numbers among them) in one long row, then short rows of
// every tail length mixing halves in 0 .. 1 with others, and halves at the
// ends of 0 .. 1 in a row's eights and in its tail, for two tints and
// opacities.
TEST_F(CompositePipelines, StageRowsOntoWhiteEqualRowsOntoWhiteBytes) {
  if (!im_stage_over_rows_available()) GTEST_SKIP() << "no AVX2 and F16C";
  std::vector<uint16_t> all(65536);
  for (size_t i = 0; i < all.size(); ++i) all[(i * 40503) % all.size()] = static_cast<uint16_t>(i);
  std::mt19937 rng(13);
  std::vector<uint16_t> mixed(256);
  for (uint16_t& h : mixed)
    h = rng() % 5 == 0 ? static_cast<uint16_t>(rng()) : static_cast<uint16_t>(rng() % 0x3C01);
  auto expectSame = [](const std::vector<uint16_t>& cover, size_t from, int n, const float* tint, float opacity) {
    std::vector<uint8_t> onto(4 * static_cast<size_t>(n) + 4, 7), bytes(4 * static_cast<size_t>(n) + 4, 255);
    im_stage_over_row_bgra8(nullptr, cover.data() + from, tint, opacity, onto.data(), n, true);
    im_stage_over_row_bgra8(nullptr, cover.data() + from, tint, opacity, bytes.data(), n, false);
    for (int k = 0; k < n; ++k) {
      ASSERT_EQ(0, std::memcmp(&onto[4 * static_cast<size_t>(k)], &bytes[4 * static_cast<size_t>(k)], 4))
          << "half " << std::hex << cover[from + static_cast<size_t>(k)] << std::dec << " at " << k << " of " << n;
    }
    EXPECT_EQ(onto[4 * static_cast<size_t>(n)], 7) << "written past the row";
  };
  const float tints[2][4] = {{0.072f, 0.132f, 0.36f, 0.6f}, {0.3f, 0.05f, 0.2f, 0.3f}};
  struct Case {
    int tint;
    float opacity;
  } cases[] = {{0, 1.0f}, {1, 1.0f}, {0, 0.45f}, {1, 0.45f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tint " << c.tint << " opacity " << c.opacity);
    expectSame(all, 0, static_cast<int>(all.size()), tints[c.tint], c.opacity);
    for (int n = 1; n <= 17; ++n) expectSame(mixed, static_cast<size_t>(n) * 5, n, tints[c.tint], c.opacity);
    for (const uint16_t h : {0x0000, 0x0001, 0x3BFF, 0x3C00, 0x3C01, 0x7C00, 0x7E00, 0x8000, 0xBC00, 0xFFFF}) {
      std::vector<uint16_t> row(mixed.begin(), mixed.begin() + 9);
      row[0] = row[8] = static_cast<uint16_t>(h);
      expectSame(row, 8, 1, tints[c.tint], c.opacity);
      expectSame(row, 0, 9, tints[c.tint], c.opacity);
    }
  }
}

// A run of layers drawn a quad at a time leaves the bytes of the span
// function: tiles of random bytes (one of them half-float, which the bytes
// path refuses) drawn texel for pixel (whole, cut by the target's edge or a
// scissor, from the background or onto the target, with a copy first,
// clipped layers and other blends) and off the texel grid.
TEST_F(CompositePipelines, LayerRunRowsEqualTheSpanPathOverVariedTiles) {
  std::mt19937 rng(11);
  std::vector<uint8_t> dst_bytes(96 * 80 * 4);
  for (uint8_t& b : dst_bytes) b = static_cast<uint8_t>(rng());
  std::vector<gpu_texture> tiles;
  for (int i = 0; i < 4; ++i) {
    std::vector<uint8_t> px(64 * 64 * 4);
    for (size_t k = 0; k < px.size(); k += 4) {
      const uint8_t a = rng() % 4 == 0 ? 255 : static_cast<uint8_t>(rng());
      for (size_t c = 0; c < 3; ++c) px[k + c] = static_cast<uint8_t>(rng() % (a + 1u));
      px[k + 3] = a;
    }
    tiles.push_back(texture(gpu_format_rgba8unorm, 64, 64));
    gpu_texture_set_bits(tiles.back(), 0, 0, static_cast<uint32_t>(px.size()), px.data(), 0);
  }
  gpu_texture half = filled(gpu_format_rgba16f, 64, 64, {0, 0, 0, 0, 0, 0x38, 0, 0x38});
  const gpu_texture none{0};
  const float white[4] = {1, 1, 1, 1};
  struct Case {
    std::vector<im_composite_layer_s> layers;
    bool background;
    float x, y, w, h;
    float scissor[4];  // x, y, w, h; w 0: none
  } cases[] = {
      {{{tiles[0], none, 0, 1}, {tiles[1], none, 0, 1}, {tiles[2], none, 0, 0.6f}},
       true, 0, 0, 64, 64, {0, 0, 0, 0}},
      {{{tiles[0], none, im_composite_apply_blend, 1}, {tiles[1], none, 0, 1}},
       false, 16, 8, 64, 64, {20, 10, 37, 29}},
      {{{tiles[0], none, im_composite_apply_blend, 0.7f}, {tiles[1], tiles[0], 0, 0.5f},
        {tiles[2], none, 3, 0.8f}, {tiles[3], none, 0, 1}},
       false, 5, 7, 64, 64, {0, 0, 0, 0}},
      {{{tiles[1], none, 0, 1}, {tiles[2], none, 11, 1}}, true, 40, 20, 64, 64, {0, 0, 0, 0}},
      {{{tiles[0], none, 0, 1}, {tiles[3], none, 0, 1}}, true, 3.5f, 2, 64, 64, {0, 0, 0, 0}},
      {{{tiles[3], none, 0, 1}, {tiles[0], tiles[3], 0, 1}}, false, 2, 2.5f, 64, 64, {0, 0, 0, 0}},
      {{{tiles[2], none, 0, 0.9f}, {tiles[1], none, 0, 1}}, false, 1, 1, 80, 70, {0, 0, 0, 0}},
      {{{tiles[0], none, 0, 1}, {half, none, 0, 1}}, true, 2, 3, 64, 64, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y << " layers " << c.layers.size());
    std::vector<uint8_t> results[2];
    for (int rows = 0; rows < 2; ++rows) {
      MTLSetQuadFastPath(rows == 1);
      gpu_texture target = texture(gpu_format_rgba8unorm, 96, 80);
      gpu_texture_set_bits(target, 0, 0, static_cast<uint32_t>(dst_bytes.size()), dst_bytes.data(),
                           0);
      render(target, gpu_load_load, [&](gpu_encoder enc) {
        if (c.scissor[2] > 0)
          gpu_render_set_scissor(enc, c.scissor[0], c.scissor[1], c.scissor[2], c.scissor[3]);
        im_composite_layers(enc, c.layers.data(), static_cast<uint32_t>(c.layers.size()),
                            c.background ? white : nullptr, c.x, c.y, c.w, c.h);
      });
      results[rows] = bytes(target);
      gpu_destroy_texture(target);
    }
    MTLSetQuadFastPath(true);
    expectRowsMatchSpans(results, dst_bytes);
  }
  for (gpu_texture t : tiles) gpu_destroy_texture(t);
  gpu_destroy_texture(half);
}

// A layer clipped to the one below shows only where that layer has paint.
TEST_F(CompositePipelines, ClippedLayerShowsOnlyOverPaint) {
  gpu_texture layer = filled(gpu_format_rgba8unorm, 8, 8, {0, 0, 255, 255});
  std::vector<uint8_t> below(8 * 8 * 4, 0);
  for (int x = 0; x < 8; ++x) below[(0 * 8 + x) * 4 + 3] = 255;  // only row 0 painted
  gpu_texture mask = texture(gpu_format_rgba8unorm, 8, 8);
  gpu_texture_set_bits(mask, 0, 0, static_cast<uint32_t>(below.size()), below.data(), 0);
  gpu_texture target = filled(gpu_format_rgba8unorm, 8, 8, {255, 255, 255, 255});
  render(target, gpu_load_load, [&](gpu_encoder enc) {
    im_composite_layer(enc, layer, mask, 0, 1, 0, 0, 8, 8);
  });
  std::vector<uint8_t> px = bytes(target);
  EXPECT_EQ(px[0], 0);           // row 0: red layer drawn (blue byte gone)
  EXPECT_EQ(px[8 * 4 * 3], 255);  // row 3: still white
  for (gpu_texture t : {layer, mask, target}) gpu_destroy_texture(t);
}

}  // namespace
