// The two triangles of a parallelogram (corners 0, 1, 2 and 0, 2, 3 with
// affine varyings) are shaded row by row as one span: the same pixels, each
// once, with the varyings of the triangles drawn on their own; the halves
// of other quads keep their own varyings.
#include <cmath>
#include <random>

#include "tests/metal/metal_fixture.h"

namespace {

class QuadPairsTest : public MetalTest {};

TEST_F(QuadPairsTest, QuadMatchesItsTrianglesDrawnApart) {
  const int W = 120, H = 90;
  auto pipe = makePipeline("t_color_fs", MTLPixelFormatRGBA16Float, 0);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(0, 1);
  for (int round = 0; round < 40; ++round) {
    // A parallelogram: centre, two edge vectors (rotated, sheared, any
    // winding); colour = (u, v, 0, 0.25) so additive blending counts hits.
    float cx = 10 + unit(rng) * 100, cy = 10 + unit(rng) * 70, angle = unit(rng) * 6.3f;
    float a = 2 + unit(rng) * 40, b = 2 + unit(rng) * 40, shear = unit(rng) - 0.5f;
    float ex[2] = {a * std::cos(angle), (shear * a) * std::cos(angle) - b * std::sin(angle)};
    float ey[2] = {a * std::sin(angle), (shear * a) * std::sin(angle) + b * std::cos(angle)};
    const float cu[4] = {0, 1, 1, 0}, cv[4] = {0, 0, 1, 1};
    TestVertex c[4];
    for (int k = 0; k < 4; ++k) {
      float px = cx + (cu[k] - 0.5f) * 2 * ex[0] + (cv[k] - 0.5f) * 2 * ex[1];
      float py = cy + (cu[k] - 0.5f) * 2 * ey[0] + (cv[k] - 0.5f) * 2 * ey[1];
      // Odd rounds move corner 3: a general quad whose halves have
      // different planes and must keep them.
      if (k == 3 && round % 2) px += 3 + 10 * unit(rng), py -= 5 * unit(rng);
      c[k] = TestVertex{px / W * 2 - 1, 1 - py / H * 2, cu[k], cv[k], cu[k], cv[k], 0, 0.25f};
    }
    auto draw = [&](bool apart) {
      auto t = makeTexture(MTLPixelFormatRGBA16Float, W, H);
      MTLRenderPassDescriptor d;
      d.colorAttachments[0].texture = t;
      d.colorAttachments[0].loadAction = MTLLoadActionClear;
      d.colorAttachments[0].storeAction = MTLStoreActionStore;
      d.colorAttachments[0].clearColor = {0, 0, 0, 0};
      renderPass(d, [&](MTLRenderCommandEncoder& e) {
        e.setRenderPipelineState(pipe);
        if (apart) {
          drawVertices(e, {c[0], c[1], c[2]});
          drawVertices(e, {c[0], c[2], c[3]});
        } else {
          drawVertices(e, {c[0], c[1], c[2], c[0], c[2], c[3]});
        }
      });
      std::vector<float4> px(W * H);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) px[y * W + x] = t->read(x, y);
      return px;
    };
    std::vector<float4> quad = draw(false), apart = draw(true);
    for (int i = 0; i < W * H; ++i) {
      ASSERT_EQ(quad[i][3], apart[i][3]) << "round " << round << " pixel " << i;
      ASSERT_TRUE(quad[i][3] == 0.0f || quad[i][3] == 0.25f) << "round " << round << " pixel " << i;
      ASSERT_NEAR(quad[i][0], apart[i][0], 1e-3f) << "round " << round << " pixel " << i;
      ASSERT_NEAR(quad[i][1], apart[i][1], 1e-3f) << "round " << round << " pixel " << i;
    }
  }
}

}  // namespace
