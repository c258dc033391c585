// Linear samples of four-channel 8-bit textures along texel rows (the
// rescale's spans, whose columns and weights are worked out once for the
// rows of a quad) give the point-by-point samples bit for bit: halved as a
// watch's copy is, at ratios that do not divide, magnified, one texel a
// pixel off the centres, leftwards, long spans, spans reaching past the
// edges, in normalised and texel coordinates, whole spans and parts of
// them, two spans a row, and rows that start further along each time. The
// bytes the sampler writes for a target of the texture's format are those
// storing its samples writes.
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/metal/metal_fixture.h"

namespace texture_rows_test {

class TextureRowsTest : public MetalTest {};

struct Case {
  const char* name;
  int width, height;
  float step;   // texels a pixel along the row (negative: leftwards)
  float first;  // the first point's texel coordinate along the row
  int n;        // points in each of the row's two spans
  bool normalized;
  float shear;  // texels each row starts further along than the one above
};

TEST_F(TextureRowsTest, RowSpansEqualPointSamples) {
  const Case cases[] = {
      {"halved, as a watch's copy", 130, 40, 2.0f, 1.0f, 32, true, 0},
      {"halved, a part inside", 300, 24, 2.0f, 101.0f, 36, true, 0},
      {"1300 to 411", 1300, 12, 1300.0f / 411, 1300.0f / 822, 205, true, 0},
      {"magnified 7 to 3", 50, 20, 3.0f / 7, 0.3f, 110, true, 0},
      {"one texel a pixel, off the centres", 64, 16, 1.0f, 4.3f, 28, true, 0},
      {"leftwards", 90, 16, -1.5f, 85.2f, 27, true, 0},
      {"long, past a chunk of columns", 700, 9, 2.7f, 3.1f, 125, true, 0},
      {"reaching past both edges", 40, 16, 1.3f, -3.4f, 20, true, 0},
      {"texel coordinates", 77, 31, 1.75f, 2.2f, 21, false, 0},
      {"rows starting further along", 200, 30, 1.5f, 2.6f, 40, true, 0.37f},
  };
  std::mt19937 rng(23);
  int direct = 0;  // parts whose bytes the sampler wrote itself
  for (MTLPixelFormat format : {MTLPixelFormatBGRA8Unorm, MTLPixelFormatRGBA8Unorm}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (format == MTLPixelFormatBGRA8Unorm ? ", BGRA8" : ", RGBA8"));
      auto t = makeTexture(format, static_cast<size_t>(c.width), static_cast<size_t>(c.height));
      std::vector<uint8_t> px(static_cast<size_t>(c.width) * static_cast<size_t>(c.height) * 4);
      for (uint8_t& b : px) b = static_cast<uint8_t>(rng());
      t->replaceRegion(MTLRegionMake2D(0, 0, static_cast<size_t>(c.width), static_cast<size_t>(c.height)), 0,
                       px.data(), static_cast<size_t>(c.width) * 4);
      MTLSamplerDescriptor sd;
      sd.minFilter = sd.magFilter = MTLSamplerMinMagFilterLinear;
      sd.sAddressMode = sd.tAddressMode = MTLSamplerAddressModeClampToEdge;
      sd.normalizedCoordinates = c.normalized;
      auto s = device->newSamplerStateWithDescriptor(sd);
      const float sx = c.normalized ? static_cast<float>(c.width) : 1.0f;
      const float sy = c.normalized ? static_cast<float>(c.height) : 1.0f;
      const float2 ddx{c.step / sx, 0}, ddy{0, c.step / sy};
      // Rows at texel centres, between them, and at the top and bottom
      // edges, each as two spans side by side.
      const float rows[] = {0.5f, 1.0f, 7.25f, static_cast<float>(c.height) / 2 + 0.6f,
                            static_cast<float>(c.height) - 0.7f};
      for (int r = 0; r < 5; ++r) {
        for (int half = 0; half < 2; ++half) {
          const float first = c.first + c.shear * static_cast<float>(r) + c.step * static_cast<float>(half * c.n);
          const float2 coord{first / sx, rows[r] / sy};
          std::vector<float4> span(static_cast<size_t>(c.n)), part(static_cast<size_t>(c.n));
          t->sampleSpan(*s, coord, ddx, ddy, c.n, span.data());
          const int k0 = c.n / 3, k1 = c.n - c.n / 4;
          t->sampleSpanPart(*s, coord, ddx, ddy, c.n, k0, k1, part.data());
          std::vector<uint8_t> bytes(4 * static_cast<size_t>(c.n)), stored(bytes.size());
          if (t->sampleSpanPartBytes(*s, coord, ddx, ddy, c.n, k0, k1, bytes.data())) {
            ++direct;
            t->codec()->storeRow(part.data() + k0, k1 - k0, stored.data());
            ASSERT_EQ(bytes, stored) << "bytes, row " << r << " span " << half;
          }
          for (int k = 0; k < c.n; ++k) {
            const float4 want = t->sample(*s, coord + ddx * static_cast<float>(k));
            for (int ch = 0; ch < 4; ++ch) {
              ASSERT_EQ(std::bit_cast<uint32_t>(span[k][ch]), std::bit_cast<uint32_t>(want[ch]))
                  << "row " << r << " span " << half << " point " << k << " channel " << ch;
              if (k >= k0 && k < k1) {
                ASSERT_EQ(std::bit_cast<uint32_t>(part[k][ch]), std::bit_cast<uint32_t>(want[ch]))
                    << "part, row " << r << " span " << half << " point " << k << " channel " << ch;
              }
            }
          }
        }
      }
    }
  }
  EXPECT_GT(direct, 100);
}

}  // namespace texture_rows_test
