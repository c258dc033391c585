#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "brushes/IMMath.h"
#include "brushes/IMSampler.h"
#include "platform/cg/cg_geometry.h"

namespace {

using Pt = CGPoint;
using Sz = CGSize;
using Rc = CGRect;

void expectRect(Rc r, double x, double y, double w, double h) {
  EXPECT_DOUBLE_EQ(r.origin.x, x);
  EXPECT_DOUBLE_EQ(r.origin.y, y);
  EXPECT_DOUBLE_EQ(r.size.width, w);
  EXPECT_DOUBLE_EQ(r.size.height, h);
}

TEST(IMMath, BezierEndsAndLength) {
  Pt pts[4] = {{1, 2}, {5, 9}, {7, -3}, {10, 4}};
  Pt a = IMMath::bezier(pts, 0.0f), b = IMMath::bezier(pts, 1.0f);
  EXPECT_DOUBLE_EQ(a.x, 1);
  EXPECT_DOUBLE_EQ(a.y, 2);
  EXPECT_DOUBLE_EQ(b.x, 10);
  EXPECT_DOUBLE_EQ(b.y, 4);
  Pt same[4] = {{3, 3}, {3, 3}, {3, 3}, {3, 3}};
  EXPECT_NEAR(IMMath::bezierLength(same), 0.0f, 1e-5);
  Pt line[4] = {{0, 0}, {10, 0}, {20, 0}, {30, 0}};
  EXPECT_NEAR(IMMath::bezierLength(line), 30.0f, 1e-4);
}

TEST(IMMath, TableSampling) {
  const float two[] = {0, 10};
  struct {
    float t, want;
  } linear[] = {{0, 0}, {0.25f, 5}, {0.5f, 10}, {0.9f, 10}, {-1, 0}, {2, 10}};
  for (auto c : linear) EXPECT_FLOAT_EQ(IMMath::linearSampleValues(two, 2, c.t), c.want) << c.t;
  EXPECT_EQ(IMMath::linearSampleValues(two, 0, 0.5f), 0.0f);
  const float one[] = {7};
  EXPECT_EQ(IMMath::linearSampleValues(one, 1, 0.5f), 7.0f);

  NSArray flat = NSAny::array({4, 4.0, 4.0f});
  for (float t = 0; t <= 1.0f; t += 0.05f) EXPECT_NEAR(IMMath::bSplineSampleArray(flat, t), 4.0f, 1e-5) << t;
  EXPECT_EQ(IMMath::bSplineSampleArray(NSAny::array(), 0.5f), 0.0f);
  EXPECT_EQ(IMMath::bSplineSampleArray(NSAny::array({3, 9}), -0.5f), 3.0f);
  // A ramp is reproduced away from the clamped ends: weights sum to 1 and
  // reproduce linear functions.
  NSArray ramp = NSAny::array({0, 1, 2, 3, 4, 5, 6, 7});
  EXPECT_NEAR(IMMath::bSplineSampleArray(ramp, 0.5f), 4.0f, 1e-5);
  EXPECT_NEAR(IMMath::bSplineSampleArray(ramp, 0.53125f), 4.25f, 1e-5);
}

TEST(IMMath, PowersOfTwoAndMips) {
  EXPECT_TRUE(IMMath::isPow2(0));
  EXPECT_TRUE(IMMath::isPow2(64));
  EXPECT_FALSE(IMMath::isPow2(6));
  struct {
    unsigned n, want;
  } next[] = {{0, 0}, {1, 1}, {5, 8}, {1024, 1024}, {1025, 2048}};
  for (auto c : next) EXPECT_EQ(IMMath::nextPow2(c.n), c.want) << c.n;
  EXPECT_EQ(IMMath::nextPow2(17, 16), 32u);
  EXPECT_EQ(IMMath::nextPow2(32, 16), 32u);
  EXPECT_EQ(IMMath::mipsForWidth(256, 100), 9u);
  EXPECT_EQ(IMMath::mipsForWidth(1, 1), 1u);
  EXPECT_EQ(IMMath::mipsForWidth(300, 200), 9u);
}

TEST(IMMath, MirrorRects) {
  Rc r{{10, 20}, {30, 40}};
  Sz canvas{100, 200};
  expectRect(IMMath::mirrorRect(r, 1, true, false, canvas), 60, 20, 30, 40);
  expectRect(IMMath::mirrorRect(r, 1, false, true, canvas), 10, 140, 30, 40);
  expectRect(IMMath::mirrorRect(r, 2, true, true, canvas), 10, 140, 30, 40);
  expectRect(IMMath::mirrorRect(r, 3, true, true, canvas), 60, 140, 30, 40);
  expectRect(IMMath::mirrorRect(r, 0, true, true, canvas), 10, 20, 30, 40);
  expectRect(IMMath::mirrorRect(r, 7, true, true, canvas), 10, 20, 30, 40);
  expectRect(IMMath::expandRect(r, true, false, canvas), 10, 20, 80, 40);
  expectRect(IMMath::expandRect(r, false, true, canvas), 10, 20, 30, 160);
  expectRect(IMMath::expandRect(r, true, true, canvas), 10, 20, 80, 160);
  expectRect(IMMath::expandRect(r, false, false, canvas), 10, 20, 30, 40);
}

TEST(IMMath, PerlinNoise) {
  IMMath::noiseInit();
  float lo = 0, hi = 0;
  for (int y = -300; y <= 300; y += 37)
    for (int x = -300; x <= 300; x += 41) EXPECT_EQ(IMMath::noisePerlin(Pt{double(x), double(y)}), 0.0f);
  for (int i = 0; i < 2000; ++i) {
    Pt p{i * 0.37 - 300, i * 0.113 + 5};
    float n = IMMath::noisePerlin(p);
    lo = std::min(lo, n);
    hi = std::max(hi, n);
    // The lattice repeats every 256 units in both directions.
    EXPECT_NEAR(IMMath::noisePerlin(Pt{p.x + 256, p.y - 512}), n, 2e-4);
  }
  EXPECT_LT(lo, -0.2f);
  EXPECT_GT(hi, 0.2f);
  EXPECT_GE(lo, -1.1f);
  EXPECT_LE(hi, 1.1f);
  Pt p{12.3, 45.6};
  Pt two = IMMath::noisePerlin2(p);
  EXPECT_EQ(two.x, IMMath::noisePerlin(p));
  EXPECT_EQ(two.y, IMMath::noisePerlin(Pt{12.3 + double(19.34f), 45.6 + double(7.66f)}));
  // Far-away and not-a-number coordinates are defined too (the sanitizers watch).
  EXPECT_EQ(IMMath::noisePerlin(Pt{1e30, -1e30}), 0.0f);
  EXPECT_TRUE(std::isnan(IMMath::noisePerlin(Pt{NAN, 1.5})));
}

TEST(IMMath, CLibraryRandomNumbers) {
  IMMath::noiseInit();
  for (int i = 0; i < 10000; ++i) {
    float a = IMMath::random01(), b = IMMath::random11();
    ASSERT_GE(a, 0.0f);
    ASSERT_LT(a, 1.0f);
    ASSERT_GE(b, -1.0f);
    ASSERT_LE(b, 1.0f);
  }
}

TEST(IMSampler, StepsStayExactlyOneSpacingApartAcrossMoves) {
  IMSampler sampler;
  sampler.beginAt({0, 0}, 0);
  std::vector<br_float2> steps;
  std::vector<float> fractions;
  auto block = [&](float f, float x, float y) {
    fractions.push_back(f);
    steps.push_back({x, y});
  };
  sampler.moveTo({3, 0}, 0, 4.0f, block);  // too short: nothing yet
  EXPECT_TRUE(steps.empty());
  sampler.moveTo({10, 0}, 0, 4.0f, block);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_FLOAT_EQ(steps[1].x, 8.0f);
  EXPECT_FLOAT_EQ(fractions[0], 4.0f / 7.0f);  // of the move from (3, 0) to (10, 0)
  sampler.moveTo({10, 30}, 0, 4.0f, block);    // turns a corner
  sampler.moveTo({-5, 30}, 0, 4.0f, block);
  for (size_t i = 1; i < steps.size(); ++i)
    EXPECT_NEAR(std::hypot(steps[i].x - steps[i - 1].x, steps[i].y - steps[i - 1].y), 4.0f, 1e-4) << i;
  EXPECT_EQ(sampler.position().x, steps.back().x);
  EXPECT_EQ(sampler.position().y, steps.back().y);

  size_t before = steps.size();
  sampler.moveTo({100, 100}, 0, 0.0f, block);  // no spacing: no steps, no hang
  EXPECT_EQ(steps.size(), before);
}

}  // namespace
