// The small numeric parts every device must compute alike: response curves,
// input sets, the seeded random source and the texture generator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/metal/metal.h"
#include "sk/sk_curve.h"
#include "sk/sk_device_metal.h"
#include "sk/sk_image.h"
#include "sk/sk_input_set.h"
#include "sk/sk_rand.h"
#include "sk/sk_state.h"
#include "sk/sk_texgen.h"

namespace {

sk_curve* curve(std::initializer_list<sk_curve::point> pts) {
  sk_curve* c = sk_curve_create();
  for (auto p : pts) sk_curve_point_add(c, p.x, p.y);
  return c;
}

TEST(SkCurve, EvaluatesLinesSplinesAndHoldsTheEnds) {
  struct Case {
    std::vector<sk_curve::point> pts;
    float x, y;
  };
  const Case cases[] = {
      {{}, 0.5f, 0},                             // no point
      {{{0, 0.2f}, {1, 1}}, 0.5f, 0.6f},         // the line
      {{{0, 0.2f}, {1, 1}}, -1, 0.2f},           // before the first point
      {{{0, 0.2f}, {1, 1}}, 2, 1},               // after the last
      {{{0, -3}, {1, 7}}, -1, 0},                // ends held in [0, 1]
      {{{0, 0}, {0.33f, 0.5f}, {0.66f, 0.5f}, {1, 1}}, 0.33f, 0.5f},  // on a point: exactly
      {{{0, 0}, {0.5f, 1}, {1, 0}}, 0.25f, 0.5625f},  // Catmull-Rom, t = 0.5
      {{{0, 0}, {0.5f, 1.5f}, {1, 0}}, 0.5f, 1},      // spline held in [0, 1]
  };
  for (const Case& c : cases) {
    sk_curve* k = sk_curve_create();
    for (auto p : c.pts) sk_curve_point_add(k, p.x, p.y);
    EXPECT_FLOAT_EQ(sk_curve_evaluate(k, c.x), c.y) << c.pts.size() << " points at " << c.x;
    sk_curve* copy = sk_curve_clone(k);
    sk_curve_destroy(k);
    EXPECT_FLOAT_EQ(sk_curve_evaluate(copy, c.x), c.y);
    sk_curve_destroy(copy);
  }
  EXPECT_EQ(sk_curve_clone(nullptr), nullptr);
  sk_curve_destroy(nullptr);
}

TEST(SkInputSet, EachKindTransformsItsRawValueBeforeTheCurve) {
  // The identity curve shows what each kind feeds it.
  struct Case {
    uint32_t kind;
    float param;  // fade_steps for kind 3
    bool wrap;
    float raw, fed;
  };
  const float pi = 3.14159265f;
  const Case cases[] = {
      {0, 0, false, 0, 0.5f},          {0, 0, false, pi / 2, 0.75f},
      {1, 200, false, 50, 0.25f},      {1, 200, true, 450, 0.25f},
      {2, 10, false, 30, 1},           {3, 100, true, 250, 0.5f},
      {3, 100, false, 250, 1},         {4, 0, false, 0.3f, 0.3f},
      {6, 100, false, 40, 0.4f},       {9, 2, false, 1, 0.5f},
      {10, 0, false, 0.7f, 0.7f},      {4, 0, false, -2, 0},
      {4, 0, false, std::numeric_limits<float>::quiet_NaN(), 0},  // a NaN input feeds 0
  };
  for (const Case& c : cases) {
    sk_input_set* set = sk_input_set_create();
    if (c.kind == 3)
      set->params[3].steps = static_cast<int32_t>(c.param);
    else if (c.param != 0)
      set->params[c.kind].f = c.param;
    set->params[c.kind].wrap = c.wrap;
    sk_input_set_set_curve(set, c.kind, curve({{0, 0}, {1, 1}}));
    set->min = 2;
    set->max = 4;
    float raw[sk_input_kind_count] = {};
    raw[c.kind] = c.raw;
    EXPECT_NEAR(sk_input_set_evaluate(set, raw), 2 + 2 * c.fed, 1e-5) << "kind " << c.kind << " raw " << c.raw;
    sk_input_set_destroy(set);
  }
}

TEST(SkInputSet, DefaultsCurvesMultiplyAndClonesAreDeep) {
  sk_input_set* set = sk_input_set_create();
  EXPECT_EQ(set->params[1].f, 200.0f);
  EXPECT_EQ(set->params[3].steps, 100);
  EXPECT_EQ(set->params[6].f, 100.0f);
  EXPECT_EQ(set->params[9].f, 2.0f);
  float raw[sk_input_kind_count] = {};
  EXPECT_EQ(sk_input_set_evaluate(set, raw), 1.0f);  // no curve: max
  sk_input_set_set_curve(set, sk_input_pressure, curve({{0, 0}, {1, 1}}));
  sk_input_set_set_curve(set, sk_input_tilt, curve({{0, 0.5f}, {1, 0.5f}}));
  raw[sk_input_pressure] = 0.5f;
  EXPECT_FLOAT_EQ(sk_input_set_evaluate(set, raw), 0.25f);
  sk_input_set* copy = sk_input_set_clone(set);
  ASSERT_NE(copy->curves[sk_input_pressure], set->curves[sk_input_pressure]);
  sk_input_set_destroy(set);  // the copy keeps its own curves
  EXPECT_FLOAT_EQ(sk_input_set_evaluate(copy, raw), 0.25f);
  sk_input_set_destroy(copy);
  sk_input_set_destroy(nullptr);
}

TEST(SkRand, SeedZeroIsTheFixedSeedAndClonesContinueTheSequence) {
  sk_rand* a = sk_rand_create(0);
  sk_rand* b = sk_rand_create(0x3C6EF35F);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(sk_rand_next(a), sk_rand_next(b));
  sk_rand* c = sk_rand_clone(a);
  for (int i = 0; i < 100; ++i) {
    float f = sk_rand_float(a);
    ASSERT_EQ(f, sk_rand_float(c));
    ASSERT_TRUE(f >= 0 && f <= 1);
  }
  EXPECT_EQ(sk_rand_clone(nullptr), nullptr);
  for (sk_rand* r : {a, b, c}) sk_rand_destroy(r);
}

// ---- texture generator ---------------------------------------------------------

sk_texgen_params tex(uint32_t kind, float p0, float p1 = 0, float p2 = 0, float p3 = 0) {
  sk_texgen_params p;
  p.kind = kind;
  p.p[0] = p0, p.p[1] = p1, p.p[2] = p2, p.p[3] = p3;
  return p;
}

TEST(SkTexgen, HardRoundIsADiscOfHalfTheSize) {
  std::vector<uint16_t> px = sk__texgen_bits(tex(sk_texgen_round, 1, 1), 256);
  ASSERT_EQ(px.size(), 256u * 256u);
  int wrong = 0;
  for (int j = 0; j < 256; ++j)
    for (int k = 0; k < 256; ++k) {
      double r = std::hypot(k + 0.5 - 128, j + 0.5 - 128);
      wrong += px[j * 256 + k] != (r < 128 ? 65535 : 0);
    }
  EXPECT_EQ(wrong, 0);
}

TEST(SkTexgen, RectOfHalfHeightFillsOnlyTheMiddleRows) {
  std::vector<uint16_t> px = sk__texgen_bits(tex(sk_texgen_rect, 0.5f, 0.9f), 256);
  for (int j = 0; j < 256; ++j) {
    bool middle = j >= 64 && j < 192;
    int lit = 0;
    for (int k = 0; k < 256; ++k) lit += px[j * 256 + k] != 0;
    EXPECT_EQ(lit, middle ? 256 : 0) << "row " << j;
  }
  EXPECT_EQ(px[128 * 256 + 128], 65535);
}

TEST(SkTexgen, OddSettingsGiveDefinedPixels) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    sk_texgen_params p;
    int lit_min, lit_max;  // pixels that are not 0
  };
  const Case cases[] = {
      {"round of zero aspect", tex(sk_texgen_round, 0, 0.5f), 0, 0},
      // Rows flattened onto the middle one.
      {"round of infinite aspect", tex(sk_texgen_round, inf, 1), 64 * 64, 64 * 64},
      {"round of negative hardness", tex(sk_texgen_round, 1, -5), 1, 64 * 64},
      {"rect of zero height", tex(sk_texgen_rect, 0, 1), 0, 0},
      {"rect of full hardness", tex(sk_texgen_rect, 1, 1), 64 * 64, 64 * 64},
      {"polygon of zero aspect", tex(sk_texgen_polygon, 0, 0.5f, 0.5f, 5), 0, 64 * 64},
      {"polygon whose edges cancel", tex(sk_texgen_polygon, 1, 1, 1, 5), 0, 64 * 64},
      {"polygon with E = 0", tex(sk_texgen_polygon, 1, -0.95803f, 0, 4), 0, 64 * 64},
      {"polygon of huge sides", tex(sk_texgen_polygon, 1, 0.2f, 0.2f, 1e30f), 1, 64 * 64},
      {"polygon of negative sides", tex(sk_texgen_polygon, 1, 0.2f, 0.2f, -1e30f), 1, 64 * 64},
      {"dots of huge density", tex(sk_texgen_dots, 1e30f), 1, 64 * 64},
      {"dots of NaN density", tex(sk_texgen_dots, nan), 0, 0},
      {"round of NaN hardness", tex(sk_texgen_round, 1, nan), 0, 64 * 64},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> px = sk__texgen_bits(c.p, 64);
    ASSERT_EQ(px.size(), 64u * 64u) << c.name;
    int lit = 0;
    for (uint16_t v : px) lit += v != 0;
    EXPECT_GE(lit, c.lit_min) << c.name;
    EXPECT_LE(lit, c.lit_max) << c.name;
    EXPECT_EQ(sk__texgen_bits(c.p, 64), px) << c.name << ": not the same twice";
  }
  EXPECT_TRUE(sk__texgen_bits(tex(5, 1), 64).empty());  // no such shape: no image
}

TEST(SkTexgen, TheDeviceImageHoldsTheGeneratedValues) {
  sk_state_s* s = sk_state_create(256, 256);
  auto mtl = MTLCreateSystemDefaultDevice();
  sk_device_set(s, mtl, mtl->newCommandQueue());
  sk_texgen_params p = tex(sk_texgen_polygon, 1, 0.2f, 0.3f, 6);
  sk_image_s* image = sk_texgen_run(sk_state_get_device(s), p, 256);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(sk_image_get_format(image), sk_format_r16);
  EXPECT_EQ(sk_image_get_width(image), 256u);
  uint8_t* bits = sk_image_get_bits(image);
  std::vector<uint16_t> want = sk__texgen_bits(p, 256);
  EXPECT_EQ(std::memcmp(bits, want.data(), want.size() * 2), 0);
  delete[] bits;
  release(image);
  EXPECT_EQ(sk_texgen_run(sk_state_get_device(s), tex(7, 1), 256), nullptr);  // no such shape
  MTLWaitUntilIdle();
  sk_state_destroy(s);
}

}  // namespace
