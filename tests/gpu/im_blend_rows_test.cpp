// The blend row kernels against the per-pixel float path they replace:
// every blend mode, opacities at and below 1, and row lengths with a tail,
// over premultiplied pixels that include clear, opaque and extreme values.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gpu/shaders/im_blend.h"
#include "gpu/shaders/im_blend_rows.h"

namespace {

float4 load(const uint8_t* p) {
  return float4{float(p[2]), float(p[1]), float(p[0]), float(p[3])} * (1.0f / 255.0f);
}

uint8_t unorm8(float v) {
  v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
  return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

void store(float4 c, uint8_t* p) {
  p[0] = unorm8(c[2]);
  p[1] = unorm8(c[1]);
  p[2] = unorm8(c[0]);
  p[3] = unorm8(c[3]);
}

std::vector<uint8_t> premultiplied_row(std::mt19937& rng, int n) {
  std::vector<uint8_t> px(4 * size_t(n));
  for (int k = 0; k < n; ++k) {
    uint32_t r = rng();
    uint8_t a = (r % 7 == 0) ? 0 : (r % 7 == 1) ? 255 : uint8_t(r >> 8);
    for (int c = 0; c < 3; ++c) {
      uint32_t v = (r % 11 == 0) ? a : (rng() % (a + 1u));  // c == a: white
      px[4 * k + c] = uint8_t(v);
    }
    px[4 * k + 3] = a;
  }
  return px;
}

TEST(BlendRows, EveryModeMatchesThePerPixelPathBitForBit) {
  std::mt19937 rng(7);
  for (int mode = -1; mode <= im_shader::k_blend_mode_count; ++mode) {
    for (float opacity : {1.0f, 0.8f, 0.37f}) {
      for (int n : {1, 7, 8, 61, 256}) {
        const std::vector<uint8_t> src = premultiplied_row(rng, n), dst = premultiplied_row(rng, n);
        std::vector<uint8_t> want = dst, got = dst;
        for (int k = 0; k < n; ++k)
          store(im_shader::blend(mode, load(&src[4 * k]) * opacity, load(&want[4 * k])), &want[4 * k]);
        im_blend_row_bgra8(mode, src.data(), got.data(), n, opacity);
        ASSERT_EQ(got, want) << "mode " << mode << " opacity " << opacity << " n " << n;
      }
    }
  }
}

TEST(BlendRows, ScaledCopyMatchesThePerPixelPath) {
  std::mt19937 rng(3);
  for (float opacity : {1.0f, 0.5f, 0.01f}) {
    const std::vector<uint8_t> src = premultiplied_row(rng, 37);
    std::vector<uint8_t> want(src.size()), got(src.size(), 9);
    for (size_t k = 0; k < src.size(); k += 4) store(load(&src[k]) * opacity, &want[k]);
    im_scale_row_bgra8(src.data(), got.data(), 37, opacity);
    EXPECT_EQ(got, want) << "opacity " << opacity;
  }
}

TEST(BlendRows, ClippedNormalMatchesThePerPixelPath) {
  std::mt19937 rng(5);
  for (float opacity : {1.0f, 0.6f}) {
    for (int n : {5, 64, 77}) {
      const std::vector<uint8_t> src = premultiplied_row(rng, n), clip = premultiplied_row(rng, n),
                                 dst = premultiplied_row(rng, n);
      std::vector<uint8_t> want = dst, got = dst;
      for (int k = 0; k < n; ++k) {
        float4 s = load(&src[4 * k]) * opacity * load(&clip[4 * k])[3];
        store(im_shader::blend(0, s, load(&want[4 * k])), &want[4 * k]);
      }
      im_over_row_clipped_bgra8(src.data(), clip.data(), got.data(), n, opacity);
      ASSERT_EQ(got, want) << "opacity " << opacity << " n " << n;
    }
  }
}

TEST(BlendRows, FloatSpansMatchThePerPixelPathBitForBit) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int mode = -1; mode <= im_shader::k_blend_mode_count; ++mode) {
    for (int n : {3, 16, 29}) {
      std::vector<float4> src(n), dst(n);
      for (int k = 0; k < n; ++k) {
        float as = k % 5 == 0 ? 0.0f : unit(rng), ab = k % 7 == 0 ? 1.0f : unit(rng);
        src[k] = float4{unit(rng) * as, unit(rng) * as, unit(rng) * as, as};
        dst[k] = float4{unit(rng) * ab, unit(rng) * ab, unit(rng) * ab, ab};
      }
      std::vector<float4> want = dst, got = dst;
      for (int k = 0; k < n; ++k) want[k] = im_shader::blend(mode, src[k], want[k]);
      im_blend_span(mode, src.data(), got.data(), n);
      for (int k = 0; k < n; ++k)
        for (int c = 0; c < 4; ++c)
          ASSERT_EQ(got[k][c], want[k][c]) << "mode " << mode << " n " << n << " pixel " << k;
    }
  }
}

}  // namespace

// The tests above compare whatever kernels run; this one makes sure that
// they are the widest build the processor can run (a build that compiled
// the vector files together with the portable one would silently run the
// portable kernels everywhere).
TEST(BlendRows, ProcessorsRunTheirWidestKernels) {
  const std::string expected = mtl_cpu_has_avx512bw() ? "avx512" : mtl_cpu_has_avx2() ? "avx2" : "portable";
  EXPECT_EQ(im_blend_rows_build(), expected);
}
