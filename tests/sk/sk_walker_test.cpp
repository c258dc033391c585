// Strokes and the stroke walker: time-window smoothing, sampling at the
// tool's spacing, the values a sample carries, and restarting a walk from a
// copied state, which must repeat the samples and random draws exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "sk/sk_stroke.h"

namespace {

sk_point_t pt(float x, float y, double time, float pressure = 1, float azimuth = 0) {
  sk_point_t p;
  sk_point_init(&p);
  p.pos_x = x, p.pos_y = y, p.time = time, p.pressure = pressure, p.tilt_x = azimuth;
  return p;
}

struct Stroke {
  explicit Stroke(std::initializer_list<sk_point_t> pts) {
    for (const auto& p : pts) sk_stroke_add_point(s, p);
  }
  ~Stroke() { sk_stroke_destroy(s); }
  sk_stroke_s* s = sk_stroke_create();
};

struct Sample {
  float x, y, u;
  float inputs[sk_input_kind_count];
  bool operator==(const Sample& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

// Walks with a constant spacing; records every sample.
std::vector<Sample> walk(const sk_stroke_s* s, sk_stroke_advance_state* st, float spacing, float window = 0) {
  std::vector<Sample> out;
  sk__stroke_walk(
      s, st,
      [&](float x, float y) {
        Sample smp{x, y, 0, {}};
        std::memcpy(smp.inputs, st->inputs, sizeof smp.inputs);
        out.push_back(smp);
        return spacing;
      },
      window);
  return out;
}

TEST(SkStrokeWalk, TwoPointsTenApartAreSampledEveryTwoPixelsNonePastTheEnd) {
  Stroke k{pt(0, 0, 0), pt(10, 0, 0.1)};
  sk_rand rand;
  sk_rand_seed(&rand, 1);
  sk_stroke_advance_state st = sk__stroke_fresh_state(k.s, rand);
  std::vector<Sample> got = walk(k.s, &st, 2);
  ASSERT_EQ(got.size(), 5u);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, 2.0f * i, 1e-4) << i;
    EXPECT_EQ(got[i].y, 0.0f);
    EXPECT_EQ(got[i].inputs[sk_input_samples], i + 1.0f);
    EXPECT_NEAR(got[i].inputs[sk_input_distance], i == 0 ? 0 : 2.0f * i, 1e-4);  // a fresh state's spacing is 0
  }
  EXPECT_EQ(st.index, 2);
  EXPECT_EQ(st.t, 0.0f);
  // Nothing is left to walk.
  EXPECT_TRUE(walk(k.s, &st, 2).empty());
}

TEST(SkStrokeWalk, SamplesOnlyOnceTheSpacingIsReached) {
  Stroke one{pt(5, 5, 0)};
  const sk_stroke_advance_state fresh = sk__stroke_fresh_state(one.s, sk_rand{1, 2});
  sk_stroke_advance_state here = fresh;
  EXPECT_TRUE(walk(one.s, &here, 2).empty());  // the point is where the state stands
  sk_stroke_advance_state away = fresh;
  away.x = 2;  // three pixels off, spacing 2: one sample, two pixels along
  away.spacing = 2;
  std::vector<Sample> got = walk(one.s, &away, 2);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NEAR(got[0].x, 4, 1e-5);
  away = fresh;
  away.x = 4;
  away.spacing = 2;
  EXPECT_TRUE(walk(one.s, &away, 2).empty());
}

TEST(SkStrokeWalk, ASpacingBelowAOneSixtyFourthPixelIsRaisedToIt) {
  // A tool asking for 0 (a pixel tool of size 0) would sample one place for
  // ever; at 1/64 pixel, 10 pixels take about 500 samples.
  Stroke k{pt(0, 0, 0), pt(10, 0, 0.1)};
  for (float spacing : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
    sk_stroke_advance_state st = sk__stroke_fresh_state(k.s, sk_rand{1, 2});
    std::vector<Sample> got = walk(k.s, &st, spacing);
    ASSERT_GT(got.size(), 450u) << spacing;
    ASSERT_LT(got.size(), 650u) << spacing;
    EXPECT_NEAR(got[2].x - got[1].x, sk_stroke_min_spacing, 1e-5);
  }
}

TEST(SkStrokeWalk, ASegmentTooLongForFloatStepsStillEnds) {
  Stroke k{pt(0, 0, 0), pt(3e9f, 0, 0.1)};
  sk_stroke_advance_state st = sk__stroke_fresh_state(k.s, sk_rand{1, 2});
  std::vector<Sample> got = walk(k.s, &st, 1e8f);
  EXPECT_EQ(st.index, 2);
  EXPECT_LE(got.size(), 40u);
}

TEST(SkStrokeWalk, SamplesCarryInterpolatedPressureTiltAzimuthAndTime) {
  sk_point_t a = pt(0, 0, 1.0, 0.2f, 0.95f), b = pt(40, 0, 1.4, 1.0f, 0.05f);
  a.tilt_y = 0, b.tilt_y = 1;
  a.velocity = b.velocity = 2500;
  Stroke k{a, b};
  sk_stroke_advance_state st = sk__stroke_fresh_state(k.s, sk_rand{1, 2});
  std::vector<Sample> got = walk(k.s, &st, 1);
  ASSERT_GT(got.size(), 30u);
  float last_elapsed = -1, last_pressure = 0;
  for (const Sample& s : got) {
    float az = s.inputs[sk_input_azimuth];
    EXPECT_TRUE(az >= 0.95f || az <= 0.05f) << az;  // the short way round
    EXPECT_GE(s.inputs[sk_input_elapsed], last_elapsed);
    EXPECT_GE(s.inputs[sk_input_pressure], last_pressure);
    EXPECT_NEAR(s.inputs[sk_input_speed], std::tanh(1.0f), 1e-5);
    last_elapsed = s.inputs[sk_input_elapsed], last_pressure = s.inputs[sk_input_pressure];
  }
  EXPECT_NEAR(got.front().inputs[sk_input_elapsed], 0, 0.02);  // seconds since the first point
  EXPECT_GT(got.back().inputs[sk_input_elapsed], 0.3f);
  EXPECT_GT(got.back().inputs[sk_input_tilt], 0.8f);
  EXPECT_EQ(st.time, got.back().inputs[sk_input_elapsed]);
}

// A curvy stroke whose samples draw from the state's random source and pick
// their spacing from the draw.
TEST(SkStrokeWalk, AWalkRestartedFromAStateCopiedMidWalkRepeatsItExactly) {
  Stroke k{};
  for (int i = 0; i < 24; ++i)
    sk_stroke_add_point(k.s, pt(10.0f * i, 40 * std::sin(i * 0.7f), i / 60.0, 0.5f + 0.02f * i, 0.04f * i));
  sk_rand seed;
  sk_rand_seed(&seed, 77);
  auto run = [&](sk_stroke_advance_state* st, int copy_at, sk_stroke_advance_state* copy) {
    std::vector<Sample> out;
    sk__stroke_walk(
        k.s, st,
        [&](float x, float y) {
          Sample smp{x, y, sk_rand_float(&st->rand), {}};
          std::memcpy(smp.inputs, st->inputs, sizeof smp.inputs);
          out.push_back(smp);
          float spacing = 1 + 3 * smp.u;
          if (static_cast<int>(out.size()) == copy_at) *copy = *st, copy->spacing = spacing;
          return spacing;
        },
        0.05f);
    return out;
  };
  sk_stroke_advance_state st = sk__stroke_fresh_state(k.s, seed), copy;
  std::vector<Sample> whole = run(&st, 57, &copy);
  ASSERT_GT(whole.size(), 100u);
  std::vector<Sample> rest = run(&copy, -1, nullptr);
  ASSERT_EQ(rest.size(), whole.size() - 57);
  for (size_t i = 0; i < rest.size(); ++i) ASSERT_EQ(rest[i], whole[57 + i]) << "sample " << 57 + i;
  EXPECT_EQ(std::memcmp(&copy, &st, sizeof st), 0);  // and it ends in the same state
}

// The walk steps over parameter steps that surely end short of the next
// sample; placing every step's point instead must give the same samples
// and the same end state, bit for bit: strokes near the origin and far out,
// steps far below and far above the spacing, spacings that jump from
// sample to sample, smoothed and not.
TEST(SkStrokeWalk, SteppingOverShortStepsKeepsEverySample) {
  struct Case {
    const char* name;
    float x0, y0, scale;  // the stroke's origin and size
    int points;
    float spacing, jitter;  // the spacing, and how far a sample's draw moves it (times the spacing)
    float window;
  };
  const Case cases[] = {
      {"small stamps on a wave", 20, 30, 8, 60, 2, 0, 0},
      {"large stamps far out", 4000, 3900, 8, 60, 32, 0, 0},
      {"spacing jumping sample to sample", 100, 100, 6, 80, 3, 4, 0},
      {"smoothed", 50, 60, 9, 70, 5, 1, 0.05f},
      {"spacing below a step", 10, 10, 12, 30, 0.05f, 0.5f, 0},
      {"spacing over whole segments", 0, 0, 20, 40, 90, 0.5f, 0},
      {"a million pixels out", 1e6f, -1e6f, 40, 50, 7, 1, 0},
      {"points bunched and spread", 300, 200, 0.3f, 90, 1, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stroke k{};
    for (int i = 0; i < c.points; ++i) {
      const float reach = c.scale * (1 + (i % 7 == 3 ? 25.0f : 0.0f));  // now and then a long leg
      sk_stroke_add_point(k.s, pt(c.x0 + reach * i, c.y0 + 4 * c.scale * std::sin(i * 0.6f), i / 120.0,
                                  0.5f + 0.01f * i, 0.03f * i));
    }
    sk_rand seed;
    sk_rand_seed(&seed, 5);
    auto run = [&](bool each_step, sk_stroke_advance_state* st) {
      std::vector<Sample> out;
      auto fn = [&](float x, float y) {
        Sample smp{x, y, sk_rand_float(&st->rand), {}};
        std::memcpy(smp.inputs, st->inputs, sizeof smp.inputs);
        out.push_back(smp);
        return c.spacing * (1 + c.jitter * smp.u);
      };
      using F = decltype(fn);
      auto call = [](void* user, float x, float y) { return (*static_cast<F*>(user))(x, y); };
      if (each_step)
        sk__stroke_walk_each_step(k.s, st, call, &fn, c.window);
      else
        sk__stroke_walk(k.s, st, sk_stroke_walk_fn{call}, &fn, c.window);
      return out;
    };
    sk_stroke_advance_state skipping = sk__stroke_fresh_state(k.s, seed), stepping = skipping;
    const std::vector<Sample> got = run(false, &skipping), want = run(true, &stepping);
    ASSERT_GT(want.size(), 20u);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "sample " << i;
    EXPECT_EQ(std::memcmp(&skipping, &stepping, sizeof skipping), 0);
  }
}

TEST(SkStrokeWalk, TheLengthEstimateIsTheDistanceWalkedPlusWhatIsLeft) {
  Stroke k{pt(0, 0, 0), pt(30, 0, 0.1), pt(30, 40, 0.2)};
  sk_stroke_advance_state st = sk__stroke_fresh_state(k.s, sk_rand{1, 2});
  float whole = sk__stroke_estimate_length(k.s, st, 0);
  EXPECT_GT(whole, 50);
  EXPECT_LT(whole, 70);
  walk(k.s, &st, 1);
  EXPECT_NEAR(sk__stroke_estimate_length(k.s, st, 0), st.inputs[sk_input_distance], 1e-4);  // nothing left
  // Half way: walked plus left is about the whole.
  sk_stroke_advance_state half = sk__stroke_fresh_state(k.s, sk_rand{1, 2});
  half.index = 1, half.t = 0.5f;
  half.inputs[sk_input_distance] = 25;
  sk_stroke_advance_state before = half;
  EXPECT_GT(sk__stroke_estimate_length(k.s, half, 0), 25 + 30);
  EXPECT_EQ(std::memcmp(&before, &half, sizeof half), 0);
}

// ---- smoothing -----------------------------------------------------------------

TEST(SkStrokeSmooth, WindowsAverageByTimeForwardOrRoundTheEnds) {
  // A closed square drawn in 0.3 s.
  Stroke k{pt(0, 0, 0), pt(10, 0, 0.1), pt(10, 10, 0.2), pt(0, 10, 0.3)};
  struct Case {
    uint32_t index;
    bool wrap;
    float window, x, y;
  };
  const Case cases[] = {
      {1, false, 0, 10, 0},            // no window: the point
      {1, false, 0.05f, 10, 0},        // a window shorter than the gap: the point
      {1, true, 0.05f, 10, 0},
      {0, false, 1, 17 / 4.1f, 22 / 4.1f},  // forward, the last point counted twice
      {0, true, 1, 5, 30 / 6.8f},           // round the ends: the last points take part
      {2, true, 1, 38 / 7.2f, 38 / 7.2f},
  };
  for (const Case& c : cases) {
    sk_point_t p = sk__stroke_smooth_cp(k.s, c.index, c.wrap, c.window);
    EXPECT_NEAR(p.pos_x, c.x, 1e-4) << c.index << (c.wrap ? " wrap " : " ") << c.window;
    EXPECT_NEAR(p.pos_y, c.y, 1e-4) << c.index << (c.wrap ? " wrap " : " ") << c.window;
    EXPECT_EQ(p.time, sk_stroke_get_point(k.s, c.index).time);
  }
}

TEST(SkStrokeSmooth, AWindowShorterThanTheGapsLeavesTheWalkAsItIs) {
  Stroke k{pt(0, 0, 0), pt(12, 3, 0.1), pt(20, 20, 0.2), pt(5, 30, 0.3)};
  sk_stroke_advance_state a = sk__stroke_fresh_state(k.s, sk_rand{1, 2}), b = a;
  EXPECT_EQ(walk(k.s, &a, 1.5f, 0), walk(k.s, &b, 1.5f, 0.09f));
}

TEST(SkStroke, OverwritingAPointLowersTheProcessedIndex) {
  Stroke k{pt(0, 0, 0), pt(1, 0, 0.1), pt(2, 0, 0.2)};
  k.s->processed_index = 2;
  sk_stroke_set_point(k.s, 1, pt(7, 7, 0.1));
  EXPECT_EQ(k.s->processed_index, 1u);
  EXPECT_EQ(sk_stroke_get_point(k.s, 1).pos_x, 7.0f);
  sk_stroke_s* copy = sk_stroke_clone(k.s);
  EXPECT_EQ(copy->points.size(), 3u);
  EXPECT_EQ(copy->processed_index, 1u);
  sk_stroke_destroy(copy);
}

}  // namespace
