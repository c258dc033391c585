// The two triangles of a parallelogram (corners 0, 1, 2 and 0, 2, 3 with
// affine varyings) are shaded row by row as one span: the same pixels, each
// once, with the varyings of the triangles drawn on their own; the halves
// of other quads keep their own varyings. Instanced upright boxes (set up
// as stamps' are) store the bits their triangles store.
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/metal/metal_execution.h"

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

// Boxes drawn as instances of one indexed quad (the quad set-up's boxes)
// against the same draw as triangles (the quad fast path off): the bits of
// every pixel of a float target, over boxes smaller than a pixel, on pixel
// centres and corners, off the target's edges, scissored, larger than the
// target, mirrored, and both index orders.
TEST_F(QuadPairsTest, InstancedBoxesStoreTheBitsOfTheirTriangles) {
  const int W = 96, H = 64;
  struct Case {
    const char* name;
    float w, h;     // box size in pixels (negative w: mirrored)
    float grid;     // > 0: corners on multiples of 1 / grid, plus `offset`
    float offset;
    float spread;   // boxes' corners from -spread to the target's size + spread
    MTLScissorRect scissor;
    bool strip;     // indices 0, 1, 2, 2, 1, 3 over corners tl, tr, bl, br
  };
  const MTLScissorRect all{0, 0, size_t(W), size_t(H)};
  const Case cases[] = {
      {"smaller than a pixel", 0.3f, 0.2f, 0, 0, 2, all, false},
      {"tiny, about a pixel centre", 0.02f, 0.05f, 1, 0.49f, 2, all, true},
      {"on pixel centres", 3, 2, 1, 0.5f, 2, all, false},
      {"on pixel corners", 5, 4, 1, 0, 2, all, true},
      {"off the target's edges", 30, 20, 0, 0, 40, all, false},
      {"scissored", 9, 7, 0, 0, 10, {13, 7, 50, 40}, false},
      {"scissored, strip order", 9.5f, 3.25f, 0, 0, 10, {61, 3, 2, 60}, true},
      {"larger than the target", 300, 250, 0, 0, 260, all, false},
      {"mirrored", -6, 5, 0, 0, 6, all, false},
  };
  auto pipe = makePipeline("t_color_fs", MTLPixelFormatR32Float, -1);
  std::mt19937 rng(29);
  std::uniform_real_distribution<float> unit(0, 1);
  for (const Case& c : cases) {
    // Corners tl, tr, br, bl (or tl, tr, bl, br); the red varying changes
    // fast along both sides, so any shift of a plane shows.
    const float cu[2][4] = {{0, 1, 1, 0}, {0, 1, 0, 1}}, cv[2][4] = {{0, 0, 1, 1}, {0, 0, 1, 1}};
    TestVertex corners[4];
    for (int k = 0; k < 4; ++k) {
      const float u = cu[c.strip][k], v = cv[c.strip][k];
      const float red = 0.3f + 37.25f * u - 11.5f * v;
      corners[k] = TestVertex{(u * c.w) / W * 2 - 1, 1 - (v * c.h) / H * 2, u, v, red, 0.5f, 0, 1};
    }
    std::vector<float> offsets;
    for (int i = 0; i < 120; ++i) {
      for (int axis = 0; axis < 2; ++axis) {
        const float size = axis ? H : W;
        float p = -c.spread + unit(rng) * (size + 2 * c.spread);
        if (c.grid > 0) p = std::round(p * c.grid) / c.grid + c.offset;
        offsets.push_back(axis ? -p / H * 2 : p / W * 2);
      }
    }
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3}, strip[6] = {0, 1, 2, 2, 1, 3};
    auto vb = device->newBufferWithBytes(corners, sizeof corners, MTLResourceStorageModeShared);
    auto ob = device->newBufferWithBytes(offsets.data(), offsets.size() * sizeof(float),
                                         MTLResourceStorageModeShared);
    auto ib = device->newBufferWithBytes(c.strip ? strip : quad, sizeof quad, MTLResourceStorageModeShared);
    const int32_t useOffsets = 1;
    auto draw = [&](bool quads) {
      MTLSetQuadFastPath(quads);
      auto t = makeTexture(MTLPixelFormatR32Float, W, H);
      MTLRenderPassDescriptor d;
      d.colorAttachments[0].texture = t;
      d.colorAttachments[0].loadAction = MTLLoadActionClear;
      d.colorAttachments[0].storeAction = MTLStoreActionStore;
      d.colorAttachments[0].clearColor = {-1, 0, 0, 0};
      renderPass(d, [&](MTLRenderCommandEncoder& e) {
        e.setRenderPipelineState(pipe);
        e.setScissorRect(c.scissor);
        e.setVertexBuffer(vb, 0, 0);
        e.setVertexBuffer(ob, 0, 2);
        e.setVertexBytes(&useOffsets, sizeof useOffsets, 3);
        e.drawIndexedPrimitives(MTLPrimitiveTypeTriangle, 6, MTLIndexTypeUInt16, ib, 0, offsets.size() / 2);
      });
      return bytes(*t);
    };
    const std::vector<uint8_t> triangles = draw(false), boxes = draw(true);
    MTLSetQuadFastPath(true);
    size_t differ = 0, painted = 0;
    for (size_t i = 0; i < boxes.size(); i += 4) {
      differ += std::memcmp(&boxes[i], &triangles[i], 4) != 0;
      float v;
      std::memcpy(&v, &triangles[i], 4);
      painted += v != -1.0f;
    }
    EXPECT_EQ(differ, 0u) << c.name;
    EXPECT_GT(painted, 0u) << c.name;
  }
}

}  // namespace
