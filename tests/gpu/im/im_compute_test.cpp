// Buffer conversion and the mean-colour kernels.
#include <cstring>

#include "tests/gpu/im/im_fixture.h"

namespace {

using ImCompute = ImTest;

gpu_buffer buffer_with(const std::vector<uint8_t>& data) {
  gpu_buffer_desc d;
  d.bytes = static_cast<uint32_t>(data.size());
  d.usage = gpu_usage_dynamic;
  gpu_buffer b = gpu_create_buffer(&d);
  gpu_buffer_update(b, d.bytes, data.data());
  return b;
}

std::vector<uint8_t> contents(gpu_buffer b) {
  const uint8_t* p = static_cast<const uint8_t*>(gpu_buffer_map(b, gpu_map_read));
  return std::vector<uint8_t>(p, p + gpu_buffer_get_capacity(b));
}

// Straight RGBA pixels: to stored premultiplied BGRA (options 3) and back
// (options 9).
TEST_F(ImCompute, ConvertRoundTripsStraightRgbaThroughPremultipliedBgra) {
  struct {
    uint8_t rgba[4];
    uint8_t stored[4];  // B, G, R, A premultiplied
  } cases[] = {
      {{255, 0, 0, 255}, {0, 0, 255, 255}},
      {{10, 200, 30, 255}, {30, 200, 10, 255}},
      {{201, 100, 50, 128}, {25, 50, 101, 128}},
      {{255, 255, 255, 200}, {200, 200, 200, 200}},
      {{90, 180, 240, 160}, {151, 113, 56, 160}},
      {{0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  std::vector<uint8_t> straight;
  for (const auto& c : cases) straight.insert(straight.end(), c.rgba, c.rgba + 4);
  gpu_buffer src = buffer_with(straight);
  gpu_buffer mid = buffer_with(std::vector<uint8_t>(straight.size()));
  im_compute_convert(gpu_encoder{0}, src, mid, im_convert_rb_swizzle | im_convert_premult_gamma);
  std::vector<uint8_t> stored = contents(mid);
  for (size_t i = 0; i < std::size(cases); ++i) {
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(stored[4 * i + k], cases[i].stored[k], 1) << i << "," << k;
  }
  im_compute_convert(gpu_encoder{0}, mid, mid, im_convert_rb_swizzle | im_convert_unpremult_gamma);
  std::vector<uint8_t> back = contents(mid);
  for (size_t i = 0; i < straight.size(); ++i) EXPECT_NEAR(back[i], straight[i], 2) << i;
  gpu_destroy_buffer(src);
  gpu_destroy_buffer(mid);
}

TEST_F(ImCompute, ConvertInLinearSpaceAndInsideACallersEncoder) {
  gpu_buffer b = buffer_with({188, 188, 188, 128, 255, 0, 0, 255});
  compute([&](gpu_encoder enc) { im_compute_convert(enc, b, b, im_convert_premult_linear); });
  std::vector<uint8_t> out = contents(b);
  // sRGB 188 is linear 0.5; times alpha 0.502 is linear 0.251, sRGB 137.
  EXPECT_NEAR(out[0], 137, 1);
  EXPECT_EQ(out[3], 128);
  EXPECT_EQ(out[4], 255);
  gpu_destroy_buffer(b);
}

TEST_F(ImCompute, ConvertNeedsEqualCapacities) {
  gpu_buffer a = buffer_with(std::vector<uint8_t>(16));
  gpu_buffer b = buffer_with(std::vector<uint8_t>(20));
  EXPECT_DEATH(im_compute_convert(gpu_encoder{0}, a, b, 0), assertion("src_cap == dst_cap"));
  gpu_destroy_buffer(a);
  gpu_destroy_buffer(b);
}

TEST_F(ImCompute, MeanKernelsAverageCombineAndLerp) {
  gpu_texture red = filled(gpu_format_rgba8unorm, 16, 16, {0, 0, 255, 255});
  gpu_texture blue = filled(gpu_format_rgba8unorm, 16, 16, {255, 0, 0, 255});
  gpu_texture means = filled(gpu_format_rgba16f, 16, 1, std::vector<uint8_t>(8, 0));
  gpu_texture mean = filled(gpu_format_rgba16f, 1, 1, std::vector<uint8_t>(8, 0));
  gpu_texture previous = filled(gpu_format_rgba16f, 1, 1, std::vector<uint8_t>(8, 0));
  float weights[16] = {0.5f, 0.5f};
  compute([&](gpu_encoder enc) {
    im_mean_calc(enc, red, gpu_texture{0}, means, 0, 0, 16, 16, 0.0f, 0);
    im_mean_calc(enc, gpu_texture{0}, blue, means, 4, 4, 8, 8, 0.0f, 1);
    im_mean_combine(enc, means, mean, 2, weights);
  });
  std::vector<float> m = halfs(mean, 0, 0);
  EXPECT_NEAR(m[0], 0.5f, 1e-3f);
  EXPECT_NEAR(m[2], 0.5f, 1e-3f);
  EXPECT_NEAR(m[3], 1.0f, 1e-3f);
  compute([&](gpu_encoder enc) {
    im_mean_lerp(enc, previous, mean, 0.25f);  // from the previous (0) toward the new mean
    im_mean_lerp_color(enc, previous, 1, 1, 1, 1, 1.0f);
  });
  EXPECT_NEAR(halfs(mean, 0, 0)[0], 0.125f, 1e-3f);
  EXPECT_NEAR(halfs(previous, 0, 0)[1], 1.0f, 1e-3f);
  compute([&](gpu_encoder enc) {
    EXPECT_DEATH(im_mean_calc(enc, red, gpu_texture{0}, means, 0, 0, 257, 1, 0, 0),
                 assertion("w <= 256"));
    EXPECT_DEATH(im_mean_combine(enc, means, mean, 0, weights), assertion("count > 0"));
  });
  for (gpu_texture t : {red, blue, means, mean, previous}) gpu_destroy_texture(t);
}

}  // namespace
