// The 8-bit row operations of shader fast paths: the scaled "over" against
// the float pipeline it stands for, vector against scalar lanes, and a run
// of layers against the same layers one at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/metal/metal_span_ops.h"

namespace {

// Premultiplied pixels (colour at most alpha), and now and then invalid
// ones (colour above alpha), as tiles from outside may hold.
std::vector<uint8_t> pixels(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> px(4 * n);
  for (size_t i = 0; i < px.size(); i += 4) {
    const uint8_t a = static_cast<uint8_t>(rng() % 4 == 0 ? 255 : rng());
    px[i + 3] = a;
    for (int c = 0; c < 3; ++c)
      px[i + c] = static_cast<uint8_t>(rng() % 50 == 0 ? rng() : (a ? rng() % (a + 1) : 0));
  }
  return px;
}

// The float pipeline: bytes to floats, src scaled by the opacity, "over",
// stored rounded to nearest.
uint8_t float_over(uint8_t s, uint8_t d, uint8_t sa, float opacity) {
  const float k = 1.0f / 255.0f;
  const float S = s * k * opacity, A = sa * k * opacity, D = d * k;
  float v = S + D * (1.0f - A);
  v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
  return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

TEST(SpanOps, ScaledOverIsWithinOneOfTheFloatPipeline) {
  const size_t n = 4099;  // not a multiple of any vector width
  const std::vector<uint8_t> src = pixels(n, 1), base = pixels(n, 2);
  for (float opacity : {0.0f, 0.01f, 0.3f, 0.5f, 0.8f, 0.999f, 0.99999f}) {
    std::vector<uint8_t> dst = base;
    mtl_premultiplied_over_scaled_bgra8(src.data(), dst.data(), int(n), opacity);
    size_t off = 0;
    for (size_t i = 0; i < 4 * n; ++i) {
      const int want = float_over(src[i], base[i], src[i | 3], opacity);
      ASSERT_LE(std::abs(dst[i] - want), 1) << "opacity " << opacity << " byte " << i;
      off += dst[i] != want;
    }
    EXPECT_LT(off, 4 * n / 20) << "opacity " << opacity;  // off only near rounding ties
  }
}

// Rows shorter than a vector step run the scalar lanes: pixel by pixel
// must give the bytes of the whole row.
TEST(SpanOps, VectorAndScalarLanesAgree) {
  const size_t n = 517;
  const std::vector<uint8_t> src = pixels(n, 3), base = pixels(n, 4);
  for (float opacity : {1.0f, 0.8f, 0.37f}) {
    std::vector<uint8_t> row = base, single = base;
    if (opacity == 1.0f) {
      mtl_premultiplied_over_bgra8(src.data(), row.data(), int(n));
      for (size_t i = 0; i < n; ++i)
        mtl_premultiplied_over_bgra8(&src[4 * i], &single[4 * i], 1);
    } else {
      mtl_premultiplied_over_scaled_bgra8(src.data(), row.data(), int(n), opacity);
      for (size_t i = 0; i < n; ++i)
        mtl_premultiplied_over_scaled_bgra8(&src[4 * i], &single[4 * i], 1, opacity);
    }
    EXPECT_EQ(row, single) << "opacity " << opacity;
  }
}

TEST(SpanOps, LayerRunEqualsLayersOneAtATime) {
  const float opacities[] = {1.0f, 0.8f, 1.0f, 0.25f, 2.0f, 0.0f, 0.5f};
  for (int count : {0, 1, 2, 7, 35}) {  // 35: more than one batch of layers
    for (int n : {1, 7, 16, 31, 256}) {
      const std::vector<uint8_t> base = pixels(size_t(n), 10);
      std::vector<std::vector<uint8_t>> srcs;
      std::vector<mtl_over_layer> layers;
      for (int l = 0; l < count; ++l) srcs.push_back(pixels(size_t(n), uint32_t(20 + l)));
      std::vector<uint8_t> one = base, run = base;
      for (int l = 0; l < count; ++l) {
        const float op = opacities[l % 7];
        layers.push_back(mtl_over_layer{srcs[size_t(l)].data(), op, srcs[size_t(l)].data()});
        if (op >= 1.0f)
          mtl_premultiplied_over_bgra8(srcs[size_t(l)].data(), one.data(), n);
        else
          mtl_premultiplied_over_scaled_bgra8(srcs[size_t(l)].data(), one.data(), n, op);
      }
      mtl_premultiplied_over_layers_bgra8(layers.data(), count, run.data(), n);
      ASSERT_EQ(run, one) << count << " layers, " << n << " pixels";
    }
  }
}

}  // namespace
