#include "util/transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

CATransform3D affine3d(double a, double b, double c, double d, double tx, double ty) {
  CATransform3D t;
  t.m11 = a;
  t.m12 = b;
  t.m21 = c;
  t.m22 = d;
  t.m41 = tx;
  t.m42 = ty;
  return t;
}

TEST(Transform, MakeScalesThenRotatesThenTranslates) {
  const CATransform3D t = transform_make(10, 20, 2, 3, static_cast<float>(kPi / 2));
  // The point (1, 0): scaled to (2, 0), turned to (0, 2), moved to (10, 22).
  EXPECT_NEAR(1 * t.m11 + 0 * t.m21 + t.m41, 10, 1e-6);
  EXPECT_NEAR(1 * t.m12 + 0 * t.m22 + t.m42, 22, 1e-6);
  // The point (0, 1): (0, 3), then (-3, 0), then (7, 20).
  EXPECT_NEAR(t.m21 + t.m41, 7, 1e-6);
  EXPECT_NEAR(t.m22 + t.m42, 20, 1e-6);
  EXPECT_EQ(t.m33, 1);
  EXPECT_EQ(t.m44, 1);
}

TEST(Transform, AngleAndScaleOfAnAffineTransform) {
  const double c = std::cos(kPi / 6), s = std::sin(kPi / 6);
  const CGAffineTransform rot30x2{2 * c, 2 * s, -2 * s, 2 * c, 5, 5};
  EXPECT_NEAR(transform_get_scale(rot30x2), 2, 1e-6);
  EXPECT_NEAR(transform_get_angle(rot30x2), kPi / 6, 1e-6);
  EXPECT_NEAR(transform_get_scale(CGAffineTransform{3, 0, 0, 1, 0, 0}), 2, 1e-6);
}

TEST(Transform, DecomposeCases) {
  struct Case {
    const char* what;
    CATransform3D t;
    float tx, ty, sx, sy, rotation, shear;
  } cases[] = {
      {"mirror", affine3d(-1, 0, 0, 1, 0, 0), 0, 0, -1, 1, 0, 0},
      // A vertical mirror comes out as the horizontal one turned half round.
      {"vertical mirror", affine3d(1, 0, 0, -1, 0, 0), 0, 0, -1, 1, static_cast<float>(kPi), 0},
      {"half turn", affine3d(-1, 0, 0, -1, 0, 0), 0, 0, 1, 1, static_cast<float>(kPi), 0},
      {"made", transform_make(3, -4, 2, 0.5f, 0.3f), 3, -4, 2, 0.5f, 0.3f, 0},
      {"shear", affine3d(1, 0, 0.25, 1, 0, 0), 0, 0, 1, 1, 0, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float translation[2], scale[2], rotation, shear = 99;
    ASSERT_TRUE(transform_decompose(c.t, translation, scale, &rotation, &shear));
    EXPECT_NEAR(translation[0], c.tx, 1e-5);
    EXPECT_NEAR(translation[1], c.ty, 1e-5);
    EXPECT_NEAR(scale[0], c.sx, 1e-5);
    EXPECT_NEAR(scale[1], c.sy, 1e-5);
    EXPECT_NEAR(std::fabs(rotation), std::fabs(c.rotation), 1e-5);  // a half turn is ±π
    EXPECT_NEAR(shear, c.shear, 1e-5);
  }
}

TEST(Transform, DecomposeFailureGivesNeutralOutputs) {
  CATransform3D zero;
  zero.m11 = zero.m22 = zero.m33 = zero.m44 = 0;
  CATransform3D near_singular_perspective = affine3d(1e-10, 0, 0, 1, 0, 0);
  near_singular_perspective.m14 = 0.5;
  for (const CATransform3D& t : {zero, near_singular_perspective}) {
    float translation[2] = {7, 7}, scale[2] = {7, 7}, rotation = 7, shear = 7;
    EXPECT_FALSE(transform_decompose(t, translation, scale, &rotation, &shear));
    EXPECT_EQ(translation[0], 0);
    EXPECT_EQ(translation[1], 0);
    EXPECT_EQ(scale[0], 1);
    EXPECT_EQ(scale[1], 1);
    EXPECT_EQ(rotation, 0);
    EXPECT_EQ(shear, 7);  // not written
  }
}

}  // namespace
