// Rectangle and transform rules other code depends on: null versus zero,
// integral, union, intersection of touching rectangles, bounding boxes.
#include <gtest/gtest.h>

#include <cfloat>
#include <numbers>

#include "platform/cg/ca_transform3d.h"
#include "platform/cg/cg_affine_transform.h"

namespace {

void expectRect(CGRect r, CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
  EXPECT_FALSE(CGRectIsNull(r));
  EXPECT_DOUBLE_EQ(r.origin.x, x);
  EXPECT_DOUBLE_EQ(r.origin.y, y);
  EXPECT_DOUBLE_EQ(r.size.width, w);
  EXPECT_DOUBLE_EQ(r.size.height, h);
}

TEST(CGGeometry, NullZeroEmptyAndInfiniteAreDistinct) {
  EXPECT_TRUE(CGRectIsNull(CGRectNull));
  EXPECT_TRUE(CGRectIsEmpty(CGRectNull));
  EXPECT_FALSE(CGRectIsNull(CGRectZero));
  EXPECT_TRUE(CGRectIsEmpty(CGRectZero));
  EXPECT_TRUE(CGRectIsEmpty(CGRectMake(3, 4, 0, 10)));
  EXPECT_FALSE(CGRectIsEmpty(CGRectMake(3, 4, -1, 10)));
  EXPECT_TRUE(CGRectIsInfinite(CGRectInfinite));
  EXPECT_FALSE(CGRectIsInfinite(CGRectMake(0, 0, DBL_MAX, DBL_MAX)));
  EXPECT_FALSE(CGRectIsNull(CGRectInfinite));
  EXPECT_FALSE(CGRectEqualToRect(CGRectNull, CGRectZero));
  EXPECT_TRUE(CGRectEqualToRect(CGRectNull, CGRectMake(INFINITY, 5, 3, 3)));
}

struct RectCase {
  const char* name;
  CGRect a, b;
  bool resultNull;
  CGRect result;
};

TEST(CGGeometry, IntegralTable) {
  const RectCase cases[] = {
      {"half pixel", CGRectMake(0.5, 0.5, 1, 1), {}, false, CGRectMake(0, 0, 2, 2)},
      {"already integral", CGRectMake(2, 3, 4, 5), {}, false, CGRectMake(2, 3, 4, 5)},
      {"negative origin", CGRectMake(-1.5, -0.25, 1, 0.5), {}, false, CGRectMake(-2, -1, 2, 2)},
      {"negative size standardised", CGRectMake(3, 3, -1.5, -1.5), {}, false, CGRectMake(1, 1, 2, 2)},
      {"null stays null", CGRectNull, {}, true, {}},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(c.name);
    CGRect r = CGRectIntegral(c.a);
    if (c.resultNull)
      EXPECT_TRUE(CGRectIsNull(r));
    else
      expectRect(r, c.result.origin.x, c.result.origin.y, c.result.size.width, c.result.size.height);
  }
  EXPECT_TRUE(CGRectIsInfinite(CGRectIntegral(CGRectInfinite)));
}

TEST(CGGeometry, UnionTable) {
  const RectCase cases[] = {
      {"null ignored left", CGRectNull, CGRectMake(1, 2, 3, 4), false, CGRectMake(1, 2, 3, 4)},
      {"null ignored right", CGRectMake(1, 2, 3, 4), CGRectNull, false, CGRectMake(1, 2, 3, 4)},
      {"both null", CGRectNull, CGRectNull, true, {}},
      {"empty non-null counts", CGRectZero, CGRectMake(5, 5, 1, 1), false, CGRectMake(0, 0, 6, 6)},
      {"overlap", CGRectMake(0, 0, 10, 10), CGRectMake(5, -5, 10, 10), false, CGRectMake(0, -5, 15, 15)},
      {"negative size", CGRectMake(10, 10, -10, -10), CGRectMake(10, 10, 1, 1), false, CGRectMake(0, 0, 11, 11)},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(c.name);
    CGRect r = CGRectUnion(c.a, c.b);
    if (c.resultNull)
      EXPECT_TRUE(CGRectIsNull(r));
    else
      expectRect(r, c.result.origin.x, c.result.origin.y, c.result.size.width, c.result.size.height);
  }
  EXPECT_TRUE(CGRectIsInfinite(CGRectUnion(CGRectInfinite, CGRectMake(1, 1, 1, 1))));
}

TEST(CGGeometry, IntersectionTable) {
  const RectCase cases[] = {
      {"overlap", CGRectMake(0, 0, 10, 10), CGRectMake(5, 5, 10, 10), false, CGRectMake(5, 5, 5, 5)},
      {"disjoint is null", CGRectMake(0, 0, 10, 10), CGRectMake(11, 0, 5, 5), true, {}},
      {"touching right edge", CGRectMake(0, 0, 10, 10), CGRectMake(10, 0, 10, 10), false, CGRectMake(10, 0, 0, 10)},
      {"touching bottom edge", CGRectMake(0, 0, 10, 5), CGRectMake(0, 5, 10, 5), false, CGRectMake(0, 5, 10, 0)},
      {"touching corner", CGRectMake(0, 0, 10, 10), CGRectMake(10, 10, 5, 5), false, CGRectMake(10, 10, 0, 0)},
      {"null operand", CGRectNull, CGRectMake(0, 0, 1, 1), true, {}},
      {"contained", CGRectMake(0, 0, 256, 256), CGRectMake(10, 20, 30, 40), false, CGRectMake(10, 20, 30, 40)},
      {"infinite", CGRectInfinite, CGRectMake(1, 2, 3, 4), false, CGRectMake(1, 2, 3, 4)},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(c.name);
    CGRect r = CGRectIntersection(c.a, c.b);
    if (c.resultNull) {
      EXPECT_TRUE(CGRectIsNull(r));
      EXPECT_FALSE(CGRectIntersectsRect(c.a, c.b));
    } else {
      expectRect(r, c.result.origin.x, c.result.origin.y, c.result.size.width, c.result.size.height);
      EXPECT_TRUE(CGRectIntersectsRect(c.a, c.b));
    }
  }
}

TEST(CGGeometry, ContainmentIsHalfOpen) {
  CGRect r = CGRectMake(0, 0, 10, 10);
  EXPECT_TRUE(CGRectContainsPoint(r, CGPointMake(0, 0)));
  EXPECT_FALSE(CGRectContainsPoint(r, CGPointMake(10, 5)));
  EXPECT_TRUE(CGRectContainsRect(r, CGRectMake(2, 2, 8, 8)));
  EXPECT_FALSE(CGRectContainsRect(r, CGRectMake(2, 2, 9, 8)));
  EXPECT_TRUE(CGRectIsNull(CGRectInset(r, 6, 0)));
  expectRect(CGRectInset(r, 1, 2), 1, 2, 8, 6);
}

TEST(CGAffine, ConcatAppliesFirstOperandFirst) {
  CGAffineTransform t =
      CGAffineTransformConcat(CGAffineTransformMakeScale(2, 3), CGAffineTransformMakeTranslation(10, 20));
  CGPoint p = CGPointApplyAffineTransform(CGPointMake(1, 1), t);
  EXPECT_DOUBLE_EQ(p.x, 12);
  EXPECT_DOUBLE_EQ(p.y, 23);
  // Translate on an existing transform acts in that transform's space.
  CGAffineTransform u = CGAffineTransformTranslate(CGAffineTransformMakeScale(2, 2), 5, 0);
  EXPECT_DOUBLE_EQ(CGPointApplyAffineTransform(CGPointZero, u).x, 10);
}

TEST(CGAffine, RotateInvertAndRectBoundingBox) {
  CGAffineTransform r = CGAffineTransformMakeRotation(std::numbers::pi / 2);
  CGPoint p = CGPointApplyAffineTransform(CGPointMake(1, 0), r);
  EXPECT_NEAR(p.x, 0, 1e-12);
  EXPECT_NEAR(p.y, 1, 1e-12);

  CGAffineTransform t = CGAffineTransformRotate(CGAffineTransformMakeTranslation(3, 4), 0.7);
  t = CGAffineTransformScale(t, 2, -1);
  CGPoint q =
      CGPointApplyAffineTransform(CGPointApplyAffineTransform(CGPointMake(5, 6), t), CGAffineTransformInvert(t));
  EXPECT_NEAR(q.x, 5, 1e-9);
  EXPECT_NEAR(q.y, 6, 1e-9);
  CGAffineTransform singular = CGAffineTransformMakeScale(0, 1);
  EXPECT_TRUE(CGAffineTransformEqualToTransform(CGAffineTransformInvert(singular), singular));

  // An ellipse box (0, 0, 20, 10) turned a quarter about its centre.
  CGAffineTransform e = CGAffineTransformMakeTranslation(10, 5);
  e = CGAffineTransformRotate(e, std::numbers::pi / 2);
  e = CGAffineTransformTranslate(e, -10, -5);
  CGRect box = CGRectApplyAffineTransform(CGRectMake(0, 0, 20, 10), e);
  EXPECT_NEAR(box.origin.x, 5, 1e-9);
  EXPECT_NEAR(box.origin.y, -5, 1e-9);
  EXPECT_NEAR(box.size.width, 10, 1e-9);
  EXPECT_NEAR(box.size.height, 20, 1e-9);
  EXPECT_TRUE(CGRectIsNull(CGRectApplyAffineTransform(CGRectNull, e)));
}

TEST(CATransform3D, ConcatInvertAndAffineRoundTrip) {
  CATransform3D t = CATransform3DMakeTranslation(1, 2, 0);
  t = CATransform3DRotate(t, 0.3, 0, 0, 1);
  t = CATransform3DScale(t, 2, 2, 1);
  CATransform3D id = CATransform3DConcat(t, CATransform3DInvert(t));
  const CGFloat* m = &id.m11;
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], (i % 5 == 0) ? 1 : 0, 1e-12) << i;
  EXPECT_TRUE(CATransform3DIsAffine(t));
  CGAffineTransform a = CATransform3DGetAffineTransform(t);
  EXPECT_TRUE(CATransform3DEqualToTransform(CATransform3DMakeAffineTransform(a), t));
  EXPECT_FALSE(CATransform3DIsAffine(CATransform3DMakeRotation(0.5, 1, 0, 0)));
}

}  // namespace
