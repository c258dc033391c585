// Paths keep exactly the elements they were given; bounding boxes, copies
// and stroked outlines.
#include <gtest/gtest.h>

#include <numbers>

#include "platform/cg/cg_path.h"

namespace {

std::vector<CGPathElement> elementsOf(const CGPathRef& p) {
  std::vector<CGPathElement> out;
  CGPathApply(p, [&](const CGPathElement& e) { out.push_back(e); });
  return out;
}

TEST(CGPath, KeepsMovesLinesAndCloses) {
  auto p = CGPathCreateMutable();
  CGPathMoveToPoint(p, nullptr, 1, 2);
  CGPathAddLineToPoint(p, nullptr, 3, 2);
  CGPathAddLineToPoint(p, nullptr, 3, 5);
  CGPathCloseSubpath(p);
  CGPathMoveToPoint(p, nullptr, 10, 10);
  CGPathAddLineToPoint(p, nullptr, 11, 10);
  auto e = elementsOf(p);
  ASSERT_EQ(e.size(), 6u);
  const CGPathElementType types[] = {kCGPathElementMoveToPoint, kCGPathElementAddLineToPoint,
                                     kCGPathElementAddLineToPoint, kCGPathElementCloseSubpath,
                                     kCGPathElementMoveToPoint, kCGPathElementAddLineToPoint};
  for (size_t i = 0; i < e.size(); ++i) EXPECT_EQ(e[i].type, types[i]) << i;
  EXPECT_EQ(e[2].points[0].y, 5);
  EXPECT_EQ(CGPathGetCurrentPoint(p).x, 11);

  // A close without a subpath is dropped; a line without one starts with a move.
  auto q = CGPathCreateMutable();
  CGPathCloseSubpath(q);
  CGPathAddLineToPoint(q, nullptr, 4, 4);
  e = elementsOf(q);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].type, kCGPathElementMoveToPoint);
  EXPECT_TRUE(CGPathIsEmpty(CGPathCreateMutable()));
  EXPECT_TRUE(CGRectIsNull(CGPathGetBoundingBox(CGPathCreateMutable())));
}

TEST(CGPath, RectEllipseAndTransforms) {
  auto p = CGPathCreateMutable();
  CGAffineTransform shift = CGAffineTransformMakeTranslation(100, 0);
  CGPathAddRect(p, &shift, CGRectMake(0, 0, 4, 2));
  auto e = elementsOf(p);
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[0].points[0].x, 100);
  EXPECT_EQ(e[2].points[0].x, 104);
  EXPECT_EQ(e[2].points[0].y, 2);
  EXPECT_EQ(e[4].type, kCGPathElementCloseSubpath);

  auto ell = CGPathCreateMutable();
  CGPathAddEllipseInRect(ell, nullptr, CGRectMake(0, 0, 20, 10));
  e = elementsOf(ell);
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(e[0].points[0].x, 20);
  EXPECT_EQ(e[0].points[0].y, 5);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(e[size_t(i)].type, kCGPathElementAddCurveToPoint);
  CGRect tight = CGPathGetPathBoundingBox(ell);
  EXPECT_NEAR(tight.size.width, 20, 1e-9);
  EXPECT_NEAR(tight.size.height, 10, 1e-9);

  // A rotated ellipse: the tight box of (0, 0, 20, 10) turned a quarter about its centre.
  CGAffineTransform t = CGAffineTransformMakeTranslation(10, 5);
  t = CGAffineTransformRotate(t, std::numbers::pi / 2);
  t = CGAffineTransformTranslate(t, -10, -5);
  CGRect turned = CGPathGetPathBoundingBox(CGPathCreateCopyByTransformingPath(ell, &t));
  EXPECT_NEAR(turned.origin.x, 5, 1e-9);
  EXPECT_NEAR(turned.origin.y, -5, 1e-9);
  EXPECT_NEAR(turned.size.height, 20, 1e-9);

  // Control points count for the plain box only.
  auto curve = CGPathCreateMutable();
  CGPathMoveToPoint(curve, nullptr, 0, 0);
  CGPathAddCurveToPoint(curve, nullptr, 0, 10, 10, 10, 10, 0);
  EXPECT_DOUBLE_EQ(CGPathGetBoundingBox(curve).size.height, 10);
  EXPECT_NEAR(CGPathGetPathBoundingBox(curve).size.height, 7.5, 1e-9);
}

TEST(CGPath, CopiesAppendAndCompare) {
  auto a = CGPathCreateMutable();
  CGPathMoveToPoint(a, nullptr, 0, 0);
  CGPathAddQuadCurveToPoint(a, nullptr, 5, 10, 10, 0);
  auto b = CGPathCreateMutableCopy(a);
  EXPECT_TRUE(CGPathEqualToPath(a, b));
  CGPathAddLineToPoint(b, nullptr, 0, 0);
  EXPECT_FALSE(CGPathEqualToPath(a, b));
  EXPECT_EQ(elementsOf(a).size(), 2u);  // the copy is independent

  CGPathAddPath(a, nullptr, a);  // appending a path to itself doubles it
  EXPECT_EQ(elementsOf(a).size(), 4u);

  auto stroked = CGPathCreateCopyByStrokingPath(b, nullptr, 4, kCGLineCapRound, kCGLineJoinRound, 0);
  EXPECT_FALSE(CGPathIsEmpty(stroked));
  EXPECT_TRUE(elementsOf(stroked).empty());  // an outline, not elements
  CGRect box = CGPathGetBoundingBox(stroked);
  EXPECT_NEAR(CGRectGetMinX(box), -2, 1e-9);
  EXPECT_NEAR(CGRectGetMaxY(box), 7, 1e-9);  // the quad's top (5) plus half the width
  CGAffineTransform twice = CGAffineTransformMakeScale(2, 2);
  CGRect scaled = CGPathGetBoundingBox(CGPathCreateCopyByTransformingPath(stroked, &twice));
  EXPECT_NEAR(scaled.size.width, box.size.width * 2, 1e-9);
}

}  // namespace
