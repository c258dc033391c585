// Render passes and draws of the live engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/im_log.h"
#include "platform/metal/metal.h"
#include "platform/metal/metal_execution.h"
#include "sk/sk_device_metal.h"
#include "sk/sk_image.h"
#include "sk/sk_render.h"
#include "sk/sk_shader_rows.h"
#include "sk/sk_state.h"
#include "sk/sk_value.h"
#include "tests/sk/sk_canvas_fixture.h"

namespace {

class RenderTest : public sk_test::CanvasFixture {
 protected:
  void SetUp() override { attach(512, 512); }
  sk_image_s* tile() { return sk_device_image_create(d, sk_format_rgba16, 256, 256, false); }
  std::vector<uint16_t> pixels(sk_image_s* image) {
    uint8_t* bits = sk_image_get_bits(image);
    std::vector<uint16_t> out(reinterpret_cast<uint16_t*>(bits),
                              reinterpret_cast<uint16_t*>(bits) + size_t{image->width} * image->height * 4);
    delete[] bits;
    return out;
  }
};

TEST_F(RenderTest, LoadOnAFreshTileClearsWithALogLine) {
  sk_image_s* t = tile();
  ImLogCapture log;
  d->begin_updates();
  sk_render_s* r = sk_render_create(d, t, sk_render_flag_load);
  EXPECT_TRUE(log.contains("Forcing render pass to clear since image has invalid contents"));
  EXPECT_EQ(r->flags, uint32_t{sk_render_flag_clear});
  sk_render_end(r);
  release(r);
  d->end_updates();
  EXPECT_FALSE(t->needs_clear);
  for (uint16_t v : pixels(t)) ASSERT_EQ(v, 0);
  release(t);
}

TEST_F(RenderTest, ACompositeWithoutLayerOrStageDrawsNothing) {
  sk_image_s* dest = tile();
  sk_image_s* fresh_layer = tile();  // needs clearing: counts as absent
  d->begin_updates();
  d->image_fill(dest, 0.25f, 0, 0, 0.25f);
  sk_render_s* r = sk_render_create(d, dest, sk_render_flag_load);
  sk_render_composite(r, dest, fresh_layer, nullptr, nullptr, 0, 1.0f, 0.0f);
  sk_render_end(r);
  release(r);
  d->end_updates();
  auto px = pixels(dest);
  EXPECT_EQ(px[0], 16384);
  EXPECT_EQ(px[3], 16384);
  release(dest);
  release(fresh_layer);
}

// A one-pixel checker of black and white drawn into the 512 x 512
// supersample texture reduces to mid grey in the tile.
TEST_F(RenderTest, ASupersampledPassReducesIntoTheTile) {
  std::vector<uint16_t> checker(512 * 512 * 4);
  for (size_t y = 0; y < 512; ++y)
    for (size_t x = 0; x < 512; ++x) {
      uint16_t v = (x + y) % 2 ? 65535 : 0;
      uint16_t* p = &checker[(y * 512 + x) * 4];
      p[0] = p[1] = p[2] = v;
      p[3] = 65535;
    }
  sk_image_s* source = sk_device_image_create(d, sk_format_rgba16, 512, 512, false);
  gpu_texture_get_native(source->tex)->replaceRegion(MTLRegionMake2D(0, 0, 512, 512), 0, checker.data(), 512 * 8);
  source->needs_clear = false;
  sk_image_s* t = tile();
  d->begin_updates();
  sk_render_s* r = sk_render_create(d, t, sk_render_flag_clear | sk_render_flag_supersample);
  sk_render_image(r, source, false, 0, 0, 256, 256, 1.0f);  // the pass's size is the tile's
  sk_render_end(r);
  release(r);
  d->end_updates();
  EXPECT_FALSE(t->needs_clear);
  auto px = pixels(t);
  for (size_t i : {size_t{0}, size_t{129 * 256 + 77}, size_t{255 * 256 + 255}}) {
    EXPECT_NEAR(px[i * 4], 32768, 1) << i;
    EXPECT_EQ(px[i * 4 + 3], 65535) << i;
  }
  release(source);
  release(t);
}

// Two stamps through the engine's own pass and through the GPU layer.
TEST_F(RenderTest, DabsAndTheGpuLayerDrawTheSamePixels) {
  std::vector<uint16_t> nib_bits(16 * 16);
  for (size_t i = 0; i < nib_bits.size(); ++i) nib_bits[i] = static_cast<uint16_t>((i * 2654435761u) >> 16);
  sk_image_s* nib = sk_image_create_r16(d, 16, 16, nib_bits.data());
  sk_buffer_s* stamps = sk_device_buffer_create(d, 32768);
  const float records[2][9] = {{100, 80, 30, 30, 1.0f, 0.5f, 0.0f, 0.8f, 0.3f},
                               {140, 120, 20, 20, 0.0f, 0.2f, 1.0f, 0.5f, 0.0f}};
  std::memcpy(sk_buffer_contents(stamps), records, sizeof records);
  sk_xform_t m = sk_xform_identity();
  sk_image_s* a = tile();
  sk_image_s* b = tile();
  d->begin_updates();
  sk_render_s* r = sk_render_create(d, a, sk_render_flag_clear);
  sk_render_dabs(r, stamps, 2, nib, m, 0, 0, 256, 256);
  sk_render_end(r);
  release(r);
  sk_gpu_test(d, b, stamps, 2, nib, m, 0, 0, 256, 256);  // clears b: it needs clearing
  b->needs_clear = false;                                  // the caller's part
  d->end_updates();
  auto pa = pixels(a), pb = pixels(b);
  if (const char* dir = std::getenv("SK_TEST_DUMP_DIR")) {  // raw rgba16 pixels, for looking at the stamps
    if (FILE* f = std::fopen((std::string(dir) + "/sk_dabs.rgba16").c_str(), "wb")) {
      std::fwrite(pa.data(), 2, pa.size(), f);
      std::fclose(f);
    }
  }
  EXPECT_EQ(pa, pb);
  size_t drawn = 0;
  for (size_t i = 3; i < pa.size(); i += 4) drawn += pa[i] != 0;
  EXPECT_GT(drawn, 1000u);
  release(nib);
  release(stamps);
  release(a);
  release(b);
}

// Squares of 8 target pixels, white and light grey, in either target format.
// The stamps' row kernels (eight pixels at a time) against the one-pixel
// path and against the pipeline's own blending of the stamps drawn as
// triangles: turned, scaled, half-outside and edge-reading stamps, nibs of
// several sizes, bit for bit.
TEST_F(RenderTest, TheStampRowKernelDrawsWhatThePixelPathDoes) {
  std::mt19937 rng(7);
  sk_buffer_s* stamps = sk_device_buffer_create(d, 32768);
  std::vector<float> records;
  std::uniform_real_distribution<float> pos(-40, 296), radius(0.3f, 90), unit(0, 1), angle(-4, 4);
  for (int i = 0; i < 300; ++i)
    for (float v : {pos(rng), pos(rng), radius(rng), radius(rng), unit(rng), unit(rng), unit(rng), unit(rng),
                    i % 3 ? 0.0f : angle(rng)})
      records.push_back(v);
  std::memcpy(sk_buffer_contents(stamps), records.data(), records.size() * sizeof(float));
  // The last nib is a disc: 0 around it, where the stamps' coverage is 0.
  for (uint32_t side : {1u, 2u, 5u, 64u, 65u}) {
    std::vector<uint16_t> nib_bits(side * side);
    for (uint16_t& v : nib_bits) v = static_cast<uint16_t>(rng());
    if (side == 65)
      for (uint32_t i = 0; i < nib_bits.size(); ++i)
        if (std::hypot(i % side - 32.0, i / side - 32.0) > 25) nib_bits[i] = 0;
    sk_image_s* nib = sk_image_create_r16(d, side, side, nib_bits.data());
    auto draw = [&](bool wide) {
      const bool avx2 = sk__rgba16_avx2;
      sk__rgba16_avx2 = wide && avx2;
      sk_image_s* t = tile();
      d->begin_updates();
      sk_render_s* r = sk_render_create(d, t, sk_render_flag_clear);
      sk_render_dabs(r, stamps, 300, nib, sk_xform_identity(), 0, 0, 256, 256);
      sk_render_end(r);
      release(r);
      d->end_updates();
      sk__rgba16_avx2 = avx2;
      auto out = pixels(t);
      release(t);
      return out;
    };
    const std::vector<uint16_t> drawn = draw(true);
    EXPECT_EQ(drawn, draw(false)) << side;
    // The same stamps as six vertices each, blended by the pipeline.
    sk_image_s* t = tile();
    d->begin_updates();
    sk_gpu_test(d, t, stamps, 300, nib, sk_xform_identity(), 0, 0, 256, 256);
    t->needs_clear = false;
    d->end_updates();
    EXPECT_EQ(drawn, pixels(t)) << side;
    release(t);
    // Drawn in two parts, the second from stamp 100 of the buffer.
    t = tile();
    d->begin_updates();
    sk_render_s* r = sk_render_create(d, t, sk_render_flag_clear);
    sk_render_dabs(r, stamps, 100, nib, sk_xform_identity(), 0, 0, 256, 256);
    sk_render_dabs(r, stamps, 300, nib, sk_xform_identity(), 0, 0, 256, 256, 100);
    sk_render_end(r);
    release(r);
    d->end_updates();
    EXPECT_EQ(drawn, pixels(t)) << side;
    release(t);
    release(nib);
  }
  release(stamps);
}

// A stamp draw leaves out the leading and trailing stamps whose boxes miss
// the tile (a record before and after it crosses the cell): the pixels are
// those of every stamp drawn as six vertices by the pipeline, bit for bit.
// At each end, stamps far off, then ones that reach a row or column of
// pixel centres by a fraction of a pixel (a turned square's corner, a
// thin box's side, at each edge of the tile), under the identity, a mirror
// and a quarter turn (placed through the transform's inverse) and on a tile
// away from the origin (the transform taking the stamps there), from stamp
// 0, from a reaching stamp and from a far one on; and a range none of whose
// stamps reaches the tile.
TEST_F(RenderTest, StampsMissingTheTileAtARangesEndsAreLeftOut) {
  std::mt19937 rng(53);
  std::uniform_real_distribution<float> pos(20, 236), radius(0.5f, 12), unit(0, 1), angle(-3.2f, 3.2f);
  const float quarter = 0.78539816f;
  struct Placed {
    float x, y, rx, ry, angle;  // in the tile
  };
  const Placed placed[] = {
      {-300, -200, 5, 5, 0},          {-40, 128, 8, 8, 0},  // far off
      {-10.5f, 60.5f, 8, 8, quarter},                       // a corner 0.81 into column 0
      {100.5f, -7.3f, 0.6f, 8, 0},                          // a side 0.7 into row 0
      {pos(rng), pos(rng), radius(rng), radius(rng), angle(rng)},
      {pos(rng), pos(rng), radius(rng), radius(rng), 0},
      {pos(rng), pos(rng), radius(rng), radius(rng), angle(rng)},
      {pos(rng), pos(rng), radius(rng), radius(rng), 0},
      {263.2f, 180.5f, 8, 0.6f, 0},                         // a side 0.8 into column 255
      {30.5f, 266.5f, 8, 8, quarter},                       // a corner 0.81 into row 255
      {270, 600, 6, 6, 0},            {600, 900, 9, 9, 0},  // far off
  };
  const uint32_t count = 12;
  struct Where {
    sk_xform_t m;
    float x, y;  // the tile's place on the canvas
  };
  const Where wheres[] = {{sk_xform_identity(), 0, 0},
                          {{-1, 0, 0, 1, 256, 0}, 0, 0},    // a mirror: (x, y) to (256 - x, y)
                          {{0, 1, -1, 0, 256, 0}, 0, 0},    // a quarter turn: (x, y) to (256 - y, x)
                          {{1, 0, 0, 1, 256, 512}, 256, 512}};  // moved with the tile: the same places in it
  std::vector<uint16_t> nib_bits(64 * 64);
  for (uint16_t& v : nib_bits) v = static_cast<uint16_t>(rng() | 0x8000);
  sk_image_s* nib = sk_image_create_r16(d, 64, 64, nib_bits.data());
  sk_buffer_s* stamps = sk_device_buffer_create(d, 32768);
  for (const Where& w : wheres) {
    const sk_xform_t& m = w.m;
    // Each stamp where the transform puts it at its place in the tile (the
    // turn swaps its boxes' sides).
    std::vector<float> records;
    for (const Placed& p : placed) {
      const bool turned = m.b != 0;
      const float x = turned ? p.y : m.a < 0 ? 256 - p.x : p.x, y = turned ? 256 - p.x : p.y;
      const float rx = turned ? p.ry : p.rx, ry = turned ? p.rx : p.ry;
      for (float v : {x, y, rx, ry, unit(rng), unit(rng), unit(rng), 0.3f + 0.7f * unit(rng), p.angle})
        records.push_back(v);
    }
    for (uint32_t first : {0u, 3u, 10u}) {
      // Every stamp as six vertices, blended by the pipeline.
      auto pipeline = [&] {
        sk_image_s* t = tile();
        d->begin_updates();
        sk_gpu_test(d, t, stamps, count, nib, m, w.x, w.y, 256, 256);
        t->needs_clear = false;
        d->end_updates();
        auto out = pixels(t);
        release(t);
        return out;
      };
      // The range [first, count) alone: zero the stamps before it for the pipeline.
      std::vector<float> kept = records;
      std::fill(kept.begin(), kept.begin() + first * 9, 0.0f);
      std::memcpy(sk_buffer_contents(stamps), kept.data(), kept.size() * sizeof(float));
      const std::vector<uint16_t> want = pipeline();
      std::memcpy(sk_buffer_contents(stamps), records.data(), records.size() * sizeof(float));
      sk_image_s* t = tile();
      d->begin_updates();
      sk_render_s* r = sk_render_create(d, t, sk_render_flag_clear);
      sk_render_dabs(r, stamps, count, nib, m, w.x, w.y, 256, 256, first);
      sk_render_end(r);
      release(r);
      d->end_updates();
      EXPECT_EQ(pixels(t), want) << first << " " << m.a << " " << m.b << " " << w.x;
      release(t);
    }
    // Only the far stamps: nothing reaches the tile, and nothing is drawn.
    sk_image_s* t = tile();
    d->begin_updates();
    sk_render_s* r = sk_render_create(d, t, sk_render_flag_clear);
    sk_render_dabs(r, stamps, 2, nib, m, w.x, w.y, 256, 256);
    sk_render_end(r);
    release(r);
    d->end_updates();
    EXPECT_EQ(pixels(t), std::vector<uint16_t>(256 * 256 * 4, 0));
    release(t);
  }
  release(nib);
  release(stamps);
}

// A stamp's two triangles shaded as one quad (each half with its own
// interpolation) against the same pass shaded triangle by triangle, bit for
// bit: under mirrors (the other winding), turns, a tile away from the
// origin and scissors; unscissored, against the pipeline's six vertices a
// stamp too.
TEST_F(RenderTest, StampQuadsDrawWhatTheirTrianglesDraw) {
  std::mt19937 rng(29);
  sk_buffer_s* stamps = sk_device_buffer_create(d, 32768);
  std::vector<float> records;
  std::uniform_real_distribution<float> pos(-30, 540), radius(0.4f, 60), unit(0, 1), angle(-4, 4);
  for (int i = 0; i < 400; ++i)
    for (float v : {pos(rng), pos(rng), radius(rng), radius(rng), unit(rng), unit(rng), unit(rng), unit(rng),
                    i % 4 ? 0.0f : angle(rng)})
      records.push_back(v);
  std::memcpy(sk_buffer_contents(stamps), records.data(), records.size() * sizeof(float));
  std::vector<uint16_t> nib_bits(32 * 32);
  for (uint16_t& v : nib_bits) v = static_cast<uint16_t>(rng());
  sk_image_s* nib = sk_image_create_r16(d, 32, 32, nib_bits.data());
  const float turn = 0.4f;
  struct Case {
    const char* what;
    sk_xform_t m;
    float x, y;               // the tile's corner
    uint32_t sx, sy, sw, sh;  // scissor
  } cases[] = {
      {"plain", sk_xform_identity(), 0, 0, 0, 0, 256, 256},
      {"mirrored across", {-1, 0, 0, 1, 512, 0}, 256, 0, 0, 0, 256, 256},
      {"mirrored down", {1, 0, 0, -1, 0, 512}, 0, 256, 0, 0, 256, 256},
      {"turned half way", {-1, 0, 0, -1, 512, 512}, 256, 256, 0, 0, 256, 256},
      {"turned", {std::cos(turn), std::sin(turn), -std::sin(turn), std::cos(turn), 60, -90}, 0, 0, 0, 0, 256, 256},
      {"scissored", sk_xform_identity(), 256, 0, 37, 5, 150, 201},
      {"mirrored and scissored", {-1, 0, 0, 1, 512, 0}, 0, 256, 0, 100, 255, 3},
  };
  for (const Case& c : cases) {
    auto draw = [&](bool quads) {
      MTLSetQuadFastPath(quads);
      sk_image_s* t = tile();
      d->begin_updates();
      sk_render_s* r = sk_render_create(d, t, sk_render_flag_clear);
      sk_render_set_scissor(r, c.sx, c.sy, c.sw, c.sh);
      sk_render_dabs(r, stamps, 400, nib, c.m, c.x, c.y, 256, 256);
      sk_render_end(r);
      release(r);
      d->end_updates();
      MTLWaitUntilIdle();
      MTLSetQuadFastPath(true);
      auto out = pixels(t);
      release(t);
      return out;
    };
    const std::vector<uint16_t> got = draw(true);
    EXPECT_EQ(got, draw(false)) << c.what;
    size_t drawn = 0;
    for (size_t i = 3; i < got.size(); i += 4) drawn += got[i] != 0;
    EXPECT_GT(drawn, size_t{c.sw} * c.sh / 2) << c.what;
    if (c.sw < 256 || c.sh < 256) continue;
    sk_image_s* t = tile();
    d->begin_updates();
    sk_gpu_test(d, t, stamps, 400, nib, c.m, c.x, c.y, 256, 256);
    t->needs_clear = false;
    d->end_updates();
    EXPECT_EQ(got, pixels(t)) << c.what;
    release(t);
  }
  release(nib);
  release(stamps);
}

// A side × side nib of random texels in rows of side + 3; the last row
// ends the buffer, as a texture's does, so a read past it is caught.
struct RandomNib {
  std::vector<uint16_t> texels;
  sk__nib_texels nib;
  RandomNib(int side, std::mt19937& rng) : texels(static_cast<size_t>(side) * (side + 3) - 3) {
    for (uint16_t& v : texels) v = static_cast<uint16_t>(rng());
    nib = {reinterpret_cast<const uint8_t*>(texels.data()), static_cast<size_t>(side + 3) * 2, side, side};
  }
  RandomNib(const RandomNib&) = delete;  // nib points into texels
  RandomNib& operator=(const RandomNib&) = delete;
  // The first quarter of every row clear: coverage 0 there.
  void clearStretch() {
    for (int y = 0; y < nib.h; ++y) std::fill_n(texels.begin() + y * (nib.w + 3), nib.w / 4, uint16_t{0});
  }
};

// The nib coverage of a row, several pixels at a time, against the nib read
// one pixel at a time: rows along which v stays put (upright stamps) and
// rows along which it moves, inside the nib, across and beyond its edges,
// at NaN and far-off positions, bit for bit.
TEST(NibCoverRow, MatchesTheOnePixelRead) {
  struct Case {
    float u0, du, v0, dv, f0, df;
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {0.1f, 0.013f, 0.4f, 0, 0.6f, 0},       {-0.2f, 0.021f, 0.5f, 0, 0.6f, 0},  // upright; from beyond the left
      {0.3f, 0.02f, -0.01f, 0, 1, 0},          {0.3f, 0.02f, 0.999f, 0, 1, 0},     // upright, on the top and bottom edges
      {0.3f, 0.02f, 1.7f, 0, 1, 0},            {0.3f, 0.02f, -0.0f, 0, 0.5f, 0},   // upright, rows beyond the nib
      {0.3f, 0.02f, 0.5f, -0.0f, 0.5f, -0.0f}, {0.3f, 0.02f, 0.5f, 0, 0.9f, -0.01f},
      {0.5f, 0.0f, nan, 0, 1, 0},              {nan, 0.01f, 0.5f, 0, 1, 0},        // NaN positions
      {3e6f, 1, 0.5f, 0, 1, 0},                {0.5f, 0.01f, 5e6f, 0, 1, 0},       // far off
      {0.1f, 0.011f, 0.2f, 0.007f, 0.8f, 0},   {0.9f, -0.013f, 0.1f, 0.012f, 0.8f, 0.001f},  // turned
      {0.05f, 0.00390625f, 0.3f, 0, 1, 0},     {0.1f, 0.0039f, 0.4f, 0, 0.7f, 0.001f},  // upright, a texel a pixel of 256
      {0.02f, 0.015625f, 0.45f, 0, 0.6f, 0},   {0.97f, -0.015625f, 0.45f, 0, 0.6f, 0.002f},  // four texels a pixel, both ways
      {0.1f, 0.0157f, 0.6f, 0, 1, 0},          {0.2f, 0.0078125f, 0.5f, 0, 1, 0},  // four and a bit; two texels a pixel
      {0.7566f, 0.015625f, 0.999f, 0, 1, 0},   {0.8f, 0.0078125f, 0.999f, 0, 1, 0},  // four, two on the last row to its end
      {-0.02f, 0.00390625f, 0.5f, 0, 0.6f, 0}, {1.03f, -0.00390625f, 0.5f, 0, 0.6f, 0},  // off both edges, both ways
      {-0.3f, 0.0052f, 0.5f, 0, 0.6f, 0},      {0.5f, 0.0f, 0.5f, 0, 0.6f, 0},      // from far off; one column throughout
  };
  std::mt19937 rng(11);
  for (int side : {1, 2, 5, 64, 256}) {
    const RandomNib random(side, rng);
    const sk__nib_texels& nib = random.nib;
    for (const Case& c : cases) {
      // (The last first: pixel numbers near the largest the flat rows step through.)
      for (int first : {0, 3, (1 << 22) - 301}) {
        for (int n : {1, 7, 8, 9, 61, 300}) {
          std::vector<float> row(static_cast<size_t>(n));
          sk__nib_cover_row(nib, c.u0, c.du, c.v0, c.dv, c.f0, c.df, first, n, row.data());
          for (int k = 0; k < n; ++k) {
            const float at = static_cast<float>(first + k);
            const float one = sk__nib_sample(nib, c.u0 + c.du * at, c.v0 + c.dv * at) * (c.f0 + c.df * at);
            if (std::isnan(one) && std::isnan(row[static_cast<size_t>(k)])) continue;
            uint32_t a, b;
            std::memcpy(&a, &one, 4);
            std::memcpy(&b, &row[static_cast<size_t>(k)], 4);
            EXPECT_EQ(a, b) << "side " << side << " u0 " << c.u0 << " v0 " << c.v0 << " dv " << c.dv << " pixel " << k
                            << " of " << n;
          }
        }
      }
    }
  }
}

// Several spans' coverage in one call, one after another, against each
// span's own row, bit for bit, AVX2 on and off: upright spans of different
// nib rows, widths and flows next to turned, NaN and far-off ones (which
// take other paths), spans ending in a short group, one of a pixel, and
// pixel numbers near the largest the upright rows step through. Nothing past
// the last span's coverage is written.
TEST(NibCoverRow, SpansStoreWhatEachOwnRowStores) {
  const float nan = std::nanf("");
  const sk__nib_span kinds[] = {
      {0.1f, 0.013f, 0.4f, 0, 0.6f, 0, 0, 9},           {0.02f, 0.015625f, 0.9f, 0, 0.3f, 0.002f, 3, 17},
      {-0.2f, 0.021f, -0.01f, 0, 1, 0, 0, 1},           {0.2f, 0.0078125f, 0.999f, 0, 1, 0, 5, 64},
      {0.9f, -0.013f, 0.1f, 0.012f, 0.8f, 0.001f, 0, 8},  {nan, 0.01f, 0.5f, 0, 1, 0, 0, 7},
      {3e6f, 1, 0.5f, 0, 1, 0, 2, 12},                   {0.05f, 0.00390625f, 0.3f, 0, 1, 0, (1 << 22) - 40, 33},
      {1.03f, -0.00390625f, 0.5f, 0, 0.6f, 0, 0, 31},    {0.5f, 0.01f, 5e6f, 0, 1, 0, 1, 16},
  };
  constexpr int kKinds = static_cast<int>(std::size(kinds));
  std::mt19937 rng(5);
  const bool avx2 = sk__rgba16_avx2;
  for (int side : {2, 32, 256}) {
    const RandomNib random(side, rng);
    const sk__nib_texels& nib = random.nib;
    for (bool vectors : {true, false}) {
      sk__rgba16_avx2 = avx2 && vectors;
      // Every kind after every other, and all of them in one call.
      for (int first = 0; first <= kKinds; ++first) {
        std::vector<sk__nib_span> spans;
        if (first == kKinds)
          spans.assign(std::begin(kinds), std::end(kinds));
        else
          spans = {kinds[first], kinds[(first + 3) % kKinds], kinds[(first + 7) % kKinds]};
        size_t total = 0;
        for (const sk__nib_span& s : spans) total += static_cast<size_t>(s.n);
        std::vector<float> got(total + 9, -7.0f), want(total + 9, -7.0f);
        sk__nib_cover_spans(nib, spans.data(), static_cast<int>(spans.size()), got.data());
        size_t at = 0;
        for (const sk__nib_span& s : spans) {
          sk__nib_cover_row(nib, s.u0, s.du, s.v0, s.dv, s.f0, s.df, s.first, s.n, want.data() + at);
          at += static_cast<size_t>(s.n);
        }
        EXPECT_EQ(0, std::memcmp(got.data(), want.data(), got.size() * sizeof(float)))
            << "side " << side << " from kind " << first << (vectors ? "" : " without AVX2");
      }
    }
  }
  sk__rgba16_avx2 = avx2;
}

// Upright rows that share their columns, worked out together, against each
// row's own coverage, bit for bit, AVX2 on and off: columns a texel a
// pixel, two, four and an uneven step, from beyond either edge, NaN and far
// off; rows inside, on and beyond the nib's edges and NaN; short last
// groups. Nothing past each row's n pixels is written.
TEST(NibCoverRow, RowsSharingColumnsStoreWhatEachRowStores) {
  struct Columns {
    float u0, du, f0, df;
    int first, n;
  };
  const float nan = std::nanf("");
  const Columns columns[] = {
      {0.05f, 0.00390625f, 1, 0, 0, 17},   {0.2f, 0.0078125f, 0.6f, 0.001f, 3, 64}, {0.02f, 0.015625f, 0.6f, 0, 0, 9},
      {0.1f, 0.013f, 0.9f, -0.01f, 0, 31}, {-0.2f, 0.021f, 0.5f, 0, 0, 24},        {1.03f, -0.00390625f, 0.6f, 0, 0, 40},
      {nan, 0.01f, 1, 0, 0, 8},            {3e6f, 1, 1, 0, 2, 12},                  {0.5f, 0.0f, 0.6f, 0, 0, 1},
      {0.97f, -0.015625f, 0.6f, 0.002f, (1 << 22) - 40, 33},
  };
  const float rows[] = {0.4f, -0.01f, 0.999f, 1.7f, nan, 0.5f, 0.0f, 5e6f, 0.61f, 0.3f, 0.2f, 0.1f, 0.9f, 0.77f, 0.05f, 0.5f};
  static_assert(std::size(rows) == kNibColumnRows);
  std::mt19937 rng(17);
  const bool avx2 = sk__rgba16_avx2;
  for (int side : {2, 32, 256}) {
    const RandomNib random(side, rng);
    const sk__nib_texels& nib = random.nib;
    for (bool vectors : {true, false}) {
      sk__rgba16_avx2 = avx2 && vectors;
      for (const Columns& c : columns)
        for (int count : {1, 2, 7, kNibColumnRows}) {
          const size_t stride = static_cast<size_t>(c.n) + 5;
          std::vector<float> got(stride * static_cast<size_t>(count) + 9, -7.0f), want = got;
          sk__nib_cover_column_rows(nib, c.u0, c.du, c.f0, c.df, c.first, c.n, rows, count, got.data(), stride);
          for (int r = 0; r < count; ++r)
            sk__nib_cover_row(nib, c.u0, c.du, rows[r], 0, c.f0, c.df, c.first, c.n, want.data() + r * stride);
          EXPECT_EQ(0, std::memcmp(got.data(), want.data(), got.size() * sizeof(float)))
              << "side " << side << " u0 " << c.u0 << " du " << c.du << " n " << c.n << " rows " << count
              << (vectors ? "" : " without AVX2");
        }
    }
  }
  sk__rgba16_avx2 = avx2;
}

// Upright stamps' rows of parts in one call against each part's coverage
// row and then its stamp row, bit for bit, AVX2 on and off, over random
// pixels with untouched ones on either side: the two halves of a split row
// (u and v a few bits apart, the split inside a group and at its edge; rows
// of two groups at most, which take their lanes from the two halves), a
// part of one or two pixels between two others, halves on different nib
// rows, spans of 256 pixels, parts a scissor starts late, more parts in a
// row than one run takes, columns a texel a pixel, two, four and sixteen,
// beyond either edge, NaN and far off; nibs with a clear stretch, where
// whole groups are left alone; colours past 1 and not finite.
TEST(RowKernels, UprightStampPartsStoreWhatEachPartStoresOnItsOwn) {
  using Row = std::vector<sk__stamp_part>;
  const float nan = std::nanf("");
  auto part = [](float u0, float du, float v0, float f0, float df, int x, int lo, int hi) {
    return sk__stamp_part{nullptr, u0, du, v0, f0, df, x, lo, hi};
  };
  // A row split at pixel 40 + m: u0 and v0 of each half as the two
  // triangles' planes give them.
  auto split = [&](float du, float u0, int width, int m, float v0, float v1) {
    const float u1 = std::nextafter(u0 + du * static_cast<float>(m), 2.0f);
    return Row{part(u0, du, v0, 0.6f, 0, 40, 40, 40 + m), part(u1, du, v1, 0.6f, -0.0f, 40 + m, 40 + m, 40 + width)};
  };
  const float on_row = 15.5f / 32, below = std::nextafter(on_row, 0.0f);  // nib rows 15 and 16; 14 and 15 (side 32)
  Row many;  // ten parts of five pixels
  for (int k = 0; k < 10; ++k) many.push_back(part(0.1f + 0.05f * k, 0.01f, 0.3f, 0.7f, 0, 3 + 5 * k, 3 + 5 * k, 8 + 5 * k));
  const Row rows[] = {
      split(1 / 17.0f, 0.5f / 17, 17, 13, 0.3f, std::nextafter(0.3f, 1.0f)),  // radius 8: sixteen texels a pixel of 256
      split(1 / 16.0f, 0.5f / 16, 16, 13, 0.3f, std::nextafter(0.3f, 1.0f)),  // a row of two groups, as radius 8 draws it
      split(1 / 16.0f, 0.5f / 16, 16, 3, 0.8f, 0.8f),                         // its split in the first group
      split(1 / 12.0f, 0.5f / 12, 12, 8, 0.6f, 0.6f),                         // a group and a half, split at its edge
      split(1 / 16.0f, 0.5f / 16, 16, 6, on_row, below),                      // two groups on different nib rows
      split(0.021f, -0.2f, 16, 7, 0.5f, 0.5f),                                // two groups from beyond the left edge
      split(0.01f, nan, 16, 11, 0.5f, 0.5f),                                  // two groups of NaN
      split(1 / 17.0f, 0.5f / 17, 17, 8, 0.7f, 0.7f),                         // split at a group's edge
      split(1 / 17.0f, 0.5f / 17, 17, 16, 0.01f, 0.01f),                      // a right half of a pixel
      split(1 / 65.0f, 0.5f / 65, 65, 30, on_row, below),                     // halves on different nib rows
      split(1 / 64.0f, 0.5f / 64, 64, 40, 0.45f, 0.45f),                      // four texels a pixel of 256
      split(1 / 128.0f, 0.5f / 128, 128, 70, 0.2f, 0.2f),                     // two
      split(1 / 256.0f, 0.5f / 256, 300, 200, 0.6f, 0.6f),                    // one, and beyond the right edge
      split(0.021f, -0.2f, 70, 20, 0.5f, 0.5f),                               // from beyond the left edge
      split(-0.013f, 0.99f, 40, 11, 0.999f, -0.01f),                          // leftwards; edge rows
      split(0.01f, nan, 20, 9, 0.5f, 0.5f),                                   // NaN
      split(1, 3e6f, 20, 9, 0.5f, 5e6f),                                      // far off
      {part(0.1f, 0.013f, 0.4f, 0.9f, -0.01f, 40, 40, 45), part(0.17f, 0.013f, 0.41f, 0.8f, 0, 45, 45, 46),
       part(0.18f, 0.013f, 0.42f, 0.7f, 0, 46, 46, 60)},  // a part of a pixel between two
      {part(0.1f, 0.013f, 0.4f, 0.9f, 0, 40, 40, 41), part(0.11f, 0.013f, on_row, 0.8f, 0, 41, 41, 43),
       part(0.14f, 0.013f, below, 0.7f, 0, 43, 43, 44)},  // three in one group, on two nib rows
      {part(0.05f, 0.001f, 0.3f, 1, 0, 10, 40, 266), part(0.31f, 0.001f, 0.3f, 1, 0, 266, 266, 450),
       part(0.49f, 0.0011f, 0.31f, 1, 0, 450, 450, 470)},  // spans of 256, the first scissored
      many,
  };
  constexpr size_t kWidth = 512;
  const float colours[][3] = {{0.2f, 0.5f, 0.9f}, {1.5f, -0.2f, 1}, {INFINITY, 0, 0.5f}};
  std::mt19937 rng(23);
  const bool avx2 = sk__rgba16_avx2;
  for (int side : {2, 32, 256}) {
    RandomNib random(side, rng);
    random.clearStretch();
    const sk__nib_texels& nib = random.nib;
    for (const auto& rgb : colours) {
      std::vector<uint16_t> dst(4 * kWidth * std::size(rows));
      for (uint16_t& v : dst) v = static_cast<uint16_t>(rng());
      for (bool vectors : {true, false}) {
        std::vector<uint16_t> got = dst, want = dst;
        // Every row's parts in one call, each row over its own pixels.
        std::vector<sk__stamp_part> parts;
        for (size_t r = 0; r < std::size(rows); ++r)
          for (sk__stamp_part p : rows[r]) {
            p.row = got.data() + 4 * kWidth * r;
            parts.push_back(p);
          }
        sk__rgba16_avx2 = avx2 && vectors;
        sk__stamp_upright_parts(nib, parts.data(), static_cast<int>(parts.size()), rgb);
        static const float kNone[3] = {0, 0, 0};
        for (size_t r = 0; r < std::size(rows); ++r)
          for (const sk__stamp_part& p : rows[r]) {
            std::vector<float> cover(static_cast<size_t>(p.hi - p.lo));
            sk__nib_cover_row(nib, p.u0, p.du, p.v0, 0, p.f0, p.df, p.lo - p.x, p.hi - p.lo, cover.data());
            sk__stamp_over_row(want.data() + 4 * (kWidth * r + static_cast<size_t>(p.lo)), cover.data(), rgb, kNone, 0,
                               p.hi - p.lo);
          }
        sk__rgba16_avx2 = avx2;
        for (size_t r = 0; r < std::size(rows); ++r) {
          const auto from = static_cast<long>(4 * kWidth * r), to = from + static_cast<long>(4 * kWidth);
          EXPECT_TRUE(std::equal(got.begin() + from, got.begin() + to, want.begin() + from))
              << "side " << side << " row " << r << " colour " << rgb[0] << (vectors ? "" : " without AVX2");
        }
      }
    }
  }
}

// Upright stamps' split rows in one call against each row's two parts
// through sk__stamp_upright_parts, bit for bit, AVX2 on and off, over
// random pixels with untouched ones around them: boxes of one and two
// groups (which share their set-up) and wider ones, scissored on either
// side; splits before, at and inside each group, at the box's edges and
// beyond them; halves a few bits apart, on the same and on different nib
// rows, NaN and far off; columns a texel a pixel and sixteen, from beyond
// either edge; pixel numbers too far from the box's start to step through
// evenly; nibs with a clear stretch; colours past 1 and not finite; flows
// that do not step (zeros of either sign, which the split rows take as the
// flow itself) and that do, and a flow of -0.
TEST(RowKernels, SplitRowsStoreWhatTheirTwoPartsStore) {
  struct Box {
    int a, b, c0, c1;
    float du, u0;  // the first half's; the second's du a bit off it
  };
  const float nan = std::nanf("");
  const Box boxes[] = {
      {40, 57, 0, 512, 1 / 17.0f, 0.5f / 17},  {40, 56, 0, 512, 1 / 16.0f, 0.5f / 16},  // radius 8: 17 and 16 pixels
      {40, 52, 0, 512, 1 / 12.0f, 0.5f / 12},  {40, 46, 0, 512, 1 / 6.0f, 0.5f / 6},    // a group and a half; less
      {40, 56, 43, 53, 1 / 16.0f, 0.5f / 16},  {40, 72, 0, 512, 1 / 32.0f, 0.5f / 32},  // scissored; wider
      {40, 56, 0, 512, 0.021f, -0.2f},         {40, 56, 0, 512, -0.013f, 0.99f},        // beyond either edge
      {40, 56, 0, 512, 0.01f, nan},            {40, 56, 0, 512, 1, 3e6f},               // NaN; far off
      {40 - (1 << 22), 56, 40, 512, 1 / 16.0f, 0.5f / 16},  // pixels too far from the box's start
  };
  const float on_row = 15.5f / 32, below = std::nextafter(on_row, 0.0f);  // nib rows 15 and 16; 14 and 15 (side 32)
  struct Split {
    int m;          // from the box's start
    float v0, v1;  // each half's v
  };
  const Split splits[] = {{-3, 0.3f, 0.3f},  {0, 0.4f, 0.4f},    {1, 0.5f, 0.5f},        {3, 0.8f, 0.8f},
                          {7, 0.3f, std::nextafter(0.3f, 1.0f)},  {8, 0.7f, 0.7f},      {13, 0.01f, 0.01f},
                          {6, on_row, below}, {11, -0.01f, 0.999f}, {16, 0.6f, 0.6f},   {17, 0.2f, 0.2f},
                          {40, 0.5f, 0.5f},  {5, nan, nan},        {9, 0.5f, 5e6f}};
  constexpr size_t kWidth = 512, kRows = std::size(splits);
  const float colours[][3] = {{0.2f, 0.5f, 0.9f}, {1.5f, -0.2f, 1}, {INFINITY, 0, 0.5f}};
  struct Flow {
    float f0[2], df[2];
  };
  const Flow flows[] = {{{0.6f, 0.7f}, {0, -0.0f}}, {{-0.0f, 0.7f}, {0, 0}}, {{0.6f, 0.7f}, {0.01f, 0}}};
  std::mt19937 rng(37);
  const bool avx2 = sk__rgba16_avx2;
  for (int side : {2, 32, 256}) {
    RandomNib random(side, rng);
    random.clearStretch();
    const sk__nib_texels& nib = random.nib;
    for (const Box& box : boxes)
      for (const auto& rgb : colours)
        for (const Flow& flow : flows)
          for (bool vectors : {true, false}) {
            std::vector<uint16_t> got(4 * kWidth * kRows);
            for (uint16_t& v : got) v = static_cast<uint16_t>(rng());
            std::vector<uint16_t> want = got;
            const float du2 = std::nextafter(box.du, 2.0f);
            const sk__stamp_halves h{got.data(), 8 * kWidth, box.a, box.b, box.c0, box.c1, {box.du, du2},
                                     {flow.f0[0], flow.f0[1]}, {flow.df[0], flow.df[1]}};
            std::vector<sk__stamp_split_row> rows;
            std::vector<sk__stamp_part> parts;
            for (size_t r = 0; r < kRows; ++r) {
              const int m = std::clamp(box.a + splits[r].m, box.a, box.b);
              const float u1 = std::nextafter(box.u0 + box.du * static_cast<float>(m - box.a), 2.0f);
              rows.push_back({{box.u0, u1}, {splits[r].v0, splits[r].v1}, m});
              uint16_t* row = want.data() + 4 * kWidth * r;
              const int lo = std::max(box.a, box.c0), hi = std::min(m, box.c1);
              if (lo < hi) parts.push_back({row, box.u0, box.du, splits[r].v0, flow.f0[0], flow.df[0], box.a, lo, hi});
              const int lo2 = std::max(m, box.c0), hi2 = std::min(box.b, box.c1);
              if (lo2 < hi2) parts.push_back({row, u1, du2, splits[r].v1, flow.f0[1], flow.df[1], m, lo2, hi2});
            }
            sk__rgba16_avx2 = avx2 && vectors;
            sk__stamp_upright_split_rows(nib, h, rows.data(), static_cast<int>(rows.size()), rgb);
            sk__stamp_upright_parts(nib, parts.data(), static_cast<int>(parts.size()), rgb);
            sk__rgba16_avx2 = avx2;
            EXPECT_EQ(got, want) << "side " << side << " box " << box.a << " to " << box.b << " du " << box.du
                                 << " colour " << rgb[0] << " flow " << flow.f0[0] << " + " << flow.df[0] << " k"
                                 << (vectors ? "" : " without AVX2");
          }
  }
}

// The starts of a split box's rows, the first half's terms along the row
// summed once for all of them, against each row's u and v worked out on
// their own (the sum a span's start takes), bit for bit, AVX2 on and off:
// radius 8 and 32 boxes at sub-pixel positions, boxes cut by the tile's
// edges (starting left of and above pixel 0), splits at either end of the
// box, a box a pixel wide and one of 300 pixels, slopes down the rows
// (turned a little) over many rows, far-off reference points, NaN, and
// zeros of either sign (a -0 sum stays -0).
TEST(RowKernels, SplitRowStartsAreEachRowsOwnSums) {
  struct Case {
    const char* what;
    sk__uv_planes first, second;
    int a, b, y0, rows;
  };
  const double nan = std::nan("");
  const float r8 = 1 / 17.0f, r32 = 1 / 65.0f;
  const double rf8 = std::nextafter(r8, 1.0f), rf32 = std::nextafter(r32, 0.0f);
  const Case cases[] = {
      {"radius 8", {0, r8, 0, 0, 0, r8, 131.37, 70.81}, {1, -rf8, 0, 0, 0, r8, 148.37, 70.81}, 131, 148, 70, 17},
      {"radius 32", {0, r32, 0, 0, 0, r32, 16.5, 9.25}, {1, -rf32, 1e-9, 0, 1e-9, rf32, 81.5, 9.25}, 16, 81, 9, 65},
      {"cut by the tile's corner", {0, r8, 0, 0, 0, r8, -6.6, -3.1}, {1, -rf8, 0, 0, 0, r8, 10.4, -3.1}, -7, 10, -4, 17},
      {"a pixel wide", {0.25f, 0.9f, 0, 0.5f, 0, 1.1f, 3.2, 4.7}, {0.75f, 0.9f, 0, 0.5f, 0, 1.1f, 3.9, 4.7}, 3, 4, 4, 2},
      {"300 pixels", {0, 1 / 300.0, 0, 0, 0, 1 / 300.0, 0.75, 0.5}, {1, -1 / 300.0, 0, 0, 0, 1 / 300.0, 300.75, 0.5},
       0, 301, 0, 301},
      {"turned a little", {0.1, 0.0612, -0.0031, 0.2, 0.0029, 0.0611, 40.123, 200.987},
       {0.9, 0.0613, -0.0032, 0.7, 0.0028, 0.0612, 41.5, 201.25}, 30, 52, 190, 40},
      {"far off", {0.3, 1e-7, 1e-8, 0.6, 0, 2e-7, 1e9 + 0.3, -2e9 + 0.7}, {0.4, 1e-7, 1e-8, 0.5, 0, 2e-7, 3e8, 5e8},
       1000000, 1000017, -3000, 17},
      {"NaN", {nan, 0.1, 0, 0.5, 0.1, nan, 2, 2}, {0.5, nan, 0, nan, 0, 0.1, 4, 2}, 1, 9, 1, 8},
      {"signed zeros", {-0.0, 0, 0, -0.0, -0.0, -0.0, 9.5, 40}, {-0.0, 0, -0.0, 0, -0.0, 0, 0.5, -40}, 3, 11, 2, 20},
  };
  const bool avx2 = sk__rgba16_avx2;
  for (const Case& c : cases) {
    // Splits sweeping the box from a to b (a square stamp's diagonal), then at either end.
    std::vector<int32_t> xm(static_cast<size_t>(c.rows));
    for (int r = 0; r < c.rows; ++r)
      xm[static_cast<size_t>(r)] = r % 7 == 5 ? c.a : r % 7 == 6 ? c.b : c.a + (c.b - c.a) * r / std::max(1, c.rows - 1);
    std::vector<sk__stamp_split_row> want;
    for (int r = 0; r < c.rows; ++r) {
      const int y = c.y0 + r, m = xm[static_cast<size_t>(r)];
      want.push_back({{sk__uv_planes_u(c.first, c.a, y), sk__uv_planes_u(c.second, m, y)},
                      {sk__uv_planes_v(c.first, c.a, y), sk__uv_planes_v(c.second, m, y)},
                      m});
    }
    for (bool vectors : {true, false}) {
      std::vector<sk__stamp_split_row> got(want.size());
      sk__rgba16_avx2 = avx2 && vectors;
      sk__stamp_split_starts(c.first, c.second, c.a, c.y0, xm.data(), c.rows, got.data());
      sk__rgba16_avx2 = avx2;
      for (size_t r = 0; r < want.size(); ++r)
        EXPECT_EQ(std::memcmp(&got[r], &want[r], sizeof want[r]), 0)
            << c.what << ", row " << r << (vectors ? "" : " without AVX2") << ": u " << got[r].u0[0] << " "
            << got[r].u0[1] << " v " << got[r].v0[0] << " " << got[r].v0[1] << " m " << got[r].m;
    }
  }
}

// Over clear source pixels the row kernels leave the destination as it is
// instead of working it out: every 16-bit value, at several alphas, against
// the kernels that work every pixel out (SSE2).
TEST(RowKernels, AClearSourceKeepsEveryDestinationValue) {
  // Groups of four pixels, clear and coloured by turns: across the clear
  // ones each channel takes every value.
  constexpr int n = 131072;
  std::vector<uint16_t> dst(size_t{n} * 4), src(dst.size()), layer(dst.size());
  for (size_t i = 0; i < dst.size(); ++i) {
    const size_t p = i / 4, g = p / 4;
    dst[i] = static_cast<uint16_t>((g / 2 * 4 + p % 4) + i % 4 * 16411);
    if (g % 2 == 0 && i % 16 == 0) src[i] = src[i + 3] = layer[i + 1] = layer[i + 7] = 30000;
  }
  const bool avx2 = sk__rgba16_avx2;
  for (float alpha : {1.0f, 0.37f, 0.0f})
    for (float opacity : {1.0f, 0.6f}) {
      std::vector<uint16_t> wide[2] = {dst, dst}, narrow[2] = {dst, dst};
      for (bool on : {true, false}) {
        sk__rgba16_avx2 = on && avx2;
        std::vector<uint16_t>* out = on ? wide : narrow;
        sk__rgba16_over(out[0].data(), src.data(), n, alpha);
        sk__rgba16_over_staged(out[1].data(), layer.data(), src.data(), n, alpha, opacity);
      }
      sk__rgba16_avx2 = avx2;
      EXPECT_EQ(wide[0], narrow[0]) << alpha;
      EXPECT_EQ(wide[1], narrow[1]) << alpha << " " << opacity;
    }
}

// The row kernels store what they store one pixel at a time (each pixel
// alone takes the one-pixel form): every row length's groups and tail,
// destinations, sources and coverage at their extremes and beyond, and
// weights from 0 to past where the wide forms stop leaving the clamp to
// the store, not finite ones too.
TEST(RowKernels, EveryRowStoresWhatItsPixelsStoreOneAtATime) {
  constexpr int n = 67;
  std::mt19937 rng(3);
  const uint16_t edges[] = {0, 1, 32767, 32768, 65534, 65535};
  auto values = [&] {
    std::vector<uint16_t> v(size_t{n} * 4);
    for (size_t i = 0; i < v.size(); ++i) v[i] = i % 5 == 0 ? static_cast<uint16_t>(rng()) : edges[rng() % 6];
    for (size_t i = 16; i < 48; ++i) v[i] = 0;  // two clear groups of four, one of eight
    return v;
  };
  const std::vector<uint16_t> dst = values(), src = values(), stage = values();
  const float nan = std::nanf("");
  const float specials[] = {0.0f, -0.0f, 1.0f, 1.5f, -0.3f, nan, 1e30f, -INFINITY, 65535.0f};
  std::vector<float> cover(n);
  for (int i = 0; i < n; ++i) cover[static_cast<size_t>(i)] = i % 3 ? std::uniform_real_distribution<float>(0, 1)(rng)
                                                                     : specials[static_cast<size_t>(i / 3) % 9];
  for (int i = 8; i < 24; ++i) cover[static_cast<size_t>(i)] = i % 2 ? 0.0f : -0.0f;  // clear groups
  struct Weights {
    float alpha, opacity;
  };
  const Weights weights[] = {{1, 1},  {0.37f, 0.6f}, {1, 0.6f}, {0, 1},     {16, 16},  {16, 17},
                             {-2, 1}, {1e30f, 1},    {1, 1e30f}, {INFINITY, 1}, {nan, 1}, {1, nan}};
  const float colours[][6] = {{0.2f, 0.5f, 0.9f, 0, 0, 0},       {0.2f, 0.5f, 0.9f, 0.01f, -0.02f, 0.003f},
                              {1.5f, -0.2f, 1, 0, 0, 0},         {nan, 0, 0, 0, 0, 0},
                              {1e30f, 0, 0, 0, 0, 0},            {0, 1, 0, -1e-3f, 0, 2e-3f}};
  const bool avx2 = sk__rgba16_avx2;
  for (bool on : {true, false}) {
    sk__rgba16_avx2 = on && avx2;
    for (int count : {1, 3, 4, 7, 8, 9, 12, 15, 16, 17, 61, n}) {
      const size_t values_n = size_t{4} * static_cast<size_t>(count);
      auto check = [&](const char* kernel, float a, float b, auto&& row, auto&& pixel) {
        std::vector<uint16_t> wide(dst.begin(), dst.begin() + static_cast<long>(values_n)), one = wide;
        row(wide.data());
        for (int i = 0; i < count; ++i) pixel(one.data(), i);
        EXPECT_EQ(wide, one) << kernel << " avx2 " << on << " n " << count << " weights " << a << " " << b;
      };
      for (const Weights& w : weights) {
        check(
            "over", w.alpha, 0, [&](uint16_t* d) { sk__rgba16_over(d, src.data(), count, w.alpha); },
            [&](uint16_t* d, int i) { sk__rgba16_over(d + 4 * i, src.data() + 4 * i, 1, w.alpha); });
        check(
            "staged", w.alpha, w.opacity,
            [&](uint16_t* d) { sk__rgba16_over_staged(d, src.data(), stage.data(), count, w.alpha, w.opacity); },
            [&](uint16_t* d, int i) {
              sk__rgba16_over_staged(d + 4 * i, src.data() + 4 * i, stage.data() + 4 * i, 1, w.alpha, w.opacity);
            });
        check(
            "onto clear", w.alpha, w.opacity,
            [&](uint16_t* d) { sk__rgba16_staged_onto_clear(d, src.data(), stage.data(), count, w.alpha, w.opacity); },
            [&](uint16_t* d, int i) {
              sk__rgba16_staged_onto_clear(d + 4 * i, src.data() + 4 * i, stage.data() + 4 * i, 1, w.alpha, w.opacity);
            });
      }
      for (const auto& c : colours)
        for (int first : {0, 5})
          check(
              "stamp", c[0], c[3], [&](uint16_t* d) { sk__stamp_over_row(d, cover.data(), c, c + 3, first, count); },
              [&](uint16_t* d, int i) {
                sk__rgba16_avx2 = false;  // a lone pixel as the general path stores it
                sk__stamp_over_row(d + 4 * i, cover.data() + i, c, c + 3, first + i, 1);
                sk__rgba16_avx2 = on && avx2;
              });
    }
  }
  sk__rgba16_avx2 = avx2;
}

// A layer with its stage onto a destination taken as 0 stores what the
// blend over a destination of 0 stores, whatever it held: random layer and stage
// values (not premultiplied, so the clamp has work), clear groups among
// them, every row length's tail, AVX2 on and off, weights that are not
// finite too.
TEST(RowKernels, StagedOntoClearStoresWhatTheBlendOverZeroDoes) {
  constexpr int n = 4099;
  std::mt19937 rng(5);
  std::vector<uint16_t> layer(size_t{n} * 4), stage(layer.size());
  for (size_t i = 0; i < layer.size(); ++i) {
    const bool clear = i / 16 % 3 == 0;  // a clear group of four in every three
    layer[i] = clear ? 0 : static_cast<uint16_t>(rng());
    stage[i] = clear || rng() % 4 == 0 ? 0 : static_cast<uint16_t>(rng());
  }
  const bool avx2 = sk__rgba16_avx2;
  const float nan = std::nanf("");
  for (bool on : {true, false})
    for (float alpha : {1.0f, 0.37f, 0.0f, nan})
      for (float opacity : {1.0f, 0.6f, INFINITY})
        for (int count : {n, 1, 7}) {
          sk__rgba16_avx2 = on && avx2;
          std::vector<uint16_t> want(layer.size(), 0), got(layer.size(), 0xA5C3);
          sk__rgba16_over_staged(want.data(), layer.data(), stage.data(), count, alpha, opacity);
          sk__rgba16_staged_onto_clear(got.data(), layer.data(), stage.data(), count, alpha, opacity);
          sk__rgba16_avx2 = avx2;
          got.resize(size_t{4} * static_cast<size_t>(count));
          want.resize(got.size());
          EXPECT_EQ(got, want) << on << " " << alpha << " " << opacity << " " << count;
        }
}

TEST_F(RenderTest, TheCheckerIsEightPixelSquares) {
  for (uint32_t format : {uint32_t{sk_format_rgba16}, uint32_t{sk_format_rgba8}}) {
    SCOPED_TRACE(format);
    sk_image_s* target = sk_device_image_create(d, format, 64, 32, false);
    d->begin_updates();
    sk_render_s* r = sk_render_create(d, target, sk_render_flag_clear);
    sk_render_checker(r, 0, 0, 64, 32);
    sk_render_end(r);
    release(r);
    d->end_updates();
    uint8_t* bits = sk_image_get_bits(target);
    auto grey = [&](int x, int y) -> float {
      size_t i = (size_t(y) * 64 + size_t(x)) * 4;
      if (format == sk_format_rgba8) return bits[i] / 255.0f;
      return reinterpret_cast<uint16_t*>(bits)[i] / 65535.0f;
    };
    EXPECT_EQ(grey(0, 0), 1.0f);
    EXPECT_EQ(grey(7, 7), 1.0f);
    EXPECT_NEAR(grey(8, 0), 0.8f, 0.002f);
    EXPECT_NEAR(grey(0, 8), 0.8f, 0.002f);
    EXPECT_EQ(grey(8, 8), 1.0f);
    EXPECT_NEAR(grey(63, 23), 0.8f, 0.002f);
    delete[] bits;
    release(target);
  }
}

// Pixel-tool triangles premultiply their colour; the debug group counts
// whole triangles.
TEST_F(RenderTest, TrianglesNameWholeTrianglesInTheirGroup) {
  sk_buffer_s* buffer = sk_device_buffer_create(d, 32768);
  const float verts[4][6] = {{0, 0, 1, 0, 0, 0.5f}, {64, 0, 1, 0, 0, 0.5f}, {0, 64, 1, 0, 0, 0.5f}, {9, 9, 0, 0, 1, 1}};
  std::memcpy(sk_buffer_contents(buffer), verts, sizeof verts);
  sk_image_s* t = tile();
  d->begin_updates();
  sk_render_s* r = sk_render_create(d, t, sk_render_flag_clear);
  sk_render_triangles(r, buffer, 4, sk_xform_identity(), 0, 0, 256, 256);
  auto groups = r->encoder->debugGroups();
  sk_render_end(r);
  release(r);
  d->end_updates();
  EXPECT_EQ(buffer->frame, d->submitted - 1);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0], "1 triangles for tile (0, 0, 256, 256)");
  auto px = pixels(t);
  EXPECT_EQ(std::vector<uint16_t>(px.begin(), px.begin() + 4), (std::vector<uint16_t>{32768, 0, 0, 32768}));
  EXPECT_EQ(px[(100 * 256 + 100) * 4 + 3], 0);
  release(t);
  release(buffer);
}

// A tile draw's group writes its numbers as "%u" and "%g" do: whole numbers
// digit by digit, the rest (fractions, a negative zero, a million and up,
// values not finite) as printf writes them.
TEST(TileDrawGroup, WritesItsNumbersAsPrintfDoes) {
  const float values[] = {0, 256, -768, 999999, 1e6f, 16777216, -0.0f, 12.5f, -0.125f, 1e-7f, 3.4e38f, INFINITY, NAN};
  for (float v : values) {
    char want[200];
    std::snprintf(want, sizeof want, "%u %s for tile (%g, %g, %g, %g)", 4294967295u, "vector vertices",
                  static_cast<double>(v), static_cast<double>(-v), 256.0, static_cast<double>(v / 2));
    EXPECT_EQ(sk__render_tile_group(4294967295u, "vector vertices", v, -v, 256, v / 2), want) << v;
  }
}

// Pass and layer labels read as snprintf's "%u" writes them, cut where a
// 64-byte buffer would cut them.
TEST(RenderLabel, WritesItsNumbersAsPrintfDoes) {
  const std::string long_text(60, 'x');
  for (const char* what : {"Composite tile ", "Layer ", "", long_text.c_str()})
    for (uint32_t a : {0u, 7u, 10u, 255u, 65535u, 4294967295u})
      for (uint32_t b : {0u, 16u, 4294967295u}) {
        char one[64], two[64];
        std::snprintf(one, sizeof one, "%s%u", what, a);
        std::snprintf(two, sizeof two, "%s%u, %u", what, a, b);
        EXPECT_STREQ(sk_render_label(what, a).text, one);
        EXPECT_STREQ(sk_render_label(what, a, b).text, two);
      }
}

// Vector vertices wind into the device's 512 x 512 stencil, a tile pass or
// a supersampled one alike; the colour stays as it was.
TEST_F(RenderTest, VectorVerticesWindTheStencil) {
  sk_buffer_s* buffer = sk_device_buffer_create(d, 32768);
  const float tri[3][2] = {{0, 0}, {256, 0}, {0, 256}};  // the tile's upper-left half
  std::memcpy(sk_buffer_contents(buffer), tri, sizeof tri);
  for (uint32_t extra : {0u, uint32_t{sk_render_flag_supersample}}) {
    SCOPED_TRACE(extra);
    sk_image_s* t = tile();
    d->begin_updates();
    sk_render_s* r = sk_render_create(d, t, sk_render_flag_clear | sk_render_flag_stencil | extra);
    sk_render_vector(r, buffer, 3, sk_xform_identity(), 0, 0, 256, 256);
    EXPECT_EQ(r->encoder->debugGroups().at(0), "3 vector vertices for tile (0, 0, 256, 256)");
    sk_render_end(r);
    release(r);
    d->end_updates();
    MTLWaitUntilIdle();
    const uint8_t* plane = d->stencil_tex->stencilPlane();
    int scale = extra ? 2 : 1;
    EXPECT_NE(plane[(10 * scale) * 512 + 200 * scale], 0);  // inside, rows 512 apart
    EXPECT_EQ(plane[(200 * scale) * 512 + 200 * scale], 0);  // below the diagonal
    for (uint16_t v : pixels(t)) ASSERT_EQ(v, 0);
    release(t);
  }
  EXPECT_DEATH(
      {
        d->begin_updates();
        sk_render_s* r = sk_render_create(d, tile(), sk_render_flag_clear);
        sk_render_vector(r, buffer, 3, sk_xform_identity(), 0, 0, 256, 256);
      },
      "flag_stencil");
  release(buffer);
}

// A tile pass composites (and applies a stage) by writing the tile's rows
// in place, several pixels at a time, a quad's rows at a time or span by
// span; a pass with a stencil attached takes the general path, pixel by
// pixel through the pixel format. All store the same values, with AVX2 or
// with SSE2 alone, over the whole tile or a scissored part of it, and so
// does a layer image twice the tile's side (read pixel by pixel on every
// path). Tile quads drawn from one corner (one plane, one part a row)
// store what the stamps' corner order stores (two triangles of a plane
// each: two parts a row).
TEST_F(RenderTest, TheDirectCompositeStoresWhatTheGeneralOneDoes) {
  std::mt19937 rng(5);
  auto random_image = [&](uint32_t side) {
    std::vector<uint16_t> px(size_t{side} * side * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
      uint32_t a = rng() % 4 == 0 ? (rng() % 2) * 65535u : rng() % 65536;  // opaque and clear ones too
      px[i + 3] = static_cast<uint16_t>(a);
      for (int c = 0; c < 3; ++c) px[i + c] = static_cast<uint16_t>(rng() % (a + 1));
    }
    sk_image_s* image = sk_device_image_create(d, sk_format_rgba16, side, side, false);
    gpu_texture_get_native(image->tex)->replaceRegion(MTLRegionMake2D(0, 0, side, side), 0, px.data(), side * 8);
    image->needs_clear = false;
    return image;
  };
  sk_image_s *a = random_image(256), *b = random_image(256), *stage = random_image(256), *big = random_image(512);
  struct Scissor {
    uint32_t x, y, w, h;
  };
  // A depth and stencil state with the stencil attached keeps the rows
  // out of the fragment functions' reach.
  auto begin = [&](sk_image_s* dest, uint32_t flags, const Scissor& sc) {
    d->begin_updates();
    sk_render_s* r = sk_render_create(d, dest, flags);
    if (flags & sk_render_flag_stencil) r->encoder->setDepthStencilState(static_cast<sk_device_metal*>(d)->depth_default);
    sk_render_set_scissor(r, sc.x, sc.y, sc.w, sc.h);
    return r;
  };
  auto finish = [&](sk_render_s* r, sk_image_s* dest) {
    sk_render_end(r);
    release(r);
    d->end_updates();
    auto out = pixels(dest);
    release(dest);
    return out;
  };
  auto composite = [&](uint32_t flags, const Scissor& sc) {
    sk_image_s* dest = tile();
    sk_render_s* r = begin(dest, sk_render_flag_clear | flags, sc);
    sk_render_composite(r, dest, a, nullptr, nullptr, 0, 1.0f, 0);
    sk_render_composite(r, dest, b, nullptr, nullptr, 0, 0.37f, 0);
    sk_render_composite(r, dest, a, nullptr, stage, 1, 0.8f, 0.6f);
    sk_render_composite(r, dest, b, nullptr, stage, 0, 0.7f, 0.45f);
    sk_render_composite(r, dest, nullptr, nullptr, stage, 0, 0.65f, 0.8f);
    sk_render_composite(r, dest, b, nullptr, nullptr, 2, 1.0f, 0);
    sk_render_composite(r, dest, big, nullptr, stage, 0, 0.9f, 0.5f);
    return finish(r, dest);
  };
  // The stage applied at a stroke's end, over a copy of a layer tile.
  const std::vector<uint16_t> base = pixels(b);
  auto apply = [&](uint32_t flags, const Scissor& sc) {
    sk_image_s* dest = tile();
    gpu_texture_get_native(dest->tex)->replaceRegion(MTLRegionMake2D(0, 0, 256, 256), 0, base.data(), 256 * 8);
    dest->needs_clear = false;
    sk_render_s* r = begin(dest, sk_render_flag_load | flags, sc);
    sk_render_apply_stage(r, stage, dest, 0.55f);
    sk_render_apply_stage(r, big, nullptr, 0.3f);
    return finish(r, dest);
  };
  const bool avx2 = sk__rgba16_avx2;
  auto* dev = static_cast<sk_device_metal*>(d);
  const std::shared_ptr<MTLBuffer> one_corner = dev->tile_quad_indices;
  for (const Scissor& sc : {Scissor{0, 0, 256, 256}, Scissor{37, 5, 150, 201}}) {
    const std::vector<uint16_t> general = composite(sk_render_flag_stencil, sc), applied = apply(sk_render_flag_stencil, sc);
    dev->tile_quad_indices = dev->quad_indices;
    for (uint32_t flags : {uint32_t{sk_render_flag_stencil}, 0u}) {
      EXPECT_EQ(composite(flags, sc), general) << "two parts a row, flags " << flags << ", " << sc.w;
      EXPECT_EQ(apply(flags, sc), applied) << "two parts a row, flags " << flags << ", " << sc.w;
    }
    dev->tile_quad_indices = one_corner;
    for (bool quads : {true, false}) {
      for (bool wide : {true, false}) {
        MTLSetQuadFastPath(quads);
        sk__rgba16_avx2 = wide && avx2;
        EXPECT_EQ(composite(0, sc), general) << "quads " << quads << ", AVX2 " << sk__rgba16_avx2 << ", " << sc.w;
        EXPECT_EQ(apply(0, sc), applied) << "quads " << quads << ", AVX2 " << sk__rgba16_avx2 << ", " << sc.w;
      }
    }
  }
  MTLSetQuadFastPath(true);
  sk__rgba16_avx2 = avx2;
  for (sk_image_s* image : {a, b, stage, big}) release(image);
}

// A pass's first layer drawn "onto clear" stores what it stores over a
// cleared tile, whatever the tile held, and leaves the tile as it was
// outside the scissor: each kind of first draw (a layer alone, in another
// blend mode, with the stage, the stage alone, an image twice the tile's
// side, a layer alone at alpha 1), on the direct and the general paths, with quads on and off, AVX2
// on and off, over the whole tile and a part.
TEST_F(RenderTest, TheFirstLayerGoesOnAsOverZeroWhateverTheTileHeld) {
  std::mt19937 rng(9);
  auto random_pixels = [&](uint32_t side) {
    std::vector<uint16_t> px(size_t{side} * side * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
      const uint32_t a = rng() % 65536;
      px[i + 3] = static_cast<uint16_t>(a);
      for (int c = 0; c < 3; ++c) px[i + c] = static_cast<uint16_t>(rng() % (a + 1));
    }
    return px;
  };
  auto image_of = [&](const std::vector<uint16_t>& px, uint32_t side) {
    sk_image_s* image = sk_device_image_create(d, sk_format_rgba16, side, side, false);
    gpu_texture_get_native(image->tex)->replaceRegion(MTLRegionMake2D(0, 0, side, side), 0, px.data(), side * 8);
    image->needs_clear = false;
    return image;
  };
  const std::vector<uint16_t> held = random_pixels(256);
  sk_image_s *layer = image_of(random_pixels(256), 256), *stage = image_of(random_pixels(256), 256);
  sk_image_s* big = image_of(random_pixels(512), 512);
  struct First {
    sk_image_s *layer, *stage;
    int32_t blend;
    float alpha, opacity;
  };
  const First firsts[] = {{layer, nullptr, 0, 0.8f, 0},   {layer, nullptr, 2, 1.0f, 0}, {layer, stage, 0, 0.7f, 0.45f},
                          {nullptr, stage, 0, 0.65f, 0.8f}, {layer, stage, 1, 0.9f, 0.5f}, {big, stage, 0, 0.9f, 0.5f},
                          {big, nullptr, 0, 1.0f, 0},      {layer, nullptr, 0, 1.0f, 0}};
  struct Part {
    uint32_t x, y, w, h;
  };
  auto draw = [&](const First& f, const Part& p, bool onto_clear, uint32_t flags) {
    sk_image_s* dest = onto_clear ? image_of(held, 256) : tile();
    d->begin_updates();
    sk_render_s* r = sk_render_create(d, dest, (onto_clear ? sk_render_flag_load : sk_render_flag_clear) | flags);
    if (flags & sk_render_flag_stencil) r->encoder->setDepthStencilState(static_cast<sk_device_metal*>(d)->depth_default);
    sk_render_set_scissor(r, p.x, p.y, p.w, p.h);
    sk_render_composite(r, dest, f.layer, nullptr, f.stage, f.blend, f.alpha, f.opacity, onto_clear);
    sk_render_end(r);
    release(r);
    d->end_updates();
    std::vector<uint16_t> out = pixels(dest);
    release(dest);
    return out;
  };
  const bool avx2 = sk__rgba16_avx2;
  for (const Part& p : {Part{0, 0, 256, 256}, Part{37, 5, 150, 201}}) {
    for (size_t i = 0; i < std::size(firsts); ++i) {
      std::vector<uint16_t> want = draw(firsts[i], p, false, sk_render_flag_stencil);
      for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x)
          if (x < p.x || y < p.y || x >= p.x + p.w || y >= p.y + p.h)
            std::copy_n(&held[(size_t{y} * 256 + x) * 4], 4, &want[(size_t{y} * 256 + x) * 4]);
      for (uint32_t flags : {uint32_t{0}, uint32_t{sk_render_flag_stencil}})
        for (bool quads : {true, false})
          for (bool wide : {true, false}) {
            MTLSetQuadFastPath(quads);
            sk__rgba16_avx2 = wide && avx2;
            EXPECT_EQ(draw(firsts[i], p, true, flags), want)
                << "first draw " << i << ", part " << p.w << ", general " << flags << ", quads " << quads
                << ", AVX2 " << sk__rgba16_avx2;
          }
    }
  }
  MTLSetQuadFastPath(true);
  sk__rgba16_avx2 = avx2;
  for (sk_image_s* image : {layer, stage, big}) release(image);
}

TEST_F(RenderTest, SupersampleNeedsAClearedTileOfTheRightKind) {
  sk_image_s* small = sk_device_image_create(d, sk_format_rgba16, 128, 128, false);
  d->begin_updates();
  EXPECT_DEATH(sk_render_create(d, small, sk_render_flag_supersample | sk_render_flag_clear), "256");
  EXPECT_DEATH(sk_render_create(d, small, sk_render_flag_supersample), "flag_clear");
  d->end_updates();
  EXPECT_DEATH(sk_render_create(d, small, 0), "commandBuffer");
  release(small);
}

}  // namespace
