// The stamp brush's shaders drawn directly with im_draw_stamps_new: where
// a rotated, mirrored, non-square stamp lands, pattern modulation and the
// colour mixing lerp along the span.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "gpu/gpu_metal.h"
#include "gpu/im.h"
#include "gpu/shaders/im_dab_rows.h"
#include "platform/metal/metal.h"
#include "platform/metal/metal_execution.h"
#include "raster/im_stage.h"

namespace {

constexpr uint32_t kTile = 128;
constexpr int kNib = 64;

struct Stamp {
  float x, y, rx, ry, angle, px = 0, py = 0, pa = 0, ps = 1;
  float r = 1, g = 1, b = 1, flow = 1, azi = 0, elev = 0, pressure = 1, place = 1;
};
static_assert(sizeof(Stamp) == 68);

// The 28 vertex uniforms: tile (0, 0) of kTile pixels.
struct Uniforms {
  float tile[4] = {0, 0, kTile, kTile};
  float transform[6] = {2.0f / kTile, 0, 0, 2.0f / kTile, -1, -1};
  float mix_window[4] = {0, 0, kTile, kTile};
  float prev_origin[2] = {0, 0};
  float pattern_scale = 1, pattern_scatter = 0, pattern_strength = 1, pattern_aspect = 1;
  float jitter[2] = {0, 0};
  float tilt_fade = 0;
  float prev[5] = {0, 0, 0, 0, 0};
};
static_assert(sizeof(Uniforms) == 112);

class StampShaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MTLSetSynchronousExecution(true);
    gpu_setup_desc desc;
    gpu_setup(&desc);
    im_prewarm();
  }
  void TearDown() override {
    for (gpu_texture t : textures) gpu_destroy_texture(t);
    MTLSetSynchronousExecution(false);
    MTLWaitUntilIdle();
  }

  // mips 0: the full chain, built from level 0.
  gpu_texture make(gpu_format f, uint32_t w, uint32_t h, const void* bits, uint32_t bpp,
                   bool target = false, uint32_t mips = 1) {
    gpu_texture_desc d;
    d.dims_x = w;
    d.dims_y = h;
    d.format = f;
    d.mips = mips;
    d.render_target = target;
    gpu_texture t = gpu_create_texture(&d);
    if (bits) gpu_texture_set_bits(t, 0, 0, w * h * bpp, bits, 0);
    textures.push_back(t);
    if (mips != 1) {
      gpu_cmdbuf cmds = gpu_cmdbuf_begin("mips");
      gpu_encoder blit = gpu_blit_begin(cmds);
      gpu_blit_generate_mips(blit, t);
      gpu_blit_end(blit);
      gpu_destroy_encoder(blit);
      gpu_cmdbuf_commit(cmds);
      gpu_destroy_cmdbuf(cmds);
      MTLWaitUntilIdle();
    }
    return t;
  }
  // A single-channel texture from a function of the texel.
  gpu_texture r8(uint32_t w, uint32_t h, const std::function<uint8_t(int, int)>& f,
                 uint32_t mips = 1) {
    std::vector<uint8_t> px(size_t{w} * h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) px[y * w + x] = f(int(x), int(y));
    return make(gpu_format_r8unorm, w, h, px.data(), 1, false, mips);
  }
  gpu_texture half_colour(uint32_t w, uint32_t h, const std::function<std::vector<float>(int, int)>& f) {
    std::vector<uint16_t> px(size_t{w} * h * 4);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        std::vector<float> c = f(int(x), int(y));
        for (int i = 0; i < 4; ++i) px[(y * w + x) * 4 + i] = mtl_float_to_half(c[i]);
      }
    return make(gpu_format_rgba16f, w, h, px.data(), 8);
  }

  // Draws the stamps into a cleared kTile-square RGBA16F target and returns
  // its pixels as floats (4 per pixel).
  std::vector<float> draw(const std::vector<Stamp>& stamps, im_stamps_new_opts_s o,
                          const Uniforms& u = Uniforms(), float strength = 1) {
    std::vector<uint16_t> h = draw_bits(stamps, o, gpu_format_rgba16f, u, strength);
    std::vector<float> out(h.size());
    for (size_t i = 0; i < h.size(); ++i) out[i] = mtl_half_to_float(h[i]);
    return out;
  }
  // The same into a half-float target of either format: its stored bits.
  // With `under`, the target starts at those bits instead of cleared.
  std::vector<uint16_t> draw_bits(const std::vector<Stamp>& stamps, im_stamps_new_opts_s o,
                                  gpu_format format, const Uniforms& u = Uniforms(),
                                  float strength = 1, const std::vector<uint16_t>* under = nullptr) {
    const uint32_t channels = format == gpu_format_r16f ? 1 : 4;
    gpu_texture target = make(format, kTile, kTile, under ? under->data() : nullptr, 2 * channels, true);
    gpu_buffer_desc bd;
    bd.bytes = uint32_t(stamps.size() * sizeof(Stamp));
    bd.usage = gpu_usage_dynamic;
    gpu_buffer vb = gpu_create_buffer(&bd);
    gpu_buffer_update(vb, bd.bytes, stamps.data());
    const float fs[5] = {0, 0, 0, strength, 0};
    o.vb = vb;
    o.count = uint32_t(stamps.size());
    o.vs_uniforms = &u;
    o.fs_uniforms = fs;
    gpu_cmdbuf cmds = gpu_cmdbuf_begin("stamp test");
    gpu_render_desc rd;
    rd.color = target;
    rd.color_load = under ? gpu_load_load : gpu_load_clear;
    rd.color_store = gpu_store_store;
    gpu_encoder enc = gpu_render_begin(cmds, &rd);
    im_draw_stamps_new(enc, &o);
    gpu_render_end(enc);
    gpu_destroy_encoder(enc);
    gpu_cmdbuf_commit(cmds);
    gpu_destroy_cmdbuf(cmds);
    MTLWaitUntilIdle();
    std::vector<uint16_t> h(size_t{kTile} * kTile * channels);
    gpu_texture_read(target, h.data());
    gpu_destroy_buffer(vb);
    return h;
  }
  static const float* at(const std::vector<float>& px, int x, int y) {
    return &px[(size_t(y) * kTile + size_t(x)) * 4];
  }

  std::vector<gpu_texture> textures;
};

// Whether the quadrant nib covers canvas point (x, y) (pixel centre) under
// the stamp, by inverting the stamp's placement: -1 for "too close to an
// edge to say".
int expected_cover(const Stamp& s, float x, float y) {
  float dx = x - s.x, dy = y - s.y;
  float c = std::cos(s.angle), sn = std::sin(s.angle);
  float lx = dx * c + dy * sn, ly = -dx * sn + dy * c;  // rotate back by -angle
  float u = (lx / s.rx + 1) / 2, v = (ly / s.ry + 1) / 2;
  float mu = 1.5f / (2 * std::fabs(s.rx)), mv = 1.5f / (2 * std::fabs(s.ry));
  auto near = [](float a, float b, float m) { return std::fabs(a - b) < m; };
  if (near(u, 0, mu) || near(u, 0.5f, mu) || near(u, 1, mu) || near(v, 0, mv) || near(v, 0.5f, mv) ||
      near(v, 1, mv))
    return -1;
  return (u > 0 && u < 0.5f && v > 0 && v < 0.5f) ? 1 : 0;
}

// The nib covers only its first quadrant (texture u < 0.5, v < 0.5), so
// rotation, mirroring and scale all show. Each stamp is drawn plain and
// through the mixing path with a mix whose colour is its own canvas
// position (red x / 128, green y / 128): both must put the quadrant where
// the inverse mapping says, and the mixed one must take the colour of the
// canvas pixel it covers.
TEST_F(StampShaderTest, RotatedMirroredNonSquareStampLandsWhereItShould) {
  gpu_texture nib = r8(kNib, kNib, [](int x, int y) { return (x < kNib / 2 && y < kNib / 2) ? 255 : 0; });
  gpu_texture where = half_colour(kTile, kTile, [](int x, int y) {
    return std::vector<float>{(x + 0.5f) / kTile, (y + 0.5f) / kTile, 0, 1};
  });
  const float pi = 3.14159265f;
  const Stamp cases[] = {
      {64, 64, 40, 20, 0},          {64, 64, 40, 20, pi / 2},   {64, 64, -40, 20, 0},
      {64, 64, 30, -45, pi / 6},    {60, 70, -25, -35, -pi / 3}, {64, 64, 50, 12, 2.5f},
  };
  for (const Stamp& st : cases) {
    for (bool mixed : {false, true}) {
      im_stamps_new_opts_s o = {};
      o.nib_tex = nib;
      if (mixed) o.mix_tex0 = o.mix_tex1 = where;
      o.stamp_flags = mixed ? 16 : 0;
      std::vector<float> px = draw({st}, o);
      int checked = 0;
      for (int y = 0; y < int(kTile); ++y)
        for (int x = 0; x < int(kTile); ++x) {
          int want = expected_cover(st, x + 0.5f, y + 0.5f);
          if (want < 0) continue;
          ++checked;
          const float* c = at(px, x, y);
          const std::string where_ = std::to_string(x) + "," + std::to_string(y) + " angle " +
                                     std::to_string(st.angle) + (mixed ? " mixed" : " plain");
          if (!want) {
            ASSERT_LT(c[3], 0.05f) << where_;
            continue;
          }
          ASSERT_GT(c[3], 0.95f) << where_;
          if (!mixed) continue;
          ASSERT_NEAR(c[0], (x + 0.5f) / kTile, 0.01f) << where_;
          ASSERT_NEAR(c[1], (y + 0.5f) / kTile, 0.01f) << where_;
        }
      EXPECT_GT(checked, 10000);
    }
  }
}

// A repeating pattern of vertical stripes 8 pixels wide (dark, then
// bright) lying on the canvas modulates a full nib, per mode and strength.
TEST_F(StampShaderTest, PatternModulatesTheNib) {
  gpu_texture nib = r8(kNib, kNib, [](int, int) { return 255; });
  gpu_texture pattern = r8(16, 16, [](int x, int) { return x < 8 ? 0 : 255; });
  const struct {
    int mode;
    float strength, dark, bright;
  } cases[] = {
      {1, 1, 0, 1}, {1, 0.5f, 0.5f, 1}, {2, 0.25f, 0.75f, 1}, {5, 1, 0, 1}, {6, 1, 0, 1},
  };
  for (const auto& c : cases) {
    im_stamps_new_opts_s o = {};
    o.nib_tex = nib;
    o.pattern_tex = pattern;
    o.pattern_mode = c.mode;
    Uniforms u;
    u.pattern_scale = 1.0f / 16;  // one pattern texel per canvas pixel
    u.pattern_strength = c.strength;
    std::vector<float> px = draw({{64, 64, 60, 60, 0}}, o, u);
    for (int x : {19, 36, 67}) EXPECT_NEAR(at(px, x, 64)[3], c.dark, 0.02f) << c.mode << " " << x;
    for (int x : {28, 44, 76}) EXPECT_NEAR(at(px, x, 64)[3], c.bright, 0.02f) << c.mode << " " << x;
  }
}

// Mean colours (mix mode 1): each stamp takes previous + (current -
// previous) x its place in the span. Texture mixes (mix mode 2) follow the
// window: the current mix's left half is green, its right half blue.
TEST_F(StampShaderTest, MixLerpsByPlaceAndFollowsTheWindow) {
  gpu_texture nib = r8(kNib, kNib, [](int, int) { return 255; });
  gpu_texture red = half_colour(1, 1, [](int, int) { return std::vector<float>{1, 0, 0, 1}; });
  gpu_texture blue = half_colour(1, 1, [](int, int) { return std::vector<float>{0, 0, 1, 1}; });
  std::vector<Stamp> stamps;
  for (float place : {0.25f, 0.5f, 1.0f}) {
    Stamp s{20 + 40 * place * 2 - 20, 30, 8, 8, 0};
    s.r = s.g = s.b = 0.5f;
    s.flow = 0.5f;
    s.place = place;
    stamps.push_back(s);
  }
  im_stamps_new_opts_s o = {};
  o.nib_tex = nib;
  o.mix_tex0 = red;
  o.mix_tex1 = blue;
  o.stamp_flags = 64;
  std::vector<float> px = draw(stamps, o);
  for (const Stamp& s : stamps) {
    const float* c = at(px, int(s.x), int(s.y));
    EXPECT_NEAR(c[0], 0.5f * (1 - s.place), 0.01f) << s.place;
    EXPECT_NEAR(c[2], 0.5f * s.place, 0.01f) << s.place;
    EXPECT_NEAR(c[3], 0.5f, 0.01f) << s.place;
  }

  gpu_texture halves = half_colour(64, 64, [](int x, int) {
    return x < 32 ? std::vector<float>{0, 1, 0, 1} : std::vector<float>{0, 0, 1, 1};
  });
  o.mix_tex0 = o.mix_tex1 = halves;
  o.stamp_flags = 16;
  Uniforms u;
  const float window[4] = {32, 0, 64, 64};  // canvas x 32..64 green, 64..96 blue
  std::copy(window, window + 4, u.mix_window);
  px = draw({{64, 32, 30, 30, 0}}, o, u);
  EXPECT_NEAR(at(px, 50, 32)[1], 1, 0.01f);
  EXPECT_NEAR(at(px, 80, 32)[2], 1, 0.01f);
  EXPECT_NEAR(at(px, 80, 32)[1], 0, 0.01f);
}

// Upright and turned stamps of every size, overlapping, some across the
// tile's edge, on a soft nib with and without mips (small stamps sample
// its smaller levels): the fast path for instanced quads (one primitive per
// stamp, the plain stamp writing the tile itself) must store the bits the
// general path (two triangles, span by span) stores, on both tile formats
// and at any worker count.
TEST_F(StampShaderTest, FastPathStoresTheBitsOfTheGeneralPath) {
  auto soft = [](int x, int y) {
    float dx = (x + 0.5f) / kNib - 0.5f, dy = (y + 0.5f) / kNib - 0.5f;
    return uint8_t(std::lround(255 * std::fmax(0.0f, 1 - 2 * std::sqrt(dx * dx + dy * dy))));
  };
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(0, 1);
  std::vector<Stamp> stamps;
  for (int i = 0; i < 300; ++i) {
    float r = i % 3 == 0 ? 0.5f + 3 * unit(rng) : i % 3 == 1 ? 4 + 12 * unit(rng) : 16 + 40 * unit(rng);
    Stamp st{-20 + (kTile + 40) * unit(rng), -20 + (kTile + 40) * unit(rng), r, r, 0};
    if (i % 4 == 1) st.angle = 6.2831853f * unit(rng);  // turned
    if (i % 4 == 2) st.rx = -st.rx * (0.5f + unit(rng));  // mirrored, not square
    if (i % 8 == 3) st.x = std::round(st.x), st.y = std::round(st.y);  // on pixel corners
    st.r = unit(rng), st.g = unit(rng), st.b = unit(rng), st.flow = 0.1f + 0.9f * unit(rng);
    if (i % 12 == 7) st.g = 0.0f, st.b = -0.0f;  // upright, with channels of either zero
    stamps.push_back(st);
  }
  im_stamps_new_opts_s o = {};
  for (uint32_t mips : {1u, 0u}) {
    o.nib_tex = r8(kNib, kNib, soft, mips);
    for (gpu_format format : {gpu_format_r16f, gpu_format_rgba16f}) {
      MTLSetQuadFastPath(false);
      const std::vector<uint16_t> general = draw_bits(stamps, o, format, Uniforms(), 0.8f);
      MTLSetQuadFastPath(true);
      for (unsigned workers : {1u, 3u}) {
        MTLSetWorkerCount(workers);
        const std::vector<uint16_t> fast = draw_bits(stamps, o, format, Uniforms(), 0.8f);
        size_t differ = 0;
        for (size_t i = 0; i < fast.size(); ++i) differ += fast[i] != general[i];
        EXPECT_EQ(differ, 0u) << "mips " << mips << ", format " << int(format) << ", " << workers
                              << " workers";
      }
      MTLSetWorkerCount(0);
    }
  }
  size_t painted = 0;
  for (uint16_t h : draw_bits(stamps, o, gpu_format_r16f)) painted += h != 0;
  EXPECT_GT(painted, size_t{kTile} * kTile / 2);
}

// Upright plain stamps on a one-channel half-float tile go through the
// fused rows (the texel columns of a span worked out once for all its
// rows): over a ground of varied bits, they store the bits of the block
// path, for nibs and stamps of the sizes the table gives.
TEST_F(StampShaderTest, FusedRowsStoreTheBitsOfTheBlockPath) {
  struct Case {
    const char* name;
    int nib;           // the nib's side in texels
    float rMin, rMax;  // half the stamp's side, in pixels
    bool signedZero;   // a colour channel of -0 (each row works its colour out)
  };
  const Case cases[] = {
      {"small stamps on a 64-texel nib", 64, 2, 12, false},
      {"stamps larger than the nib", 16, 10, 60, false},
      {"a nib squeezed many texels to a pixel (columns past a window)", 256, 3, 8, false},
      {"stamps larger than the tile, across its edges", 64, 70, 200, false},
      {"a colour channel of -0", 64, 2, 30, true},
  };
  std::vector<uint16_t> under(size_t{kTile} * kTile);
  for (size_t i = 0; i < under.size(); ++i) under[i] = uint16_t(0x3000 + (i * 131) % 0x0c00);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int side = c.nib;
    auto soft = [side](int x, int y) {
      float dx = (x + 0.5f) / float(side) - 0.5f, dy = (y + 0.5f) / float(side) - 0.5f;
      return uint8_t(std::lround(255 * std::fmax(0.0f, 1 - 2 * std::sqrt(dx * dx + dy * dy))));
    };
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<Stamp> stamps;
    for (int i = 0; i < 60; ++i) {
      const float r = c.rMin + (c.rMax - c.rMin) * unit(rng);
      Stamp st{-20 + (kTile + 40) * unit(rng), -20 + (kTile + 40) * unit(rng), r, r * (0.5f + unit(rng)), 0};
      if (i % 5 == 2) st.rx = -st.rx;  // mirrored
      st.r = unit(rng), st.flow = 0.1f + 0.9f * unit(rng);
      if (c.signedZero && i % 2) st.r = -0.0f;
      stamps.push_back(st);
    }
    im_stamps_new_opts_s o = {};
    o.nib_tex = r8(uint32_t(side), uint32_t(side), soft);
    im_dab_rows_set_enabled(false);
    const std::vector<uint16_t> block = draw_bits(stamps, o, gpu_format_r16f, Uniforms(), 0.8f, &under);
    im_dab_rows_set_enabled(true);
    EXPECT_NE(block, under);
    const std::vector<uint16_t> fused = draw_bits(stamps, o, gpu_format_r16f, Uniforms(), 0.8f, &under);
    size_t differ = 0;
    for (size_t i = 0; i < fused.size(); ++i) differ += fused[i] != block[i];
    EXPECT_EQ(differ, 0u);
  }
}

}  // namespace
