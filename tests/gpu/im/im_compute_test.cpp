// Buffer conversion and the mean-colour kernels.
#include <cstring>

#include "tests/gpu/im/im_fixture.h"

namespace {

using ImCompute = ImTest;

// The capacity is exactly the data's size; im_compute_convert compares capacities and contents()
// reads the whole of one. The caller destroys the buffer.
gpu_buffer buffer_with(const std::vector<uint8_t>& data) {
  gpu_buffer_desc d;
  d.bytes = static_cast<uint32_t>(data.size());
  d.usage = gpu_usage_dynamic;
  gpu_buffer b = gpu_create_buffer(&d);
  gpu_buffer_update(b, d.bytes, data.data());
  return b;
}

// Copies the mapping out, so the result can still be compared after the buffer changes.
std::vector<uint8_t> contents(gpu_buffer b) {
  const uint8_t* p = static_cast<const uint8_t*>(gpu_buffer_map(b, gpu_map_read));
  return std::vector<uint8_t>(p, p + gpu_buffer_get_capacity(b));
}

// Straight RGBA pixels: to stored premultiplied BGRA (options 3) and back
// (options 9).
TEST_F(ImCompute, ConvertRoundTripsStraightRgbaThroughPremultipliedBgra) {
  // Each stored colour is channel * alpha / 255, rounded: for {201, 100, 50, 128} red gives 100.9,
  // so 101, green 50.2, so 50, and blue 25.1, so 25, written blue first. Alpha is kept.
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
  // Rounding to 8 bits while premultiplied loses a little: 90 at alpha 160 is listed as 56, which
  // divides back to 89.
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
  // The text must match the assertion's own expression. The call dies in a child process, so both
  // buffers still need destroying here.
  EXPECT_DEATH(im_compute_convert(gpu_encoder{0}, a, b, 0), assertion("src_cap == dst_cap"));
  gpu_destroy_buffer(a);
  gpu_destroy_buffer(b);
}

TEST_F(ImCompute, MeanKernelsAverageCombineAndLerp) {
  // Upload bytes run B, G, R, A, while halfs() gives R, G, B, A, so below m[0] is red and m[2]
  // blue.
  gpu_texture red = filled(gpu_format_rgba8unorm, 16, 16, {0, 0, 255, 255});
  gpu_texture blue = filled(gpu_format_rgba8unorm, 16, 16, {255, 0, 0, 255});
  // One texel per mean: the last argument of im_mean_calc picks the column. A pixel of four half
  // floats takes 8 bytes.
  gpu_texture means = filled(gpu_format_rgba16f, 16, 1, std::vector<uint8_t>(8, 0));
  gpu_texture mean = filled(gpu_format_rgba16f, 1, 1, std::vector<uint8_t>(8, 0));
  gpu_texture previous = filled(gpu_format_rgba16f, 1, 1, std::vector<uint8_t>(8, 0));
  float weights[16] = {0.5f, 0.5f};
  compute([&](gpu_encoder enc) {
    // A mix factor of 0 takes the first texture alone and 1 the second, so the other may be null.
    im_mean_calc(enc, red, gpu_texture{0}, means, 0, 0, 16, 16, 0.0f, 0);
    im_mean_calc(enc, gpu_texture{0}, blue, means, 4, 4, 8, 8, 1.0f, 1);
    // Reads the two texels written just above, so it must follow them in the encoder. Red is 0.5 *
    // 1 + 0.5 * 0 = 0.5, and the alphas add up to 1.
    im_mean_combine(enc, means, mean, 2, weights);
  });
  std::vector<float> m = halfs(mean, 0, 0);
  EXPECT_NEAR(m[0], 0.5f, 1e-3f);
  EXPECT_NEAR(m[2], 0.5f, 1e-3f);
  EXPECT_NEAR(m[3], 1.0f, 1e-3f);
  compute([&](gpu_encoder enc) {
    // The result goes into mean: 0 + 0.25 * (0.5 - 0) = 0.125. This has to precede the next call,
    // which overwrites previous with the given colour.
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

// The pattern editor's kernels on a small gray pattern, in 16 x 16 groups.
TEST_F(ImCompute, PatternKernelsFlipAndPrepareGrayPatterns) {
  const uint8_t gray[8] = {0, 40, 80, 120, 160, 200, 240, 255};  // 4 x 2
  gpu_texture in = texture(gpu_format_r8unorm, 4, 2);
  gpu_texture out = texture(gpu_format_r8unorm, 4, 2);
  gpu_texture_set_bits(in, 0, 0, 8, gray, 0);
  // One group of 16 x 16 threads is larger than the 4 x 2 pattern, so the kernel also runs at
  // positions outside it.
  auto run = [&](const char* name, const void* params, uint32_t bytes, gpu_texture t0,
                 gpu_texture t1) {
    gpu_kernel_desc d;
    d.name = name;
    gpu_kernel k = gpu_create_kernel(&d);
    compute([&](gpu_encoder enc) {
      gpu_compute_set_kernel(enc, k);
      gpu_compute_set_bytes(enc, 0, bytes, params);
      gpu_compute_set_texture(enc, 0, t0);
      gpu_compute_set_texture(enc, 1, t1);
      gpu_compute_dispatch(enc, 1, 1, 1, 16, 16, 1);
    });
    gpu_destroy_kernel(k);
  };
  // Copied to the kernel as raw bytes, so order, widths and padding must match what it reads; the
  // padding rounds the size up to 12.
  struct {
    uint32_t w, h;
    uint8_t fx, fy, pad[2];
  } flip{4, 2, 1, 0, {0, 0}};
  run("im_pattern_flip", &flip, sizeof flip, in, out);
  EXPECT_EQ(bytes(out), (std::vector<uint8_t>{120, 80, 40, 0, 255, 240, 200, 160}));
  flip.fx = 0;
  flip.fy = 1;
  run("im_pattern_flip", &flip, sizeof flip, in, out);
  EXPECT_EQ(bytes(out), (std::vector<uint8_t>{160, 200, 240, 255, 0, 40, 80, 120}));
  struct {
    int32_t w, h;
    float brightness, contrast;
    uint8_t not_inverted, pad[3];
  } prep{4, 2, 0.0f, 1.0f, 0, {0, 0, 0}};
  // Works in place on in, so it has to come after the flips. With brightness 0, contrast 1 and
  // not_inverted 0 each value v becomes 255 - v: 40 gives 215.
  run("im_pattern_prep", &prep, sizeof prep, in, gpu_texture{0});
  EXPECT_EQ(bytes(in), (std::vector<uint8_t>{255, 215, 175, 135, 95, 55, 15, 0}));
  gpu_destroy_texture(in);
  gpu_destroy_texture(out);
}

}  // namespace
