// Fitting cubic segments to points.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "brushes/bezier_fit.h"

namespace {

using Seg = std::array<double, 8>;

std::vector<Seg> fit(const std::vector<double>& pts, double e) {
  std::vector<Seg> out;
  bezier_fit(int(pts.size() / 2), pts.data(), [&](int degree, const double* c) {
    EXPECT_EQ(degree, 3);
    Seg s;
    for (int i = 0; i < 8; ++i) s[i] = c[i];
    out.push_back(s);
  }, e);
  return out;
}

void cubic(const Seg& s, double t, double* x, double* y) {
  const double u = 1 - t;
  const double b[4] = {u * u * u, 3 * t * u * u, 3 * t * t * u, t * t * t};
  *x = *y = 0;
  for (int i = 0; i < 4; ++i) *x += b[i] * s[2 * i], *y += b[i] * s[2 * i + 1];
}

// Squared distance from a point to the nearest sample of a segment.
double dist_sq(const Seg& s, double px, double py) {
  double best = 1e300;
  for (int i = 0; i <= 2000; ++i) {
    double x, y;
    cubic(s, i / 2000.0, &x, &y);
    best = std::min(best, (x - px) * (x - px) + (y - py) * (y - py));
  }
  return best;
}

TEST(BezierFit, TwoPointsGiveHandlesAThirdAlongTheTangents) {
  const std::vector<Seg> s = fit({0, 0, 30, 40}, 1);
  ASSERT_EQ(s.size(), 1u);
  const Seg expected = {0, 0, 10, 40.0 / 3, 20, 80.0 / 3, 30, 40};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(s[0][i], expected[i], 1e-9) << i;
  // A tangent shorter than 0.01 is used as it is (here: zero, no handle).
  const std::vector<Seg> z = fit({5, 5, 5.001, 5}, 1);
  ASSERT_EQ(z.size(), 1u);
  EXPECT_NEAR(z[0][2], 5 + 0.001 / 3, 1e-12);
}

TEST(BezierFit, PointsOfOneCubicFitOneSegment) {
  const Seg truth = {0, 0, 60, 90, 150, 110, 220, 20};
  std::vector<double> pts;
  for (int i = 0; i < 50; ++i) {
    double x, y;
    cubic(truth, i / 49.0, &x, &y);
    pts.push_back(x);
    pts.push_back(y);
  }
  // Tolerance 3 px (E = 9): the chord-length guess errs by about 30, below
  // E², so the reparameterisation runs and finds the curve.
  const std::vector<Seg> s = fit(pts, 9);
  ASSERT_EQ(s.size(), 1u);
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(s[0][i], truth[i], 3.0) << i;
  // At 1 px (E = 1) the first guess is past E², so the points are split.
  EXPECT_GT(fit(pts, 1).size(), 1u);
  EXPECT_DOUBLE_EQ(s[0][0], 0);
  EXPECT_DOUBLE_EQ(s[0][7], 20);
}

TEST(BezierFit, EveryPointLiesWithinTheToleranceOfItsSegment) {
  struct Case {
    const char* name;
    std::vector<double> pts;
    double e;
    size_t minSegments;
  };
  std::vector<double> lshape, wave, circle;
  for (int i = 0; i <= 20; ++i) lshape.insert(lshape.end(), {0.0, double(i * 5)});
  for (int i = 1; i <= 20; ++i) lshape.insert(lshape.end(), {double(i * 5), 100.0});
  for (int i = 0; i < 200; ++i) wave.insert(wave.end(), {i * 2.0, 40 * std::sin(i * 0.1)});
  for (int i = 0; i <= 120; ++i) circle.insert(circle.end(), {100 * std::cos(i * M_PI / 60), 100 * std::sin(i * M_PI / 60)});
  const Case cases[] = {{"L shape", lshape, 1, 2}, {"wave", wave, 4, 2}, {"circle", circle, 0.25, 4}};
  for (const Case& c : cases) {
    const std::vector<Seg> segs = fit(c.pts, c.e);
    EXPECT_GE(segs.size(), c.minSegments) << c.name;
    // Segments chain from the first point to the last.
    EXPECT_EQ(segs.front()[0], c.pts[0]) << c.name;
    EXPECT_EQ(segs.back()[6], c.pts[c.pts.size() - 2]) << c.name;
    for (size_t i = 1; i < segs.size(); ++i) {
      EXPECT_EQ(segs[i][0], segs[i - 1][6]) << c.name;
      EXPECT_EQ(segs[i][1], segs[i - 1][7]) << c.name;
    }
    // Each point lies within √E (plus the sampling error of the check) of
    // some segment.
    for (size_t k = 0; k < c.pts.size() / 2; ++k) {
      double best = 1e300;
      for (const Seg& s : segs) best = std::min(best, dist_sq(s, c.pts[2 * k], c.pts[2 * k + 1]));
      EXPECT_LE(std::sqrt(best), std::sqrt(c.e) + 0.05) << c.name << " point " << k;
    }
  }
}

TEST(BezierFit, DegenerateInputsStayFinite) {
  EXPECT_TRUE(fit({1, 2}, 1).empty());
  const std::vector<Seg> same = fit({3, 3, 3, 3, 3, 3, 3, 3}, 1);
  ASSERT_FALSE(same.empty());
  for (const Seg& s : same)
    for (double v : s) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
