// Rows of clamped R8 samples taken together (texel columns worked out
// once for all rows) give each row's own span samples bit for bit: magnified and minified, rows on one texel row, a texel row
// apart or further, going up, and reaching past every edge.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/metal/metal_sample_r8.h"

namespace sample_rows_test {

struct Case {
  const char* name;
  int width, height;
  float du;     // texels a pixel along the rows (negative: leftwards)
  float dv;     // texels from one row to the next
  float start;  // first row's texel coordinate
};

TEST(SampleRowsTest, RowsTakenTogetherEqualEachRowsOwnSpan) {
  const Case cases[] = {
      {"magnified, a row a pixel", 64, 64, 0.37f, 0.37f, 3.2f},
      {"one to one", 48, 40, 1, 1, 0.5f},
      {"half-texel rows", 33, 17, 0.5f, 0.5f, 1.75f},
      {"rows on one texel row", 20, 20, 0.2f, 0.05f, 6.4f},
      {"minified", 96, 96, 2.5f, 2.5f, 1.1f},
      {"going up and left", 40, 30, -0.6f, -0.8f, 25.3f},
      {"past every edge", 9, 7, 0.9f, 1.3f, -4.2f},
      {"wide texture, gathers", 300, 12, 7.3f, 0.3f, 2},
  };
  std::mt19937 rng(9);
  for (const Case& c : cases) {
    const size_t stride = static_cast<size_t>(c.width) + 40;  // slack past every row
    std::vector<uint8_t> texels(stride * static_cast<size_t>(c.height) + 64);
    for (uint8_t& b : texels) b = static_cast<uint8_t>(rng());
    const MTLR8Texels t{texels.data(), stride, c.width, c.height, true};
    const float sx = static_cast<float>(c.width), sy = static_cast<float>(c.height);
    for (int rows = 1; rows <= 8; ++rows) {
      for (int k0 : {0, 3}) {
        const int k1 = k0 + 21;
        float v[8];
        for (int r = 0; r < rows; ++r) v[r] = (c.start + c.dv * static_cast<float>(r) + 0.5f) / sy;
        const float u = (static_cast<float>(rng() % 7) - 2.3f) / sx, du = c.du / sx;
        constexpr size_t kStride = 32;
        std::vector<float> together(8 * kStride, -1.0f), apart(8 * kStride, -1.0f);
        mtl_r8_clamped_rows(t, u, du, v, rows, sx, sy, k0, k1, together.data(), kStride);
        for (int r = 0; r < rows; ++r) {
          mtl_r8_clamped_span(t, float2{u, v[r]}, float2{du, 0.0f}, sx, sy, k0, k1, apart.data() + r * kStride, k0);
        }
        for (size_t i = 0; i < together.size(); ++i) {
          ASSERT_EQ(std::bit_cast<uint32_t>(together[i]), std::bit_cast<uint32_t>(apart[i]))
              << c.name << ", " << rows << " rows, k0 " << k0 << ", value " << i;
        }
      }
    }
  }
}

}  // namespace sample_rows_test
