// Engine start-up, the blend tables, matrix conversion and the filter
// fall-backs.
#include <climits>
#include <cstring>
#include <random>

#include "gpu/im.h"
#include "gpu/im_cocoa.h"
#include "platform/metal/metal_execution.h"
#include "platform/cg/cg_image.h"
#include "platform/uikit/UIImage.h"
#include "tests/gpu/im/im_fixture.h"

namespace {

using ImCocoa = ImTest;

// A further retain must hand back the same device and build nothing. The counts are taken after
// the first retain, since that one is allowed to do the start-up work.
TEST_F(ImCocoa, StartsOncePerProcess) {
  im_cocoa_retain();
  ASSERT_TRUE(im_cocoa_device());
  size_t pipelines = s_gpu.pipelines.live_count(), kernels = s_gpu.kernels.live_count();
  auto device = im_cocoa_device();
  im_cocoa_retain();
  EXPECT_EQ(im_cocoa_device(), device);
  EXPECT_EQ(s_gpu.pipelines.live_count(), pipelines);
  EXPECT_EQ(s_gpu.kernels.live_count(), kernels);
  EXPECT_EQ(s_gpu.device, device);
  EXPECT_TRUE(im_quad_index_buffer().id);  // pre-warmed
  int x = 5;
  // Release returns the pointer it was given, here the address of a plain int.
  EXPECT_EQ(im_cocoa_release(&x), &x);
}

// The sampled keys up to 16 map to themselves, 20 and 21 move down to 17 and 18, and the others
// tested fall back to 0. The key is signed, so a negative one must fall back too.
TEST_F(ImCocoa, BlendToShaderTable) {
  struct Case {
    int32_t key, value;
  } cases[] = {{0, 0},   {1, 1},   {2, 2},   {15, 15}, {16, 16}, {17, 0}, {18, 0},
               {19, 0},  {20, 17}, {21, 18}, {22, 0},  {99, 0},  {-1, 0}};
  for (const Case& c : cases) EXPECT_EQ(im_blend_to_shader(c.key), c.value) << c.key;
}

// Modes past the last name, 23, give an empty string, even at the largest unsigned value.
TEST_F(ImCocoa, BlendModeNames) {
  struct Case {
    uint32_t mode;
    const char* name;
  } cases[] = {{0, "Normal"},       {6, "Color Dodge"}, {12, "Hue"},    {16, "Erase"}, {17, "On"},
               {23, "Vivid Light"}, {24, ""},           {UINT_MAX, ""}};
  for (const Case& c : cases) EXPECT_EQ(im_blend_mode_name(c.mode), c.name) << c.mode;
}

TEST_F(ImCocoa, MatrixKeepsTheElementOrder) {
  CATransform3D t;
  // The sixteen members lie one after another from m11, so a pointer to the first can walk them
  // all. Each gets a different value, which exposes a transposed or swapped element, and halves
  // convert to float without rounding.
  CGFloat* m = &t.m11;
  for (int i = 0; i < 16; ++i) m[i] = i + 0.5;
  im_float4x4 f = im_matrix_to_float(t);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(f.m[i], float(i) + 0.5f);
}

TEST_F(ImCocoa, TextureBecomesAnUprightImage) {
  gpu_texture tex = filled(gpu_format_rgba8unorm, 3, 2, {0, 0, 255, 255});  // B, G, R, A: red
  auto image = im_image_from_texture(tex);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->scale(), 1);
  EXPECT_EQ(image->imageOrientation(), UIImageOrientationUp);
  EXPECT_EQ(CGImageGetWidth(image->CGImage()), 3u);
  // Index 4 in a 3-pixel-wide image is the second pixel of the second row. The bytes 0, 0, 255,
  // 255 read as a little-endian word give 0xFFFF0000, opaque red.
  EXPECT_EQ(cg_image_native_pixels(image->CGImage())[4], 0xFFFF0000u);
  gpu_destroy_texture(tex);
}

TEST_F(ImCocoa, FilterFallBacksKeepAUniformImage) {
  // Without support for the Metal filters, the two calls below must take the fall-back path.
  EXPECT_FALSE(im_mps_supported());
  gpu_texture src = filled(gpu_format_rgba8unorm, 8, 8, {10, 200, 40, 255});
  gpu_texture big = texture(gpu_format_rgba8unorm, 20, 12);
  gpu_texture blurred = texture(gpu_format_rgba8unorm, 8, 8);
  with_cmdbuf([&](gpu_cmdbuf cmds) {
    im_mps_lanczos_scale(cmds, src, big);
    im_mps_gaussian_blur(cmds, src, blurred, 2.0f);
  });
  // Scaling or blurring a uniform image must leave its colour alone, also at the edges, if the
  // filter weights add up to one. The tolerance of 1 allows for rounding.
  for (gpu_texture t : {big, blurred}) {
    std::vector<uint8_t> b = bytes(t);
    for (size_t i = 0; i < b.size(); i += 4) {
      ASSERT_NEAR(b[i], 10, 1);
      ASSERT_NEAR(b[i + 1], 200, 1);
      ASSERT_NEAR(b[i + 3], 255, 1);
    }
  }
  for (gpu_texture t : {src, big, blurred}) gpu_destroy_texture(t);
}

// A change to the source, rescaled only where it reaches, leaves the
// target byte for byte as a rescale of the whole changed source: across
// the rasteriser's 256-pixel spans, at the texture's edges, at sizes that
// do not divide, with quads shaded whole and span by span.
TEST_F(ImCocoa, RescaleOfAChangedRectangleEqualsAWholeRescale) {
  // dw and dh are the size of the target; x, y, w and h are the changed rectangle in source
  // pixels.
  struct Case {
    uint32_t dw, dh;
    float x, y, w, h;
  };
  // At a target width of 650 the source is halved, so the first change, 1000 to 1064, lands on 500
  // to 532 and crosses the boundary at 512. The third ends at 1300 and 200, the far edges of the
  // source.
  const Case cases[] = {
      {650, 100, 1000, 70, 64, 64},  // the part crosses a span boundary
      {650, 100, 0, 0, 9, 7},        // the top left corner
      {650, 100, 1240, 150, 60, 50}, // the bottom right corner
      {411, 67, 517, 33, 200, 90},   // a ratio that does not divide
      {1300, 200, 700, 10, 3, 180},  // one texel per pixel
  };
  constexpr uint32_t kSW = 1300, kSH = 200;
  // The fixed seed gives the same bytes in each run, so a failing case can be repeated.
  std::mt19937 rng(7);
  auto random_bytes = [&](size_t n) {
    std::vector<uint8_t> b(n);
    for (uint8_t& v : b) v = uint8_t(rng());
    return b;
  };
  for (bool quads : {true, false}) {
    // This setting outlives the loop, so it is switched back on after the last case.
    MTLSetQuadFastPath(quads);
    for (const Case& c : cases) {
      gpu_texture src = texture(gpu_format_rgba8unorm, kSW, kSH);
      std::vector<uint8_t> px = random_bytes(size_t{kSW} * kSH * 4);
      gpu_texture_set_bits(src, 0, 0, uint32_t(px.size()), px.data(), 0);
      gpu_texture kept = texture(gpu_format_rgba8unorm, c.dw, c.dh);
      gpu_texture whole = texture(gpu_format_rgba8unorm, c.dw, c.dh);
      // kept starts as a full rescale of the old source. Its pixels outside the changed part must
      // still be right after the partial update.
      with_cmdbuf([&](gpu_cmdbuf cmds) { im_draw_texture_over(cmds, "old", src, kept, true, nullptr); });
      const std::vector<uint8_t> changed = random_bytes(size_t(c.w * c.h) * 4);
      // Rows are copied one by one because the source row is 1300 pixels wide and the packed
      // rectangle only w. In the first case row 0 goes to byte (70 * 1300 + 1000) * 4 = 368000.
      for (uint32_t y = 0; y < uint32_t(c.h); ++y)
        std::memcpy(&px[(size_t(c.y + y) * kSW + size_t(c.x)) * 4], &changed[size_t(y * c.w) * 4], size_t(c.w) * 4);
      gpu_texture_set_bits(src, 0, 0, uint32_t(px.size()), px.data(), 0);
      with_cmdbuf([&](gpu_cmdbuf cmds) {
        // Only the part the change reaches is redrawn in kept, while whole is drawn afresh from
        // the same source as the reference.
        im_mps_lanczos_scale_rect(cmds, src, kept, c.x, c.y, c.w, c.h);
        im_draw_texture_over(cmds, "new", src, whole, true, nullptr);
      });
      const std::vector<uint8_t> a = bytes(kept), b = bytes(whole);
      size_t differ = 0;
      // Counting the differences gives one failure for each case instead of one for each byte.
      for (size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i];
      EXPECT_EQ(differ, 0u) << c.dw << " x " << c.dh << " at " << c.x << ", " << c.y << (quads ? "" : ", span by span");
      for (gpu_texture t : {src, kept, whole}) gpu_destroy_texture(t);
    }
  }
  MTLSetQuadFastPath(true);
}

TEST_F(ImCocoa, PatternPreviewNeedsATexture) {
  // In this style the death test starts the test program anew for its child instead of carrying on
  // from a plain fork, which is unreliable when other threads are running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  gpu_texture target = texture(gpu_format_rgba8unorm, 4, 4);
  EXPECT_DEATH(render(target, gpu_load_clear, [](gpu_encoder enc) { im_pattern_draw_preview(enc, {0}, 0, 0, 1, 1); }),
               assertion("tex.id"));
  std::vector<uint8_t> gray(4 * 4, 128);
  gpu_texture pattern = filled(gpu_format_r8unorm, 4, 4, {128});
  render(target, gpu_load_clear, [&](gpu_encoder enc) { im_pattern_draw_preview(enc, pattern, 0, 0, 1, 1); });
  std::vector<uint8_t> b = bytes(target);
  // The single-channel pattern is drawn as an opaque grey, so 128 comes back as the colour and
  // alpha is full.
  EXPECT_NEAR(b[0], 128, 1);
  EXPECT_EQ(b[3], 255);
  gpu_destroy_texture(target);
  gpu_destroy_texture(pattern);
}

// A texture that cannot be had gives the handle 0 instead of stopping the process, so callers must
// check the id.
TEST_F(ImCocoa, TryCreateTextureRefusesWhatCannotBeHad) {
  gpu_texture_desc d;
  d.dims_x = 20000;
  d.dims_y = 8;
  d.format = gpu_format_rgba8unorm;
  EXPECT_EQ(im_try_create_texture(&d).id, 0u);
  d.dims_x = 64;
  // The limit is below the 64 * 8 * 4 = 2048 bytes that the top level alone needs.
  im_set_texture_memory_limit(1000);
  EXPECT_EQ(im_try_create_texture(&d).id, 0u);
  // Zero lifts the limit, and the same descriptor now succeeds. Without this the low limit would
  // carry over into later tests.
  im_set_texture_memory_limit(0);
  gpu_texture ok = im_try_create_texture(&d);
  EXPECT_NE(ok.id, 0u);
  gpu_destroy_texture(ok);
}

}  // namespace
