// Render passes: load/store actions, coverage rules, blending, destination
// reads, multisampling, depth and stencil.
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <random>
#include <vector>

#include "platform/metal/metal_execution.h"
#include "platform/metal/metal_span_ops.h"
#include "tests/metal/metal_fixture.h"

namespace {

// Gives a pass with one colour attachment that stores its result, because the tests read the
// target after the pass has ended. The clear colour counts only with MTLLoadActionClear; with
// MTLLoadActionLoad the texture's earlier bytes are the starting point. Tests that resolve or need
// a stencil or depth attachment change the returned descriptor before use.
MTLRenderPassDescriptor passOn(std::shared_ptr<MTLTexture> t, MTLLoadAction load,
                               MTLClearColor clear = {0, 0, 0, 0}) {
  MTLRenderPassDescriptor d;
  d.colorAttachments[0].texture = std::move(t);
  d.colorAttachments[0].loadAction = load;
  d.colorAttachments[0].storeAction = MTLStoreActionStore;
  d.colorAttachments[0].clearColor = clear;
  return d;
}

class RenderTest : public MetalTest {};

TEST_F(RenderTest, ClearWritesFormatBytes) {
  auto bgra = makeTexture(MTLPixelFormatBGRA8Unorm, 4, 4);
  // The callback records no draw, so the bytes can come only from the load action. BGRA puts blue
  // first in memory: 0.75 * 255 = 191.25 gives 191, 0.5 * 255 = 127.5 rounds up to 128, 0.25 * 255
  // = 63.75 gives 64.
  renderPass(passOn(bgra, MTLLoadActionClear, {0.25, 0.5, 0.75, 1}), [](auto&) {});
  auto b = bytes(*bgra);
  for (size_t i = 0; i < b.size(); i += 4) {
    ASSERT_EQ(b[i], 191);
    ASSERT_EQ(b[i + 1], 128);
    ASSERT_EQ(b[i + 2], 64);
    ASSERT_EQ(b[i + 3], 255);
  }
  auto srgb = makeTexture(MTLPixelFormatBGRA8Unorm_sRGB, 4, 4);
  // The sRGB curve takes linear 0.5 to about 0.7354, and 0.7354 * 255 rounds to 188. Alpha skips
  // the curve, so the same 0.5 is stored as 128.
  renderPass(passOn(srgb, MTLLoadActionClear, {0.5, 0.5, 0.5, 0.5}), [](auto&) {});
  auto s = bytes(*srgb);
  EXPECT_EQ(s[0], 188);
  EXPECT_EQ(s[1], 188);
  EXPECT_EQ(s[2], 188);
  EXPECT_EQ(s[3], 128);  // alpha is linear
}

TEST_F(RenderTest, SrgbTargetEncodesDrawnLinearColour) {
  auto srgb = makeTexture(MTLPixelFormatBGRA8Unorm_sRGB, 8, 8);
  auto pipe = makePipeline("t_color_fs", MTLPixelFormatBGRA8Unorm_sRGB, -1);
  // The clear leaves 0 everywhere, so a 188 in the first and in the last pixel has to come from
  // the drawn colour passing through the same encoding that a clear uses.
  renderPass(passOn(srgb, MTLLoadActionClear), [&](MTLRenderCommandEncoder& e) {
    e.setRenderPipelineState(pipe);
    drawVertices(e, quad(0, 0, 8, 8, 8, 8, float4{0.5f, 0.5f, 0.5f, 1}));
  });
  auto s = bytes(*srgb);
  EXPECT_EQ(s[0], 188);
  // Byte 4 * 63 + 2 is the red of pixel 63, the bottom-right one of the 8 x 8 target.
  EXPECT_EQ(s[4 * 63 + 2], 188);
}

// Blending must decode the stored byte, blend, then encode again. Blue shows the difference: 188
// decodes to about 0.503, half of that encodes to about 137, while halving the stored byte itself
// would give 94.
TEST_F(RenderTest, SrgbTargetBlendsInLinear) {
  auto srgb = makeTexture(MTLPixelFormatBGRA8Unorm_sRGB, 4, 4);
  uint8_t px[4] = {188, 188, 188, 255};
  // Fills the target one pixel per call: i % 4 is the column and i / 4 the row, and a row of the
  // region is 4 bytes long.
  for (int i = 0; i < 16; ++i) srgb->replaceRegion(MTLRegionMake2D(i % 4, i / 4, 1, 1), 0, px, 4);
  auto pipe = makePipeline("t_color_fs", MTLPixelFormatBGRA8Unorm_sRGB, 2);
  renderPass(passOn(srgb, MTLLoadActionLoad), [&](MTLRenderCommandEncoder& e) {
    e.setRenderPipelineState(pipe);
    drawVertices(e, quad(0, 0, 4, 4, 4, 4, float4{0.5f, 0, 0, 0.5f}));
  });
  auto b = bytes(*srgb);
  // The expected values go through the library's own conversion functions, so the test checks
  // where the conversions happen in the blend and not the curve itself.
  float dst = mtl_srgb8_to_linear(188);
  EXPECT_EQ(b[2], mtl_linear_to_srgb8(0.5f + dst * 0.5f));  // red
  EXPECT_EQ(b[0], mtl_linear_to_srgb8(dst * 0.5f));         // blue
  EXPECT_EQ(b[3], 255);
}

// Additive blending with a colour of 1/255 turns every byte into a hit counter. A pixel missed
// along the diagonal shared by the quad's two triangles would read 0, and one drawn by both would
// read 2.
TEST_F(RenderTest, AdjacentTrianglesHitEveryPixelOnce) {
  auto t = makeTexture(MTLPixelFormatBGRA8Unorm, 256, 256);
  auto pipe = makePipeline("t_color_fs", MTLPixelFormatBGRA8Unorm, 0);
  float one = 1.0f / 255.0f;
  renderPass(passOn(t, MTLLoadActionClear), [&](MTLRenderCommandEncoder& e) {
    e.setRenderPipelineState(pipe);
    drawVertices(e, quad(0, 0, 256, 256, 256, 256, float4{one, one, one, one}));
  });
  auto b = bytes(*t);
  for (size_t i = 0; i < b.size(); ++i) ASSERT_EQ(b[i], 1) << "byte " << i;
}

// A mesh of jittered grid cells (vertices off the pixel grid, some on pixel
// centres, and on exact pixel edges) must cover every pixel exactly once.
TEST_F(RenderTest, JitteredMeshCoversEachPixelExactlyOnce) {
  // 97 and 61 do not divide by 9, so before any jitter the cells are about 10.8 by 6.8 pixels and
  // most grid lines fall off the pixel grid.
  const int W = 97, H = 61, N = 9;
  auto t = makeTexture(MTLPixelFormatR8Unorm, W, H);
  auto pipe = makePipeline("t_color_fs", MTLPixelFormatR8Unorm, 0);
  // A fixed seed gives the same jitter on every run, so a failing pixel can be found again.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> jitter(-1.6f, 1.6f);
  float gx[N + 1][N + 1], gy[N + 1][N + 1];
  for (int j = 0; j <= N; ++j) {
    for (int i = 0; i <= N; ++i) {
      float x = W * static_cast<float>(i) / N, y = H * static_cast<float>(j) / N;
      // Border vertices stay where they are, which keeps the mesh's outline on the target's edge.
      // If they moved, pixels at the rim could be left uncovered for a reason that has nothing to
      // do with the fill rule.
      bool inner = i > 0 && i < N && j > 0 && j < N;
      if (inner) {
        // Neighbours in a row or column differ in kind: 0 sits on a pixel centre, 1 has x on a
        // pixel edge and a free y, 2 is free in both. Two neighbours close in by at most 3.2
        // pixels, too little to fold a cell over, so the triangles still tile the target without
        // overlap.
        int kind = (i + j) % 3;
        x = kind == 0 ? std::floor(x) + 0.5f : (kind == 1 ? std::round(x) : x + jitter(rng));
        y = kind == 0 ? std::floor(y) + 0.5f : y + jitter(rng);
      }
      gx[j][i] = x;
      gy[j][i] = y;
    }
  }
  std::vector<TestVertex> v;
  float one = 1.0f / 255.0f;
  auto vert = [&](int i, int j) {
    // Turns pixel coordinates into NDC: x = 0..W becomes -1..1, and y is flipped because NDC y
    // points up while rows count down. Red carries the 1/255 step; the target has no other
    // channel.
    return TestVertex{gx[j][i] / W * 2 - 1, 1 - gy[j][i] / H * 2, 0, 0, one, 0, 0, 0};
  };
  for (int j = 0; j < N; ++j) {
    for (int i = 0; i < N; ++i) {
      // Alternate the diagonal and the winding.
      if ((i + j) % 2) {
        v.insert(v.end(), {vert(i, j), vert(i + 1, j), vert(i + 1, j + 1)});
        // This triangle winds counter-clockwise on the target while its partner above winds
        // clockwise. No cull mode is set, so both must be drawn, and the shared edge must still go
        // to one of them whichever way it is walked.
        v.insert(v.end(), {vert(i, j), vert(i, j + 1), vert(i + 1, j + 1)});
      } else {
        v.insert(v.end(), {vert(i + 1, j), vert(i, j + 1), vert(i, j)});
        v.insert(v.end(), {vert(i + 1, j), vert(i + 1, j + 1), vert(i, j + 1)});
      }
    }
  }
  renderPass(passOn(t, MTLLoadActionClear), [&](MTLRenderCommandEncoder& e) {
    e.setRenderPipelineState(pipe);
    drawVertices(e, v);
  });
  auto b = bytes(*t);
  // With additive blending the byte is the number of triangles that hit the pixel, so 0 means a
  // crack and 2 an overlap.
  for (int i = 0; i < W * H; ++i) ASSERT_EQ(b[i], 1) << "pixel " << i % W << "," << i / W;
}

TEST_F(RenderTest, ScissorLimitsChangedPixels) {
  auto t = makeTexture(MTLPixelFormatR8Unorm, 64, 64);
  auto pipe = makePipeline("t_color_fs", MTLPixelFormatR8Unorm, -1);
  renderPass(passOn(t, MTLLoadActionClear), [&](MTLRenderCommandEncoder& e) {
    e.setRenderPipelineState(pipe);
    // The rectangle is half open: columns and rows 10 to 29 pass, 30 does not. The quad covers the
    // whole target, so the 20 * 20 = 400 changed pixels are the scissor's doing alone.
    e.setScissorRect(MTLScissorRect{10, 10, 20, 20});
    drawVertices(e, quad(0, 0, 64, 64, 64, 64, float4{1, 1, 1, 1}));
  });
  auto b = bytes(*t);
  int changed = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      bool in = x >= 10 && x < 30 && y >= 10 && y < 30;
      changed += b[y * 64 + x] != 0;
      ASSERT_EQ(b[y * 64 + x], in ? 255 : 0) << x << "," << y;
    }
  }
  EXPECT_EQ(changed, 400);
}

// A scissor only drops pixels: each pixel inside it holds, byte for byte,
// what the same draws store there without a scissor (a span's values are
// not worked out from the scissor's edge, nor from a triangle's pair being
// left out beside it), and each outside keeps the clear colour. Random
// triangles, a rectangle and turned parallelograms (set up as quads, and
// as triangles) with colours that change fast along the rows.
TEST_F(RenderTest, AScissorKeepsTheValuesOfEveryPixelItLetsThrough) {
  constexpr int W = 300, H = 40;
  // nx and ny map pixel positions to NDC, so the shapes below can be written in target pixels,
  // including positions outside the target.
  auto nx = [](float x) { return x / W * 2 - 1; };
  auto ny = [](float y) { return 1 - y / H * 2; };
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> px(-40, W + 40), py(-10, H + 10), unit(0, 1);
  // Draws four random channels per vertex, so the colour changes in every direction across a
  // triangle and a value worked out from a wrong starting point shows up in the bytes.
  auto vertex = [&](float x, float y) { return TestVertex{nx(x), ny(y), 0, 0, unit(rng), unit(rng), unit(rng), unit(rng)}; };
  std::vector<TestVertex> v;
  for (int i = 0; i < 24; ++i) v.insert(v.end(), {vertex(px(rng), py(rng)), vertex(px(rng), py(rng)), vertex(px(rng), py(rng))});
  {  // a rectangle shaded along x, as two triangles that share their planes
    const float x0 = -19.5f, x1 = 280.5f, y0 = 3.5f, y1 = 33.5f;
    // The two left corners share one colour and the two right corners another, so the shading
    // varies along x and stays constant down each column. The rectangle starts left of the target
    // at -19.5, so its spans are cut by the target's edge as well as by the scissor.
    const TestVertex tl{nx(x0), ny(y0), 0, 0, 0.25f, 0.75f, 0.125f, 0.875f}, bl{nx(x0), ny(y1), 0, 0, 0.25f, 0.75f, 0.125f, 0.875f};
    const TestVertex tr{nx(x1), ny(y0), 0, 0, 0.75f, 0.25f, 0.625f, 0.375f}, br{nx(x1), ny(y1), 0, 0, 0.75f, 0.25f, 0.625f, 0.375f};
    v.insert(v.end(), {tl, tr, br, tl, br, bl});
  }
  for (float turn : {0.2f, -0.7f}) {  // corners a, b, c, d, each with its own colour
    const float ax = -30, ay = 2, bx = ax + 330 * std::cos(turn), by = ay + 330 * std::sin(turn);
    // (dx, dy) is at right angles to the long edge a-b and 24 pixels long, which makes a turned
    // band 330 pixels by 24.
    const float dx = 8 * -std::sin(turn) * 3, dy = 8 * std::cos(turn) * 3;
    const TestVertex a = vertex(ax, ay), b = vertex(bx, by), c = vertex(bx + dx, by + dy), d = vertex(ax + dx, ay + dy);
    v.insert(v.end(), {a, b, c, a, c, d});
  }
  // The cases differ in where they cut: inside on all four sides, just the first column removed, a
  // strip three columns wide, full rows with only the top and bottom cut, and a rectangle that
  // ends on the target's right edge (255 + 45 = 300).
  const MTLScissorRect scissors[] = {{37, 5, 101, 30}, {1, 0, 299, 40}, {150, 0, 3, 40}, {0, 13, 300, 9}, {255, 1, 45, 38}};
  for (int blend : {-1, 2})
  for (bool quads : {true, false}) {
    // The switch sits outside the encoder and applies to the draws that follow, so it is set
    // before either the uncut or the cut image is made. Both images of a comparison therefore take
    // the same route through the renderer.
    MTLSetQuadFastPath(quads);
    auto pipe = makePipeline("t_color_fs", MTLPixelFormatRGBA16Unorm, blend);
    auto draw = [&](const MTLScissorRect* scissor) {
      auto t = makeTexture(MTLPixelFormatRGBA16Unorm, W, H);
      renderPass(passOn(t, MTLLoadActionClear, {0.1, 0.2, 0.3, 0.4}), [&](MTLRenderCommandEncoder& e) {
        e.setRenderPipelineState(pipe);
        if (scissor) e.setScissorRect(*scissor);
        drawVertices(e, v);
      });
      return bytes(*t);
    };
    // Two references for the comparison: the same draws without a scissor, for pixels inside, and
    // a pass with no draws, for pixels outside. The second is rendered rather than computed, so
    // the rounding of the clear colour to 16 bits matches by construction.
    const std::vector<uint8_t> whole = draw(nullptr), clear = [&] {
      auto t = makeTexture(MTLPixelFormatRGBA16Unorm, W, H);
      renderPass(passOn(t, MTLLoadActionClear, {0.1, 0.2, 0.3, 0.4}), [](auto&) {});
      return bytes(*t);
    }();
    for (const MTLScissorRect& s : scissors) {
      const std::vector<uint8_t> cut = draw(&s);
      int kept = 0, changed = 0, wrong = 0;
      std::string first;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const bool in = x >= int(s.x) && x < int(s.x + s.width) && y >= int(s.y) && y < int(s.y + s.height);
          // RGBA16Unorm takes 8 bytes a pixel, so each comparison covers all four channels at full
          // precision.
          const size_t at = (size_t(y) * W + x) * 8;
          kept += in;
          changed += in && std::memcmp(&whole[at], &clear[at], 8) != 0;
          // wrong++ runs for every mismatch, but its old value is 0 only once, so the position of
          // the first bad pixel is kept and the rest are just counted.
          if (std::memcmp(&cut[at], in ? &whole[at] : &clear[at], 8) != 0 && !wrong++)
            first = std::to_string(x) + "," + std::to_string(y);
        }
      EXPECT_EQ(wrong, 0) << "blend " << blend << (quads ? "" : ", triangles") << ", scissor x " << s.x << " w "
                          << s.width << ": first at " << first;
      // Without this check the test could pass on nothing: if the draws left the scissor's area at
      // the clear colour, the cut, whole and clear images would all agree.
      EXPECT_GT(changed, kept / 2) << "scissor x " << s.x;  // the draws cover most of it
    }
  }
  // The loop ends with the fast path off, and the setting would outlast this test, so it is turned
  // on again here.
  MTLSetQuadFastPath(true);
}

TEST_F(RenderTest, NdcYUpMapsToFirstMemoryRows) {
  auto t = makeTexture(MTLPixelFormatR8Unorm, 16, 16);
  auto pipe = makePipeline("t_color_fs", MTLPixelFormatR8Unorm, -1);
  renderPass(passOn(t, MTLLoadActionClear), [&](MTLRenderCommandEncoder& e) {
    e.setRenderPipelineState(pipe);
    // NDC y from 0 to 1 is the upper half of the target.
    TestVertex a{-1, 1, 0, 0, 1, 1, 1, 1}, b{1, 1, 0, 0, 1, 1, 1, 1}, c{-1, 0, 0, 0, 1, 1, 1, 1},
        d{1, 0, 0, 0, 1, 1, 1, 1};
    drawVertices(e, {a, b, c, c, b, d});
  });
  auto px = bytes(*t);
  // The quad spans NDC y 1 to 0, which is rows 0 to 7 of 16. The checks take the first pixel, the
  // last pixel of row 7, and the first pixel of row 8, which must still hold the clear.
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[7 * 16 + 15], 255);
  EXPECT_EQ(px[8 * 16], 0);
}

// Pins down what the blend numbers used across these tests mean. For 2, blue is 0 + 1 * (1 - 0.5)
// = 0.5. For 1, red is 1 * 0.25 and blue 1 * 0.75, while alpha is the plain sum 0.25 + 0.5. For 0
// the channels add, and -1 replaces the target.
TEST_F(RenderTest, BlendPresets) {
  struct Case {
    int blend;
    float4 src, dst, want;
  } cases[] = {
      {2, {0.5f, 0, 0, 0.5f}, {0, 0, 1, 1}, {0.5f, 0, 0.5f, 1}},         // premultiplied
      {1, {1, 0, 0, 0.25f}, {0, 0, 1, 0.5f}, {0.25f, 0, 0.75f, 0.75f}},  // alpha (+ alpha sum)
      {0, {0.25f, 0.5f, 0, 0.25f}, {0.25f, 0, 1, 0.5f}, {0.5f, 0.5f, 1, 0.75f}},  // add
      {-1, {0.25f, 0.5f, 0, 0.25f}, {1, 1, 1, 1}, {0.25f, 0.5f, 0, 0.25f}},       // none
  };
  for (const Case& c : cases) {
    // Half floats hold all the inputs and results of the table exactly, so a wrong factor cannot
    // hide behind byte rounding.
    auto t = makeTexture(MTLPixelFormatRGBA16Float, 4, 4);
    auto pipe = makePipeline("t_color_fs", MTLPixelFormatRGBA16Float, c.blend);
    MTLClearColor clear{c.dst[0], c.dst[1], c.dst[2], c.dst[3]};
    renderPass(passOn(t, MTLLoadActionClear, clear), [&](MTLRenderCommandEncoder& e) {
      e.setRenderPipelineState(pipe);
      drawVertices(e, quad(0, 0, 4, 4, 4, 4, c.src));
    });
    float4 got = t->read(1, 2);
    for (int k = 0; k < 4; ++k)
      EXPECT_FLOAT_EQ(got[k], c.want[k]) << "blend " << c.blend << " channel " << k;
  }
  // The same premultiplied case on bytes.
  auto t = makeTexture(MTLPixelFormatBGRA8Unorm, 2, 2);
  auto pipe = makePipeline("t_color_fs", MTLPixelFormatBGRA8Unorm, 2);
  renderPass(passOn(t, MTLLoadActionClear, {0, 0, 1, 1}), [&](MTLRenderCommandEncoder& e) {
    e.setRenderPipelineState(pipe);
    drawVertices(e, quad(0, 0, 2, 2, 2, 2, float4{0.5f, 0, 0, 0.5f}));
  });
  auto b = bytes(*t);
  EXPECT_EQ(b[0], 128);  // B
  EXPECT_EQ(b[1], 0);
  EXPECT_EQ(b[2], 128);  // R
  EXPECT_EQ(b[3], 255);
}

TEST_F(RenderTest, DestinationReadingFragmentHalvesLoadedTarget) {
  auto t = makeTexture(MTLPixelFormatBGRA8Unorm, 8, 8);
  std::vector<uint8_t> init(8 * 8 * 4);
  // The bytes of a pixel are 100, 101, 102 and 200. The odd 101 is there to show the rounding:
  // half of it is 50.5, which must be stored as 51.
  for (size_t i = 0; i < init.size(); ++i)
    init[i] = static_cast<uint8_t>(i % 4 == 3 ? 200 : 100 + i % 4);
  t->replaceRegion(MTLRegionMake2D(0, 0, 8, 8), 0, init.data(), 32);
  auto pipe = makePipeline("t_halve_fs", MTLPixelFormatBGRA8Unorm, -1);
  renderPass(passOn(t, MTLLoadActionLoad), [&](MTLRenderCommandEncoder& e) {
    e.setRenderPipelineState(pipe);
    // The quad is 4 rows high on an 8-row target, so the top half is halved and the lower half
    // must come through the load and store untouched. The quad's own colour is zero, so a halved
    // value has to come from the destination.
    drawVertices(e, quad(0, 0, 8, 4, 8, 8, float4{0, 0, 0, 0}));
  });
  auto b = bytes(*t);
  for (size_t i = 0; i < b.size(); ++i) {
    bool top = i < 8 * 4 * 4;
    int want = top ? (init[i] + 1) / 2 : init[i];  // x.5 rounds up
    ASSERT_EQ(b[i], want) << i;
  }
}

TEST_F(RenderTest, WriteMaskKeepsMaskedChannels) {
  auto t = makeTexture(MTLPixelFormatRGBA16Float, 2, 2);
  // With a mask of red and alpha, a white draw over 0.25 must change those two channels and leave
  // green and blue at the cleared 0.25.
  auto pipe = makePipeline("t_color_fs", MTLPixelFormatRGBA16Float, -1, 1,
                           MTLColorWriteMaskRed | MTLColorWriteMaskAlpha);
  renderPass(passOn(t, MTLLoadActionClear, {0.25, 0.25, 0.25, 0.25}),
             [&](MTLRenderCommandEncoder& e) {
               e.setRenderPipelineState(pipe);
               drawVertices(e, quad(0, 0, 2, 2, 2, 2, float4{1, 1, 1, 1}));
             });
  float4 c = t->read(0, 0);
  EXPECT_EQ(c[0], 1.0f);
  EXPECT_EQ(c[1], 0.25f);
  EXPECT_EQ(c[2], 0.25f);
  EXPECT_EQ(c[3], 1.0f);
}

TEST_F(RenderTest, MultisampleResolveInteriorExactEdgeIntermediate) {
  // The four-sample texture is memoryless, so its contents do not outlive the pass. The result has
  // to leave through the resolve set up below, which replaces the plain store that passOn chose.
  auto ms = makeTexture(MTLPixelFormatBGRA8Unorm, 16, 16, 4, MTLStorageModeMemoryless);
  auto resolved = makeTexture(MTLPixelFormatBGRA8Unorm, 16, 16);
  auto pipe = makePipeline("t_color_fs", MTLPixelFormatBGRA8Unorm, 2, 4);
  MTLRenderPassDescriptor d = passOn(ms, MTLLoadActionClear);
  d.colorAttachments[0].storeAction = MTLStoreActionMultisampleResolve;
  d.colorAttachments[0].resolveTexture = resolved;
  renderPass(d, [&](MTLRenderCommandEncoder& e) {
    e.setRenderPipelineState(pipe);
    // Lower-left half: the diagonal from the top-left to the bottom-right corner.
    TestVertex a{-1, 1, 0, 0, 1, 1, 1, 1}, b{-1, -1, 0, 0, 1, 1, 1, 1}, c{1, -1, 0, 0, 1, 1, 1, 1};
    drawVertices(e, {a, b, c});
  });
  auto px = bytes(*resolved);
  // Reads the alpha byte of a pixel; with a white triangle over a transparent clear it tells what
  // share of the samples were covered.
  auto at = [&](int x, int y) { return px[(y * 16 + x) * 4 + 3]; };
  EXPECT_EQ(at(2, 12), 255);  // inside
  EXPECT_EQ(at(12, 2), 0);    // outside
  for (int i = 0; i < 16; ++i) {
    int edge = at(i, i);
    EXPECT_GT(edge, 0) << i;
    EXPECT_LT(edge, 255) << i;
  }
  // Two samples of four lie below the diagonal in a diagonal pixel.
  EXPECT_EQ(at(5, 5), 128);
}

TEST_F(RenderTest, CullModesFollowWinding) {
  // Clockwise on the target: top-left, top-right, bottom-left.
  TestVertex a{-1, 1, 0, 0, 1, 1, 1, 1}, b{1, 1, 0, 0, 1, 1, 1, 1}, c{-1, -1, 0, 0, 1, 1, 1, 1};
  struct Case {
    MTLCullMode cull;
    MTLWinding front;
    bool drawn;
  } cases[] = {
      {MTLCullModeNone, MTLWindingClockwise, true},
      {MTLCullModeBack, MTLWindingClockwise, true},
      {MTLCullModeFront, MTLWindingClockwise, false},
      {MTLCullModeBack, MTLWindingCounterClockwise, false},
  };
  auto pipe = makePipeline("t_color_fs", MTLPixelFormatR8Unorm, -1);
  // The triangle is the same throughout; which side counts as front is the encoder's choice. With
  // a clockwise front, culling back keeps it and culling front drops it, and with a
  // counter-clockwise front it becomes a back face, so culling back drops it.
  for (const Case& k : cases) {
    auto t = makeTexture(MTLPixelFormatR8Unorm, 8, 8);
    renderPass(passOn(t, MTLLoadActionClear), [&](MTLRenderCommandEncoder& e) {
      e.setRenderPipelineState(pipe);
      e.setCullMode(k.cull);
      e.setFrontFacingWinding(k.front);
      drawVertices(e, {a, b, c});
    });
    EXPECT_EQ(t->read(1, 1)[0] > 0, k.drawn) << k.cull << " " << k.front;
  }
}

// Non-zero winding fill through the stencil: a fan with a hole drawn with
// increment/decrement by face, then a cover pass where stencil != 0. The
// stencil may be larger than the colour target (one scratch stencil serves
// every tile); its plane then keeps its own row length.
TEST_F(RenderTest, StencilWindingThenCover) {
  MTLDepthStencilDescriptor wd;
  MTLStencilDescriptor inc, dec;
  // The wrapping operations make the result independent of the order of faces. A back face that
  // comes first takes 0 to 255, and the front face after it brings 255 back to 0; a clamped
  // decrement would stay at 0 and end at 1.
  inc.depthStencilPassOperation = MTLStencilOperationIncrementWrap;
  dec.depthStencilPassOperation = MTLStencilOperationDecrementWrap;
  wd.frontFaceStencil = inc;
  wd.backFaceStencil = dec;
  auto winding = device->newDepthStencilStateWithDescriptor(wd);
  MTLDepthStencilDescriptor cd;
  MTLStencilDescriptor cover;
  // No stencil reference value is set on the encoder, so the compare uses the default of 0 and
  // passes where the winding count is not zero.
  cover.stencilCompareFunction = MTLCompareFunctionNotEqual;
  // Zeroing on all three outcomes makes the cover pass clean up behind itself: whatever the
  // compare decides, the pixels under the cover quad end with stencil 0, ready for another shape.
  cover.stencilFailureOperation = MTLStencilOperationZero;
  cover.depthFailureOperation = MTLStencilOperationZero;
  cover.depthStencilPassOperation = MTLStencilOperationZero;
  cd.frontFaceStencil = cover;
  cd.backFaceStencil = cover;
  auto coverState = device->newDepthStencilStateWithDescriptor(cd);
  // The winding pass must touch the stencil alone, hence the empty colour mask. Both pipelines
  // name the stencil format because they run in a pass that has a stencil attachment.
  auto noColor = makePipeline("t_color_fs", MTLPixelFormatRGBA16Unorm, -1, 1, MTLColorWriteMaskNone,
                              MTLPixelFormatStencil8);
  auto fill = makePipeline("t_color_fs", MTLPixelFormatRGBA16Unorm, 2, 1, MTLColorWriteMaskAll,
                           MTLPixelFormatStencil8);
  auto outer = quad(4, 4, 24, 24, 32, 32, float4{1, 1, 1, 1});
  auto inner = quad(12, 12, 8, 8, 32, 32, float4{1, 1, 1, 1});
  // The inner square with opposite winding cancels the outer one.
  std::swap(inner[1], inner[2]);
  std::swap(inner[4], inner[5]);
  outer.insert(outer.end(), inner.begin(), inner.end());
  for (size_t side : {32, 64}) {
    SCOPED_TRACE(side);
    auto color = makeTexture(MTLPixelFormatRGBA16Unorm, 32, 32);
    MTLTextureDescriptor sd = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(
        MTLPixelFormatStencil8, side, side, false);
    sd.usage = MTLTextureUsageRenderTarget;
    sd.storageMode = MTLStorageModeMemoryless;
    auto stencil = device->newTextureWithDescriptor(sd);
    ASSERT_TRUE(stencil);
    MTLRenderPassDescriptor d = passOn(color, MTLLoadActionClear);
    d.stencilAttachment.texture = stencil;
    d.stencilAttachment.loadAction = MTLLoadActionClear;
    renderPass(d, [&](MTLRenderCommandEncoder& e) {
      e.setRenderPipelineState(noColor);
      e.setDepthStencilState(winding);
      drawVertices(e, outer);
    });
    // The plane is indexed with the stencil's own side, not the colour target's 32, so at 64 a
    // renderer that used the colour target's row length would put the counts in the wrong place.
    const uint8_t* plane = stencil->stencilPlane();
    EXPECT_EQ(plane[6 * side + 6], 1);    // in the ring
    EXPECT_EQ(plane[15 * side + 15], 0);  // in the hole
    // Column 28 is the first one past the outer square (4 + 24), so this also checks that the
    // right edge is exclusive.
    EXPECT_EQ(plane[27 * side + 28], 0);  // outside
    // The descriptor clears the stencil again, so the winding draw is repeated here from zero. Had
    // the counts been loaded instead, the ring would reach 2.
    renderPass(d, [&](MTLRenderCommandEncoder& e) {
      e.setRenderPipelineState(noColor);
      e.setDepthStencilState(winding);
      drawVertices(e, outer);
      e.setRenderPipelineState(fill);
      e.setDepthStencilState(coverState);
      drawVertices(e, quad(0, 0, 32, 32, 32, 32, float4{1, 1, 1, 1}));
    });
    EXPECT_EQ(color->read(2, 2)[3], 0.0f);    // outside
    EXPECT_EQ(color->read(6, 6)[3], 1.0f);    // in the ring
    EXPECT_EQ(color->read(15, 15)[3], 0.0f);  // in the hole
    EXPECT_EQ(plane[6 * side + 6], 0);        // the cover pass zeroed it
  }
}

TEST_F(RenderTest, DepthTestLessKeepsNearest) {
  MTLRegisterVertexFunction("t_depth_vs", 6, [](const MTLVertexIn& in, MTLVertexOut& out) {
    const TestVertex& v = in.args->buffer<TestVertex>(0)[in.vertexID];
    out.position = float4{v.x, v.y, v.u, 1};  // u carries the depth
    // The six varyings follow the order t_color_fs is fed elsewhere here: two texture coordinates,
    // unused and set to 0, then the colour.
    const float vary[6] = {0, 0, v.r, v.g, v.b, v.a};
    std::memcpy(out.varyings, vary, sizeof vary);
  });
  auto color = makeTexture(MTLPixelFormatR8Unorm, 8, 8);
  MTLTextureDescriptor dd = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(
      MTLPixelFormatDepth32Float_Stencil8, 8, 8, false);
  dd.storageMode = MTLStorageModePrivate;
  dd.usage = MTLTextureUsageRenderTarget;
  auto depth = device->newTextureWithDescriptor(dd);
  MTLRenderPipelineDescriptor pd;
  pd.vertexFunction = library->newFunctionWithName("t_depth_vs");
  pd.fragmentFunction = library->newFunctionWithName("t_color_fs");
  pd.colorAttachments[0].pixelFormat = MTLPixelFormatR8Unorm;
  // The pipeline has to name the depth format of the attachment it will draw with. makePipeline is
  // bypassed because this test needs its own vertex function.
  pd.depthAttachmentPixelFormat = MTLPixelFormatDepth32Float_Stencil8;
  auto pipe = device->newRenderPipelineStateWithDescriptor(pd, nullptr);
  ASSERT_TRUE(pipe);
  MTLDepthStencilDescriptor ds;
  ds.depthCompareFunction = MTLCompareFunctionLess;
  ds.depthWriteEnabled = true;
  auto state = device->newDepthStencilStateWithDescriptor(ds);
  MTLRenderPassDescriptor d = passOn(color, MTLLoadActionClear);
  // No load action or clear value is set for depth, so the first quad's pass through the Less test
  // rests on the descriptor's defaults.
  d.depthAttachment.texture = depth;
  renderPass(d, [&](MTLRenderCommandEncoder& e) {
    e.setRenderPipelineState(pipe);
    e.setDepthStencilState(state);
    auto nearQuad = quad(0, 0, 8, 8, 8, 8, float4{0.2f, 0, 0, 1});
    auto farQuad = quad(0, 0, 8, 8, 8, 8, float4{0.8f, 0, 0, 1});
    for (auto& v : nearQuad) v.u = 0.25f;
    for (auto& v : farQuad) v.u = 0.75f;
    // The near quad goes first and the far one after it in the same draw, so plain painting order
    // would leave 0.8 * 255 = 204. The test must reject the later fragments, leaving 0.2 * 255 =
    // 51 in colour and 0.25 in depth.
    nearQuad.insert(nearQuad.end(), farQuad.begin(), farQuad.end());
    drawVertices(e, nearQuad);
  });
  EXPECT_EQ(bytes(*color)[9], 51);
  EXPECT_FLOAT_EQ(depth->depthPlane()[9], 0.25f);
}

TEST_F(RenderTest, FunctionConstantsSelectSpecialisation) {
  // Both constants are varied so that neither can be ignored unnoticed: the result is level, or
  // 255 - level when invert is set, for example 255 - 51 = 204.
  struct Case {
    bool invert;
    int level;
    int want;
  } cases[] = {{false, 51, 51}, {true, 51, 204}, {true, 0, 255}, {false, 0, 0}};
  for (const Case& c : cases) {
    MTLFunctionConstantValues values;
    values.setConstantValue(&c.invert, MTLDataTypeBool, "invert");
    values.setConstantValue(&c.level, MTLDataTypeInt, "level");
    MTLError err;
    MTLRenderPipelineDescriptor pd;
    pd.vertexFunction = library->newFunctionWithName("t_vs");
    // The constants are bound when the function is made, so every case needs its own function and
    // its own pipeline; nothing is passed at draw time.
    pd.fragmentFunction = library->newFunctionWithName("t_const_fs", values, &err);
    ASSERT_TRUE(pd.fragmentFunction) << err.description;
    pd.colorAttachments[0].pixelFormat = MTLPixelFormatR8Unorm;
    auto pipe = device->newRenderPipelineStateWithDescriptor(pd, &err);
    auto t = makeTexture(MTLPixelFormatR8Unorm, 2, 2);
    renderPass(passOn(t, MTLLoadActionClear), [&](MTLRenderCommandEncoder& e) {
      e.setRenderPipelineState(pipe);
      drawVertices(e, quad(0, 0, 2, 2, 2, 2, float4{0, 0, 0, 0}));
    });
    EXPECT_EQ(bytes(*t)[3], c.want);
  }
}

// A busy pass (overlapping instanced quads with blending, many bands) gives
// the same bytes whatever the number of workers.
TEST_F(RenderTest, ResultsIndependentOfWorkerCount) {
  std::vector<float> offsets;
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> pos(-1.2f, 1.2f);
  // Offsets of up to 1.2 either way in NDC move the quad by as much as 120 pixels across and 90
  // down, so instances overlap heavily and some run past the target's edges.
  for (int i = 0; i < 500; ++i) offsets.insert(offsets.end(), {pos(rng), pos(rng)});
  auto offsetBuf = device->newBufferWithBytes(offsets.data(), offsets.size() * 4, 0);
  // Everything but the offsets buffer is built anew per run, so the worker count is the one thing
  // that differs between the byte arrays compared below.
  auto run = [&](unsigned workers) {
    MTLSetWorkerCount(workers);
    auto t = makeTexture(MTLPixelFormatR16Float, 200, 150);
    auto pipe = makePipeline("t_color_fs", MTLPixelFormatR16Float, 2);
    renderPass(passOn(t, MTLLoadActionClear), [&](MTLRenderCommandEncoder& e) {
      e.setRenderPipelineState(pipe);
      int32_t on = 1;
      e.setVertexBuffer(offsetBuf, 0, 2);
      e.setVertexBytes(&on, 4, 3);
      drawVertices(e, quad(90, 65, 21.3f, 17.7f, 200, 150, float4{0.3f, 0, 0, 0.3f}), 500);
    });
    return bytes(*t);
  };
  // The single-worker image is the reference. Exact equality is asked for, since a pixel has to
  // blend its instances with the same rounding however the work is split.
  auto one = run(1);
  EXPECT_EQ(one, run(8));
  EXPECT_EQ(one, run(3));
}

TEST_F(RenderTest, TexturedQuadSamplesTexelCentres) {
  auto src = makeTexture(MTLPixelFormatBGRA8Unorm, 8, 8);
  std::vector<uint8_t> px(8 * 8 * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 7);
  src->replaceRegion(MTLRegionMake2D(0, 0, 8, 8), 0, px.data(), 32);
  // The quad maps the 8 x 8 texture one to one, so each pixel centre lands on a texel centre.
  // There a linear filter gives the neighbours zero weight, and both filters must copy the source
  // byte for byte.
  for (auto filter : {MTLSamplerMinMagFilterNearest, MTLSamplerMinMagFilterLinear}) {
    MTLSamplerDescriptor sd;
    sd.minFilter = sd.magFilter = filter;
    auto sampler = device->newSamplerStateWithDescriptor(sd);
    auto dst = makeTexture(MTLPixelFormatBGRA8Unorm, 8, 8);
    auto pipe = makePipeline("t_tex_fs", MTLPixelFormatBGRA8Unorm, -1);
    renderPass(passOn(dst, MTLLoadActionClear), [&](MTLRenderCommandEncoder& e) {
      e.setRenderPipelineState(pipe);
      e.setFragmentTexture(src, 0);
      e.setFragmentSamplerState(sampler, 0);
      drawVertices(e, quad(0, 0, 8, 8, 8, 8, float4{0, 0, 0, 0}));
    });
    EXPECT_EQ(bytes(*dst), px) << "filter " << filter;
  }
}

// A draw alone in its pass may take the set-up of the last such draw when
// nothing it was made from has changed. Each row changes one input in place
// (same buffers, same pipeline) between two such passes: the second must
// draw what it draws after an unrelated pass.
TEST_F(RenderTest, ARepeatedLoneDrawFollowsEachChangedInput) {
  // Everything a case may alter between two passes. inlineBytes chooses between the shared vertex
  // buffer and bytes copied into the encoder.
  struct Inputs {
    std::vector<TestVertex> corners;
    std::vector<uint16_t> indices = {0, 1, 2, 2, 1, 3};
    MTLScissorRect scissor{0, 0, 16, 16};
    MTLViewport viewport{0, 0, 16, 16, 0, 1};
    bool inlineBytes = false;
  };
  auto pipe = makePipeline("t_color_fs", MTLPixelFormatBGRA8Unorm, -1);
  const auto q = quad(2, 3, 9, 7, 16, 16, float4{1, 0.5f, 0.25f, 1});
  Inputs base;
  // quad yields two triangles as six vertices, with positions 3 and 4 repeating corners 2 and 1.
  // The four distinct corners plus the indices 0, 1, 2, 2, 1, 3 rebuild the same pair.
  base.corners = {q[0], q[1], q[2], q[5]};  // tl, tr, bl, br
  auto vb = device->newBufferWithBytes(base.corners.data(), 4 * sizeof(TestVertex), 0);
  auto ib = device->newBufferWithBytes(base.indices.data(), 12, 0);
  auto draw = [&](const Inputs& in) {
    auto t = makeTexture(MTLPixelFormatBGRA8Unorm, 16, 16);
    // The new contents are written into the same two buffers, so the renderer cannot notice a
    // change by comparing buffer objects; it has to look at what they hold.
    std::memcpy(vb->contents(), in.corners.data(), 4 * sizeof(TestVertex));
    std::memcpy(ib->contents(), in.indices.data(), 12);
    renderPass(passOn(t, MTLLoadActionClear), [&](MTLRenderCommandEncoder& e) {
      e.setRenderPipelineState(pipe);
      e.setScissorRect(in.scissor);
      e.setViewport(in.viewport);
      if (in.inlineBytes) {
        e.setVertexBytes(in.corners.data(), 4 * sizeof(TestVertex), 0);
      } else {
        e.setVertexBuffer(vb, 0, 0);
      }
      e.drawIndexedPrimitives(MTLPrimitiveTypeTriangle, 6, MTLIndexTypeUInt16, ib, 0);
    });
    return bytes(*t);
  };
  // A different lone draw, which takes the place of any set-up kept from an earlier pass. What is
  // drawn next must then be set up from its real inputs.
  auto unrelated = [&] {
    auto t = makeTexture(MTLPixelFormatBGRA8Unorm, 16, 16);
    renderPass(passOn(t, MTLLoadActionClear), [&](MTLRenderCommandEncoder& e) {
      e.setRenderPipelineState(pipe);
      drawVertices(e, quad(0, 0, 5, 5, 16, 16, float4{0, 1, 0, 1}));
    });
  };
  struct Case {
    const char* name;
    std::function<void(Inputs&)> change;
  };
  const Case cases[] = {
      {"nothing", [](Inputs&) {}},
      {"a corner in the vertex buffer", [](Inputs& in) { in.corners[3].x = 0.75f; }},
      {"a corner in inline bytes",
       [](Inputs& in) {
         in.inlineBytes = true;
         in.corners[0].y = 0.25f;
       }},
      {"a colour in the vertex buffer", [](Inputs& in) { in.corners[1].g = 0; }},
      {"the indices", [](Inputs& in) { in.indices = {0, 1, 2, 1, 3, 3}; }},
      {"the scissor", [](Inputs& in) { in.scissor = MTLScissorRect{4, 4, 6, 6}; }},
      {"the viewport", [](Inputs& in) { in.viewport = MTLViewport{3, 1, 12, 12, 0, 1}; }},
  };
  for (const Case& c : cases) {
    Inputs changed = base;
    c.change(changed);
    unrelated();
    // This is the expected image: the changed inputs drawn right after the unrelated pass, with no
    // kept set-up to lean on.
    const auto alone = draw(changed);
    Inputs before = base;
    // The base draw goes through the same kind of binding as the changed one, so in the inline
    // case too the corner's value is what differs and not the way it is passed.
    before.inlineBytes = changed.inlineBytes;
    unrelated();
    const auto first = draw(before);
    // The order matters: draw(before) has just run with nothing in between, so a set-up reused by
    // mistake would show the old image here.
    EXPECT_TRUE(draw(changed) == alone) << c.name;
    if (std::string(c.name) != "nothing") {
      // Shows that the change is visible in the pixels. If both inputs drew the same image,
      // reusing the old set-up would go unnoticed by the check above.
      EXPECT_TRUE(first != alone) << c.name;
    }
  }
}

// Each draw's fragments see the slots its own pass bound, and the slots it
// left unbound as empty, whatever an earlier pass on the thread bound there.
TEST_F(RenderTest, UnboundSlotsStayEmptyAfterAPassThatBoundThem) {
  MTLRegisterFragmentFunction(
      "t_bound_fs", 0,
      [](MTLFragmentSpan& s) {
        // The shader reports its bindings as a colour: red is the value in buffer 0, and green,
        // blue and alpha say whether buffer, texture and sampler slot 1 are filled.
        const float red = s.args->buffers[0] ? *s.args->buffer<float>(0) : 0.0f;
        const float4 c{red, s.args->buffers[1] ? 1.0f : 0.0f, s.args->texture(1) ? 1.0f : 0.0f,
                       s.args->sampler(1) ? 1.0f : 0.0f};
        for (int i = 0; i < s.count; ++i) s.color[i] = c;
      },
      false);
  auto pipe = makePipeline("t_bound_fs", MTLPixelFormatBGRA8Unorm, -1);
  auto texture = makeTexture(MTLPixelFormatBGRA8Unorm, 4, 4);
  auto sampler = device->newSamplerStateWithDescriptor(MTLSamplerDescriptor{});
  auto pixel = [&](float red, bool bindSlotOne) {
    auto t = makeTexture(MTLPixelFormatBGRA8Unorm, 4, 4);
    renderPass(passOn(t, MTLLoadActionClear), [&](MTLRenderCommandEncoder& e) {
      e.setRenderPipelineState(pipe);
      e.setFragmentBytes(&red, sizeof red, 0);
      if (bindSlotOne) {
        e.setFragmentBytes(&red, sizeof red, 1);
        e.setFragmentTexture(texture, 1);
        e.setFragmentSamplerState(sampler, 1);
      }
      drawVertices(e, quad(0, 0, 4, 4, 4, 4, float4{0, 0, 0, 1}));
    });
    const auto b = bytes(*t);
    return std::array<int, 4>{b[0], b[1], b[2], b[3]};  // B, G, R, A
  };
  EXPECT_EQ(pixel(0.2f, true), (std::array<int, 4>{255, 255, 51, 255}));
  // The middle call is the point of the test: it follows a pass that filled slot 1 and must see it
  // empty, so green, blue and alpha are 0 and red is 0.6 * 255 = 153. The last call checks that
  // the slots can be filled again afterwards.
  EXPECT_EQ(pixel(0.6f, false), (std::array<int, 4>{0, 0, 153, 0}));
  EXPECT_EQ(pixel(0.2f, true), (std::array<int, 4>{255, 255, 51, 255}));
}

// Draws borrow what their pass holds: its own bindings first, then the
// copies made when a binding changes after a draw. Each draw must still
// read its own buffers once every other owner has let them go.
TEST_F(RenderTest, QueuedDrawsKeepWhatTheirOwnersLetGo) {
  MTLRegisterFragmentFunction(
      "t_buffer_red_fs", 0,
      [](MTLFragmentSpan& s) {
        const float4 c{*s.args->buffer<float>(0), 0, 0, 1};
        for (int i = 0; i < s.count; ++i) s.color[i] = c;
      },
      false);
  auto target = makeTexture(MTLPixelFormatBGRA8Unorm, 4, 1);
  // Queued for the GPU thread (a synchronous commit would run it at once).
  MTLSetSynchronousExecution(false);
  // The gate closes before the commit, so the pass cannot start while the block below still holds
  // its command buffer and encoder.
  MTLSetGPUGateClosed(true);
  {
    auto cb = queue->commandBuffer();
    auto enc = cb->renderCommandEncoderWithDescriptor(passOn(target, MTLLoadActionClear));
    enc->setRenderPipelineState(makePipeline("t_buffer_red_fs", MTLPixelFormatBGRA8Unorm, -1));
    // A column each, its red in a buffer (and its corners in another) that
    // only the pass holds.
    for (int x = 0; x < 4; ++x) {
      const float red = 0.2f * static_cast<float>(x + 1);
      // The buffer is a temporary, so once this call returns the test holds no handle to it.
      // Binding the next column's buffer then replaces it in the encoder, while the earlier draw
      // still has to read it.
      enc->setFragmentBuffer(device->newBufferWithBytes(&red, sizeof red, MTLResourceStorageModeShared), 0, 0);
      drawVertices(*enc, quad(static_cast<float>(x), 0, 1, 1, 4, 1, float4{0, 0, 0, 1}));
    }
    enc->endEncoding();
    cb->commit();
  }
  // The gate must open before the wait, since the queued pass cannot finish behind a closed gate.
  // By now the block has ended and dropped the encoder and the command buffer.
  MTLSetGPUGateClosed(false);
  MTLWaitUntilIdle();
  const auto b = bytes(*target);
  // Red is the third byte of a BGRA pixel, hence 2, 6, 10 and 14. Column x holds 0.2 * (x + 1),
  // giving 51, 102, 153 and 204; a draw that read another's buffer would repeat or swap values.
  EXPECT_EQ((std::array<int, 4>{b[2], b[6], b[10], b[14]}), (std::array<int, 4>{51, 102, 153, 204}));
}

// Queued passes keep what they were given until they have run. Two passes
// of one command buffer share a pipeline (replaced before and after their
// draw), an index buffer, a vertex buffer and a sampler; the first draws a
// texture into a target the second samples. Every outside handle goes
// before the GPU runs them: the copy must still come out whole, and
// everything must be let go before the completion handlers run.
TEST_F(RenderTest, QueuedPassesKeepWhatTheyShareUntilTheyHaveRun) {
  const uint8_t texels[16] = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255};
  auto out = makeTexture(MTLPixelFormatBGRA8Unorm, 4, 1);
  auto src = makeTexture(MTLPixelFormatBGRA8Unorm, 4, 1);
  src->replaceRegion(MTLRegionMake2D(0, 0, 4, 1), 0, texels, 16);
  auto mid = makeTexture(MTLPixelFormatBGRA8Unorm, 4, 1);
  auto pipe = makePipeline("t_tex_fs", MTLPixelFormatBGRA8Unorm, -1);
  auto sampler = device->newSamplerStateWithDescriptor(MTLSamplerDescriptor{});
  const auto q = quad(0, 0, 4, 1, 4, 1, float4{0, 0, 0, 1});
  const TestVertex corners[4] = {q[0], q[1], q[2], q[5]};
  auto vertices = device->newBufferWithBytes(corners, sizeof corners, MTLResourceStorageModeShared);
  const uint16_t order[6] = {0, 1, 2, 2, 1, 3};
  auto indices = device->newBufferWithBytes(order, sizeof order, MTLResourceStorageModeShared);
  // Weak pointers watch the objects without keeping them alive, so they tell when the last real
  // owner has let go.
  const std::vector<std::weak_ptr<void>> shared = {src, mid, pipe, sampler, vertices, indices};

  // Declared outside the block because the completion handler writes to it by reference after the
  // block has ended.
  std::vector<bool> goneBeforeHandler;
  // Queued for the GPU thread, held back until every handle has gone.
  MTLSetSynchronousExecution(false);
  MTLSetGPUGateClosed(true);
  {
    auto cb = queue->commandBuffer();
    for (std::shared_ptr<MTLTexture>* from : {&src, &mid}) {
      // The first round draws src into mid, the second draws mid into out. The second pass thus
      // depends on the result of the first, and mid is held both as a target and as a texture.
      auto enc = cb->renderCommandEncoderWithDescriptor(passOn(from == &src ? mid : out, MTLLoadActionClear));
      // A pipeline replaced before any draw, and one after the draw.
      enc->setRenderPipelineState(makePipeline("t_color_fs", MTLPixelFormatBGRA8Unorm, -1));
      enc->setRenderPipelineState(pipe);
      enc->setVertexBuffer(vertices, 0, 0);
      enc->setFragmentTexture(*from, 0);
      enc->setFragmentSamplerState(sampler, 0);
      enc->drawIndexedPrimitives(MTLPrimitiveTypeTriangle, 6, MTLIndexTypeUInt16, indices, 0);
      // The draw above must go on using pipe although the encoder has moved to another pipeline.
      // With t_color_fs in its place the texture would not be copied.
      enc->setRenderPipelineState(makePipeline("t_color_fs", MTLPixelFormatBGRA8Unorm, -1));
      enc->endEncoding();
    }
    cb->addCompletedHandler([&](MTLCommandBuffer&) {
      // Looks at the owners from inside the handler: an expired pointer here means the passes had
      // already dropped the object when the handler was called.
      for (const auto& w : shared) goneBeforeHandler.push_back(w.expired());
    });
    cb->commit();
  }
  src.reset();
  mid.reset();
  pipe.reset();
  sampler.reset();
  vertices.reset();
  indices.reset();
  // With the test's own handles gone and the gate still closed, the queued passes are what keeps
  // these six objects alive.
  for (const auto& w : shared) EXPECT_FALSE(w.expired());
  MTLSetGPUGateClosed(false);
  MTLWaitUntilIdle();
  // Both quads match their texture pixel for pixel under the default sampler, so two copies in a
  // row must return the source bytes unchanged.
  EXPECT_EQ(bytes(*out), std::vector<uint8_t>(texels, texels + 16));
  EXPECT_EQ(goneBeforeHandler, std::vector<bool>(shared.size(), true));
}

// A pass's draws may share index buffers, in any order: each buffer a draw
// names stays until the pass has run, however often and wherever in the
// pass it comes. Draw k fills pixel k of a 4 x 1 target with its own grey;
// every outside handle goes before the GPU runs the pass.
TEST_F(RenderTest, DrawsSharingIndexBuffersKeepEachUntilThePassHasRun) {
  struct Case {
    const char* order;  // the index buffer of each draw: 'a' or 'b'
  };
  // The patterns cover one buffer repeated, two alternating, two in blocks, a return to the first
  // after the second, and a buffer that occurs in the first draw alone. In "aaaa" no draw names
  // the second buffer, so clearing the vector frees it.
  const Case cases[] = {{"aaaa"}, {"abab"}, {"aabb"}, {"abba"}, {"baaa"}};
  // Both lists describe the same two triangles, the second from the opposite corner. The picture
  // therefore does not depend on which buffer a draw uses, and what is tested is how long the
  // buffers live.
  const uint16_t orders[2][6] = {{0, 1, 2, 2, 1, 3}, {3, 1, 2, 2, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    auto out = makeTexture(MTLPixelFormatR8Unorm, 4, 1);
    auto pipe = makePipeline("t_color_fs", MTLPixelFormatR8Unorm, -1);
    std::vector<std::shared_ptr<MTLBuffer>> indices, vertices;
    for (const auto& order : orders)
      indices.push_back(device->newBufferWithBytes(order, sizeof order, MTLResourceStorageModeShared));
    std::vector<std::weak_ptr<void>> shared(indices.begin(), indices.end());
    MTLSetSynchronousExecution(false);
    MTLSetGPUGateClosed(true);
    {
      auto cb = queue->commandBuffer();
      auto enc = cb->renderCommandEncoderWithDescriptor(passOn(out, MTLLoadActionClear));
      enc->setRenderPipelineState(pipe);
      for (int k = 0; k < 4; ++k) {
        // Draw k stores 40 * (k + 1), so the expected bytes 40, 80, 120, 160 show which draw
        // filled which pixel.
        const float grey = float(40 * (k + 1)) / 255.0f;
        const auto q = quad(float(k), 0, 1, 1, 4, 1, float4{grey, grey, grey, 1});
        const TestVertex corners[4] = {q[0], q[1], q[2], q[5]};
        vertices.push_back(device->newBufferWithBytes(corners, sizeof corners, MTLResourceStorageModeShared));
        enc->setVertexBuffer(vertices.back(), 0, 0);
        enc->drawIndexedPrimitives(MTLPrimitiveTypeTriangle, 6, MTLIndexTypeUInt16,
                                   indices[size_t(c.order[k] - 'a')], 0);
      }
      enc->endEncoding();
      cb->commit();
    }
    // The test's handles go while the gate is closed, so a buffer the pass had failed to hold
    // would be gone before its draw runs.
    indices.clear();
    vertices.clear();
    pipe.reset();
    MTLSetGPUGateClosed(false);
    MTLWaitUntilIdle();
    EXPECT_EQ(bytes(*out), (std::vector<uint8_t>{40, 80, 120, 160}));
    // The opposite check to the pixels: the pass must not hold on to an index buffer once it has
    // run, however many draws named it.
    for (const auto& w : shared) EXPECT_TRUE(w.expired());
  }
}

// A quad whose far edge has clip w = 2 and near edge w = 1 (a receding
// floor), textured with an 8 x 8 checkerboard, nearest filter. Each pixel
// must show the texel the perspective-correct coordinate picks:
// clip = TL + u (TR - TL) + v (BL - TL), solved for the pixel centre.
// Affine interpolation misses by up to a whole cell here.
TEST_F(RenderTest, PerspectiveQuadSamplesPerspectiveCorrectTexels) {
  MTLRegisterVertexFunction("t_floor_vs", 2, [](const MTLVertexIn& in, MTLVertexOut& out) {
    // tl, tr, bl / bl, tr, br: NDC x, y, clip w, u, v.
    static const float kCorner[6][5] = {{-0.5f, 0.8f, 2, 0, 0}, {0.5f, 0.8f, 2, 1, 0},
                                        {-1, -1, 1, 0, 1},      {-1, -1, 1, 0, 1},
                                        {0.5f, 0.8f, 2, 1, 0},  {1, -1, 1, 1, 1}};
    const float* c = kCorner[in.vertexID % 6];
    // x and y are multiplied by w in advance, so the divide by w brings back the NDC corners in
    // the table. The top-left corner, for instance, goes out as (-1, 1.6, 0, 2) and lands at
    // (-0.5, 0.8).
    out.position = float4{c[0] * c[2], c[1] * c[2], 0, c[2]};
    out.varyings[0] = c[3];
    out.varyings[1] = c[4];
  });
  constexpr int kSide = 64, kCells = 8;
  auto src = makeTexture(MTLPixelFormatR8Unorm, kCells, kCells);
  std::vector<uint8_t> checker(kCells * kCells);
  // Neither 40 nor 255 equals the clear value 0, so a pixel the quad failed to cover cannot pass
  // for a dark cell.
  for (int i = 0; i < kCells * kCells; ++i) checker[i] = ((i % kCells + i / kCells) & 1) ? 255 : 40;
  src->replaceRegion(MTLRegionMake2D(0, 0, kCells, kCells), 0, checker.data(), kCells);
  MTLRenderPipelineDescriptor pd;
  pd.vertexFunction = library->newFunctionWithName("t_floor_vs");
  pd.fragmentFunction = library->newFunctionWithName("t_tex_fs");
  pd.colorAttachments[0].pixelFormat = MTLPixelFormatR8Unorm;
  auto pipe = device->newRenderPipelineStateWithDescriptor(pd, nullptr);
  auto sampler = device->newSamplerStateWithDescriptor(MTLSamplerDescriptor{});
  auto dst = makeTexture(MTLPixelFormatR8Unorm, kSide, kSide);
  renderPass(passOn(dst, MTLLoadActionClear), [&](MTLRenderCommandEncoder& e) {
    e.setRenderPipelineState(pipe);
    e.setFragmentTexture(src, 0);
    e.setFragmentSamplerState(sampler, 0);
    e.drawPrimitives(MTLPrimitiveTypeTriangle, 0, 6);
  });
  const std::vector<uint8_t> got = bytes(*dst);
  int checked = 0;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const double nx = (x + 0.5) / (kSide / 2) - 1, ny = 1 - (y + 0.5) / (kSide / 2);
      // Inverts the projection. Clip y is 1.6 - 2.6 v and w is 2 - v, so ny = y / w solves to v =
      // (1.6 - 2 ny) / (2.6 - ny), and clip x = 2u - 1 gives u. At ny = 0, v is about 0.615, cell
      // row 4, while affine interpolation gives 0.444, row 3.
      const double v = (1.6 - 2 * ny) / (2.6 - ny), w = 2 - v, u = (nx * w + 1) / 2;
      const double cu = u * kCells, cv = v * kCells;
      // Skip the outline and texel borders, where a rounding may pick either side.
      auto nearBorder = [](double c) { return std::fabs(c - std::round(c)) < 0.02; };
      if (u < 0.01 || u > 0.99 || v < 0.01 || v > 0.99 || nearBorder(cu) || nearBorder(cv))
        continue;
      const int want = checker[static_cast<int>(cv) * kCells + static_cast<int>(cu)];
      ASSERT_NEAR(got[y * kSide + x], want, 1) << "pixel " << x << ", " << y;
      ++checked;
    }
  }
  // Guards against skipping too much. The floor covers about 2765 of the 4096 pixels, and more
  // than 1024 of them must have been compared.
  EXPECT_GT(checked, kSide * kSide / 4);
}

TEST_F(RenderTest, TriangleStripAndIndexedInstancedDraws) {
  auto t = makeTexture(MTLPixelFormatR8Unorm, 8, 8);
  auto pipe = makePipeline("t_color_fs", MTLPixelFormatR8Unorm, 0);
  float one = 1.0f / 255.0f;
  auto q = quad(0, 0, 8, 8, 8, 8, float4{one, 0, 0, 0});
  // Corners in the order top-left, top-right, bottom-left, bottom-right serve both draws: as a
  // strip they form two triangles, and the indices split the same square.
  std::vector<TestVertex> corners = {q[0], q[1], q[2], q[5]};  // tl, tr, bl, br
  auto vb = device->newBufferWithBytes(corners.data(), corners.size() * sizeof(TestVertex), 0);
  uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
  auto ib = device->newBufferWithBytes(idx, sizeof idx, 0);
  renderPass(passOn(t, MTLLoadActionClear), [&](MTLRenderCommandEncoder& e) {
    e.setRenderPipelineState(pipe);
    e.setVertexBuffer(vb, 0, 0);
    e.drawPrimitives(MTLPrimitiveTypeTriangleStrip, 0, 4);
    // The strip adds 1 to every pixel and the three instances, all in the same place, add 3 more,
    // so the byte is 4. A lost instance or a strip triangle drawn twice changes the count.
    e.drawIndexedPrimitives(MTLPrimitiveTypeTriangle, 6, MTLIndexTypeUInt16, ib, 0, 3);
  });
  auto b = bytes(*t);
  for (uint8_t v : b) ASSERT_EQ(v, 4);
}

TEST_F(RenderTest, VertexDescriptorFeedsAttributes) {
  MTLRegisterVertexFunction("t_attr_vs", 6, [](const MTLVertexIn& in, MTLVertexOut& out) {
    out.position = float4{in.attributes[0][0], in.attributes[0][1], 0, 1};
    float4 c = in.attributes[1];
    const float vary[6] = {0, 0, c[0], c[1], c[2], c[3]};
    std::memcpy(out.varyings, vary, sizeof vary);
  });
  struct V {
    float x, y;
    uint8_t rgba[4];
  };
  // One oversized triangle: its long side runs through NDC (1, 1), so it covers the whole target
  // and no second triangle is needed.
  V v[3] = {{-1, 3, {255, 51, 0, 255}}, {3, -1, {255, 51, 0, 255}}, {-1, -1, {255, 51, 0, 255}}};
  MTLRenderPipelineDescriptor pd;
  pd.vertexFunction = library->newFunctionWithName("t_attr_vs");
  pd.fragmentFunction = library->newFunctionWithName("t_color_fs");
  pd.colorAttachments[0].pixelFormat = MTLPixelFormatRGBA8Unorm;
  MTLVertexDescriptor vd;
  // The three values are format, byte offset and buffer index. Position sits at 0 and colour at 8,
  // after two floats, and the stride of 12 matches sizeof(V); the index 1 has to agree with the
  // slot used in setVertexBuffer below.
  vd.attributes[0] = {MTLVertexFormatFloat2, 0, 1};
  vd.attributes[1] = {MTLVertexFormatUChar4Normalized, 8, 1};
  vd.layouts[1].stride = 12;
  pd.vertexDescriptor = vd;
  auto pipe = device->newRenderPipelineStateWithDescriptor(pd, nullptr);
  auto t = makeTexture(MTLPixelFormatRGBA8Unorm, 4, 4);
  auto vb = device->newBufferWithBytes(v, sizeof v, 0);
  renderPass(passOn(t, MTLLoadActionClear), [&](MTLRenderCommandEncoder& e) {
    e.setRenderPipelineState(pipe);
    e.setVertexBuffer(vb, 0, 1);
    e.drawPrimitives(MTLPrimitiveTypeTriangle, 0, 3);
  });
  auto b = bytes(*t);
  EXPECT_EQ(b[0], 255);
  EXPECT_EQ(b[1], 51);
  EXPECT_EQ(b[2], 0);
  // Byte 63 is the alpha of the last of the 16 pixels, which shows that the far corner is covered
  // too.
  EXPECT_EQ(b[63], 255);
}

TEST_F(RenderTest, GeometryFarOutsideIsClippedNotWrapped) {
  auto t = makeTexture(MTLPixelFormatR8Unorm, 16, 16);
  auto pipe = makePipeline("t_color_fs", MTLPixelFormatR8Unorm, 0);
  float one = 1.0f / 255.0f;
  renderPass(passOn(t, MTLLoadActionClear), [&](MTLRenderCommandEncoder& e) {
    e.setRenderPipelineState(pipe);
    // One huge triangle covering everything, and one behind the eye (w < 0).
    TestVertex a{-1, 1, 0, 0, one, 0, 0, 0}, b{1e7f, 1, 0, 0, one, 0, 0, 0},
        c{-1, -1e7f, 0, 0, one, 0, 0, 0};
    drawVertices(e, {a, b, c});
  });
  auto px = bytes(*t);
  for (uint8_t v : px) ASSERT_EQ(v, 1);
}

}  // namespace

namespace {

class RenderFastPathTest : public MetalTest {};

// Atomic because spans of one pass may be shaded on several worker threads at once.
std::atomic<int> g_directSpans{0};  // spans t_direct_over_fs wrote itself

// A shader that writes the target itself on aligned spans and falls back to
// the float path elsewhere gives the bytes of fixed-function blending.
TEST_F(RenderFastPathTest, DirectTargetWritesMatchFixedFunction) {
  MTLRegisterFragmentFunction(
      "t_direct_over_fs", 2,
      [](MTLFragmentSpan& s) {
        const MTLTexture* tex = s.args->texture(0);
        float2 uv{s.varyings[0], s.varyings[1]}, dx{s.ddx[0], s.ddx[1]}, dy{s.ddy[0], s.ddy[1]};
        if (s.target && s.targetFormat == MTLPixelFormatBGRA8Unorm) {
          // A non-null row means the span's pixels map straight onto consecutive texels, so the
          // bytes can be blended as they are. Otherwise control falls through to the float path
          // below.
          if (const uint8_t* row = tex->alignedTexelRow(*s.args->sampler(0), uv, dx, dy, s.count)) {
            mtl_premultiplied_over_bgra8(row, s.target, s.count);
            // Marks the span as finished, since the function returns without filling s.color.
            s.wroteTarget = true;
            g_directSpans.fetch_add(1);
            return;
          }
        }
        float4 src[kMTLMaxSpan];
        s.sample(0, 0, 0, src);
        // Puts the target's present colours into s.color, which the loop then reads as the
        // destination and overwrites with the blended result, so it has to come before the loop.
        s.loadDestination();
        for (int i = 0; i < s.count; ++i) {
          s.color[i] = src[i] + s.color[i] * (1.0f - mtl_splat_alpha(src[i]));
        }
      },
      false);
  std::mt19937 rng(5);
  auto layer = makeTexture(MTLPixelFormatBGRA8Unorm, 64, 64);
  std::vector<uint8_t> px(64 * 64 * 4), base(64 * 64 * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    uint8_t a = static_cast<uint8_t>(rng());
    px[i + 3] = a;
    // Colours are kept at or below alpha, as premultiplied texels must be. Then src + dst * (1 -
    // alpha) cannot exceed 1 for any destination byte, and no clamp enters the comparison.
    for (int c = 0; c < 3; ++c) px[i + c] = static_cast<uint8_t>(a ? rng() % (a + 1) : 0);
    for (int c = 0; c < 4; ++c) base[i + c] = static_cast<uint8_t>(rng());
  }
  layer->replaceRegion(MTLRegionMake2D(0, 0, 64, 64), 0, px.data(), 256);
  auto nearest = device->newSamplerStateWithDescriptor(MTLSamplerDescriptor{});
  MTLSamplerDescriptor linearDesc;
  linearDesc.minFilter = linearDesc.magFilter = MTLSamplerMinMagFilterLinear;
  auto linear = device->newSamplerStateWithDescriptor(linearDesc);
  // Starts each run from the same random background, loaded rather than cleared, so both shaders
  // blend over identical bytes.
  auto run = [&](const char* fs, int blend, float x,
                 const std::shared_ptr<MTLSamplerState>& sampler) {
    auto t = makeTexture(MTLPixelFormatBGRA8Unorm, 64, 64);
    t->replaceRegion(MTLRegionMake2D(0, 0, 64, 64), 0, base.data(), 256);
    auto pipe = makePipeline(fs, MTLPixelFormatBGRA8Unorm, blend);
    MTLRenderPassDescriptor d;
    d.colorAttachments[0].texture = t;
    d.colorAttachments[0].loadAction = MTLLoadActionLoad;
    renderPass(d, [&](MTLRenderCommandEncoder& e) {
      e.setRenderPipelineState(pipe);
      e.setFragmentTexture(layer, 0);
      e.setFragmentSamplerState(sampler, 0);
      drawVertices(e, quad(x, 0, 64, 64, 64, 64, float4{0, 0, 0, 0}));
    });
    return bytes(*t);
  };
  // Nearest sampling maps texel for pixel even when shifted by a fraction
  // of a pixel; filtered samples off texel centres take the float path.
  struct Case {
    float x;
    std::shared_ptr<MTLSamplerState> sampler;
    bool direct;  // the shader writes the target itself
  };
  // With a shift of 0.3, pixel centre n + 0.5 reads texture position n + 0.2, which is still texel
  // n for nearest. Linear mixes it with the texel before, so a straight copy of the row would be
  // wrong.
  for (const Case& c :
       {Case{0, nearest, true}, Case{0.3f, nearest, true}, Case{0.3f, linear, false}}) {
    std::vector<uint8_t> direct = run("t_direct_over_fs", -1, c.x, c.sampler);
    // exchange reads the counter and resets it in one step, so each case starts from zero. This
    // also proves which path ran; equal bytes alone would not tell.
    EXPECT_EQ(g_directSpans.exchange(0) > 0, c.direct) << c.x << " " << c.direct;
    // The direct shader blends by itself and runs with blending off, while the reference samples
    // the texture and leaves the same premultiplied formula to the fixed blend stage.
    EXPECT_EQ(direct, run("t_tex_fs", 2, c.x, c.sampler)) << c.x << " " << c.direct;
  }
}

// The stage's shape: premultiplied stamps into a 4x multisample R16F target,
// resolved; overlapping stamps accumulate per sample.
TEST_F(RenderFastPathTest, MultisampleHalfFloatAccumulates) {
  auto ms = makeTexture(MTLPixelFormatR16Float, 32, 32, 4, MTLStorageModeMemoryless);
  auto out = makeTexture(MTLPixelFormatR16Float, 32, 32);
  auto pipe = makePipeline("t_color_fs", MTLPixelFormatR16Float, 2, 4);
  MTLRenderPassDescriptor d;
  d.colorAttachments[0].texture = ms;
  d.colorAttachments[0].loadAction = MTLLoadActionClear;
  d.colorAttachments[0].storeAction = MTLStoreActionMultisampleResolve;
  d.colorAttachments[0].resolveTexture = out;
  renderPass(d, [&](MTLRenderCommandEncoder& e) {
    e.setRenderPipelineState(pipe);
    auto v = quad(4, 4, 16, 16, 32, 32, float4{0.5f, 0, 0, 0.5f});
    auto w = quad(12, 12, 16, 16, 32, 32, float4{0.5f, 0, 0, 0.5f});
    // Both stamps go into a single draw, so the overlap is blended within one draw and not between
    // two.
    v.insert(v.end(), w.begin(), w.end());
    drawVertices(e, v);
  });
  EXPECT_EQ(out->read(6, 6)[0], 0.5f);
  EXPECT_EQ(out->read(14, 14)[0], 0.75f);  // 0.5 + 0.5 * (1 - 0.5)
  EXPECT_EQ(out->read(2, 2)[0], 0.0f);
  // A pixel half covered by the second quad's edge at x = 12 is exact too:
  // its samples are either inside or outside.
  EXPECT_EQ(out->read(12, 14)[0], 0.75f);
}

using RenderDeathTest = MetalTest;

// The name matters to GoogleTest, which runs suites ending in DeathTest before the others.
TEST_F(RenderDeathTest, MisuseStopsTheProgram) {
  // In this style the child process starts the test program afresh instead of carrying on from a
  // bare fork, which matters in a program that has worker threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto t = makeTexture(MTLPixelFormatR8Unorm, 4, 4);
  auto pipe = makePipeline("t_color_fs", MTLPixelFormatR8Unorm, -1);
  auto wrongFormat = makePipeline("t_color_fs", MTLPixelFormatBGRA8Unorm, -1);
  MTLRenderPassDescriptor d;
  d.colorAttachments[0].texture = t;
  // Each block builds its own command buffer inside the child process, so the abort leaves this
  // process untouched. The last argument has to match the child's error output, which makes sure
  // it died for the expected reason.
  EXPECT_DEATH(
      {
        auto cb = queue->commandBuffer();
        auto e = cb->renderCommandEncoderWithDescriptor(d);
        e->setRenderPipelineState(pipe);
        e->drawPrimitives(MTLPrimitiveTypeLine, 0, 2);
      },
      "MTLPrimitiveTypeTriangle");
  // The pipeline is made for BGRA8Unorm while the attachment is R8Unorm, a mismatch that must be
  // caught by the time of the draw.
  EXPECT_DEATH(
      {
        auto cb = queue->commandBuffer();
        auto e = cb->renderCommandEncoderWithDescriptor(d);
        e->setRenderPipelineState(wrongFormat);
        e->drawPrimitives(MTLPrimitiveTypeTriangle, 0, 3);
      },
      "pixelFormat");
  EXPECT_DEATH(
      {
        auto cb = queue->commandBuffer();
        auto e = cb->renderCommandEncoderWithDescriptor(d);
        cb->commit();  // the encoder has not ended
      },
      "activeEncoder_ == nullptr");
}

}  // namespace

namespace {

// Coverage of random triangles (slivers, large ones, vertices on pixel
// centres and edges) against a brute-force test of every pixel centre with
// the documented rules: vertices snapped to 1/256 pixel, top-left rule.
class CoverageTest : public MetalTest {};

// Returns 1 if the sample of pixel (px, py) lies in the triangle and 0 if not. sx and sy place the
// sample within the pixel in 1/256 steps, so the default 128 is the centre. All decisions are made
// in 64-bit integers, leaving no rounding after the snap.
int bruteCoverage(const std::array<TestVertex, 3>& v, int W, int H, int px, int py, int sx = 128,
                  int sy = 128) {
  int64_t X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    double wx = (static_cast<double>(v[i].x) + 1.0) * W * 0.5;
    double wy = (1.0 - static_cast<double>(v[i].y)) * H * 0.5;
    X[i] = std::llround(wx * 256);
    Y[i] = std::llround(wy * 256);
  }
  // Twice the signed area in y-down coordinates, positive for a triangle that runs clockwise on
  // the target. It is taken after snapping, so a triangle that collapses to a line there covers
  // nothing.
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if (area == 0) return 0;
  if (area < 0) {
    // Swapping two corners gives every triangle the same direction, so the inside is where all
    // three edge values are positive and the edge rule below needs one form only.
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
  }
  int64_t Px = 256 * px + sx, Py = 256 * py + sy;
  for (int e = 0; e < 3; ++e) {
    int64_t ax = X[e], ay = Y[e], bx = X[(e + 1) % 3], by = Y[(e + 1) % 3];
    int64_t w = (bx - ax) * (Py - ay) - (by - ay) * (Px - ax);
    // Going clockwise with y down, a left edge runs upwards (ay > by) and a top edge runs level to
    // the right. A sample exactly on an edge counts just for these, so two triangles sharing an
    // edge do not both take it.
    bool topLeft = (ay - by) > 0 || ((ay - by) == 0 && bx > ax);
    if (w < 0 || (w == 0 && !topLeft)) return 0;
  }
  return 1;
}

TEST_F(CoverageTest, RandomTrianglesMatchBruteForce) {
  const int W = 61, H = 47;
  std::mt19937 rng(21);
  std::uniform_real_distribution<float> wide(-1.3f, 1.3f), near(-0.1f, 0.1f);
  std::vector<std::array<TestVertex, 3>> tris;
  float one = 1.0f / 255.0f;
  auto onCentre = [&](float ndc, int size) {  // snap to a pixel centre or edge
    // Rounds to the nearest half pixel: whole values are pixel edges, halves are centres. With
    // size 61, NDC 0.01 is 30.805 and becomes the edge 31, while NDC 0 is 30.5 and stays on a
    // centre.
    float p = std::round((ndc + 1) * size * 0.5f * 2) / 2;
    return p / size * 2 - 1;
  };
  for (int i = 0; i < 60; ++i) {
    std::array<TestVertex, 3> t;
    float cx = wide(rng), cy = wide(rng);
    for (auto& v : t) {
      // One triangle in three stays within 0.1 of its random centre, about 3 pixels each way; the
      // rest spread widely and often reach past the target.
      v = TestVertex{cx + (i % 3 == 0 ? near(rng) : wide(rng)),
                     cy + (i % 3 == 0 ? near(rng) : wide(rng)),
                     0,
                     0,
                     one,
                     0,
                     0,
                     0};
      if (i % 4 == 1) {
        v.x = onCentre(v.x, W);
        // Screen y is measured from the top, (1 - y) * H / 2, so y is negated going in and coming
        // out to round in the same direction as the rows.
        v.y = -onCentre(-v.y, H);
      }
    }
    // 1e-4 in NDC is about 0.003 pixel at this width, less than one 1/256 step, so the two corners
    // snap to the same column or to neighbouring ones.
    if (i % 7 == 2) t[2].x = t[1].x + 1e-4f;  // a sliver
    tris.push_back(t);
  }
  std::vector<TestVertex> all;
  for (auto& t : tris) all.insert(all.end(), t.begin(), t.end());
  // Single sampling at pixel centres, then 4x at the standard positions.
  const int positions[4][2] = {{96, 32}, {224, 96}, {32, 160}, {160, 224}};
  for (size_t samples : {1u, 4u}) {
    // Shared storage and the store action from passOn keep the separate samples after the pass, so
    // they can be compared one by one without a resolve.
    auto target = makeTexture(MTLPixelFormatR8Unorm, W, H, samples, MTLStorageModeShared);
    auto pipe = makePipeline("t_color_fs", MTLPixelFormatR8Unorm, 0, samples);
    renderPass(passOn(target, MTLLoadActionClear), [&](MTLRenderCommandEncoder& e) {
      e.setRenderPipelineState(pipe);
      drawVertices(e, all);
    });
    for (int py = 0; py < H; ++py) {
      for (int px = 0; px < W; ++px) {
        for (size_t k = 0; k < samples; ++k) {
          int sx = samples == 1 ? 128 : positions[k][0], sy = samples == 1 ? 128 : positions[k][1];
          int want = 0;
          // Blending adds 1/255 per covering triangle, so the stored value times 255 is the number
          // of triangles over that sample. With 60 triangles the count stays below 255 and cannot
          // saturate.
          for (auto& t : tris) want += bruteCoverage(t, W, H, px, py, sx, sy);
          float got = target->readSample(px, py, static_cast<uint32_t>(k))[0];
          ASSERT_EQ(std::lround(got * 255), want) << px << "," << py << " sample " << k;
        }
      }
    }
  }
}

}  // namespace
