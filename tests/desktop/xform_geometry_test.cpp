// The transform tool's geometry in tables: the square-to-quad mapping and
// the quads it refuses, the finger transform, the scale limits, angle and
// edge snapping, and where the corners go when a handle is dragged.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "desktop/xform_geometry.h"
#include "util/transform.h"

namespace {

constexpr double kGeomDegree = std::numbers::pi / 180;

void expectPointNear(CGPoint a, CGPoint b, double eps = 1e-9) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
}

TEST(XformGeometry, SquareToQuadTakesTheUnitCornersToTheQuad) {
  const CGPoint quads[][4] = {
      {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
      {{10, 20}, {50, 20}, {50, 80}, {10, 80}},
      {{0.1, 0.2}, {0.9, 0.05}, {0.7, 0.95}, {0.2, 0.8}},  // a perspective quad
  };
  const CGPoint unit[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const auto& q : quads) {
    CATransform3D t;
    ASSERT_TRUE(xform_square_to_quad(q, &t));
    for (int i = 0; i < 4; i++) expectPointNear(xform_map(t, unit[i]), q[i]);
  }
}

TEST(XformGeometry, DegenerateAndFoldedQuadsAreRefused) {
  const double inf = std::numeric_limits<double>::infinity();
  const CGPoint quads[][4] = {
      {{0, 0}, {1, 0}, {2, 0}, {3, 0}},              // all on one line: D = 0
      {{0, 0}, {1, 1}, {1, 1}, {0, 0}},              // collapsed to a segment
      {{0, 0}, {1, 0}, {inf, 1}, {0, 1}},            // not finite
      {{0, 0}, {1, 0}, {0, 1}, {1, 1}},              // a bow tie folds through infinity
      {{0, 0}, {1, 0}, {0.2, 0.2}, {0, 1}},          // a dent past the diagonal
  };
  for (const auto& q : quads) {
    CATransform3D t = CATransform3DMakeScale(7, 7, 1);
    EXPECT_FALSE(xform_square_to_quad(q, &t));
    EXPECT_EQ(t.m11, 7);  // left as it was
  }
}

TEST(XformGeometry, FingersMoveOrScaleAndTurn) {
  const CGPoint centre = {160, 120};
  {  // one finger: whole pixels, halves away from zero
    const CGPoint b[] = {{10, 10}}, c[] = {{12.5, 7.5}};
    const CATransform3D t = xform_from_touches(b, c, 1, centre);
    EXPECT_EQ(t.m41, 3);
    EXPECT_EQ(t.m42, -3);
  }
  {  // two fingers closer than 0.32 px only move
    const CGPoint b[] = {{100, 100}, {100.2, 100}}, c[] = {{130, 110}, {150, 140}};
    const CATransform3D t = xform_from_touches(b, c, 2, centre);
    EXPECT_EQ(t.m11, 1);
    EXPECT_EQ(t.m12, 0);
    EXPECT_NEAR(t.m41, 30, 1e-12);
    EXPECT_NEAR(t.m42, 10, 1e-12);
  }
  {  // two fingers: a similarity taking each begin point to its current point
    const CGPoint b[] = {{100, 100}, {200, 100}}, c[] = {{150, 50}, {150, 250}};
    const CATransform3D t = xform_from_touches(b, c, 2, centre);
    for (int i = 0; i < 2; i++)
      expectPointNear(xform_map(t, CGPointMake(b[i].x - centre.x, b[i].y - centre.y)),
                 CGPointMake(c[i].x - centre.x, c[i].y - centre.y));
    EXPECT_NEAR(std::hypot(t.m11, t.m12), 2, 1e-12);
    EXPECT_NEAR(t.m12, t.m21 * -1, 1e-12);  // no shear
  }
  EXPECT_TRUE(CATransform3DIsIdentity(xform_from_touches(nullptr, nullptr, 0, centre)));
}

TEST(XformGeometry, ScaleStopsAtOneOver128AndSixtyFourTimes) {
  const CATransform3D original = CATransform3DMakeScale(0.5, 0.5, 1);
  const struct {
    double factor, kept;
  } cases[] = {{200, 64}, {64, 64}, {2, 2}, {1.0 / 128, 1.0 / 128}, {1.0 / 1000, 1.0 / 128}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.factor);
    const CATransform3D t = CATransform3DConcat(
        CATransform3DConcat(original, CATransform3DMakeRotation(0.3, 0, 0, 1)),
        CATransform3DMakeScale(c.factor, c.factor, 1));
    const CATransform3D limited = xform_limit_scale(t, original);
    EXPECT_NEAR(std::hypot(limited.m11, limited.m12) / 0.5, c.kept, 1e-9 * c.kept);
    EXPECT_NEAR(std::atan2(limited.m12, limited.m11), 0.3, 1e-9);
  }
}

TEST(XformGeometry, AnglesSnapOnlyNearRightAngles) {
  const struct {
    double degrees, after;
  } cases[] = {{47, 47}, {87, 90}, {-3, 0}, {94.9, 90}, {95.5, 95.5}, {-268, 90}, {180, 180}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.degrees);
    uint32_t bits = 99;
    const CATransform3D t = xform_make(7, 9, 0.5, 0.5, c.degrees * kGeomDegree);
    const CATransform3D s = xform_snap(t, CGSizeMake(320, 240), 16, false, &bits);
    double after = std::atan2(s.m12, s.m11) / kGeomDegree;
    EXPECT_NEAR(std::remainder(after - c.after, 360), 0, 1e-9);
    EXPECT_EQ(bits, 0u);
    EXPECT_NEAR(s.m41, 7, 1e-4);  // position untouched without position snapping
    if (c.after == 90) {
      EXPECT_EQ(s.m11, 0);  // exactly
    }
  }
  // Shear keeps its angle free.
  CATransform3D sheared = xform_make(0, 0, 1, 1, 88 * kGeomDegree);
  sheared.m21 += 0.3;
  uint32_t bits = 0;
  EXPECT_TRUE(CATransform3DEqualToTransform(xform_snap(sheared, CGSizeMake(320, 240), 16, true, &bits), sheared));
}

TEST(XformGeometry, ContentSnapsToTheEdgeOrCentreInReach) {
  // Content 60 x 40 at (x, y) on a 320 x 240 canvas, reach 16.
  const struct {
    double x, y;
    double W;
    double toX, toY;
    uint32_t bits;
  } cases[] = {
      {10, 60, 320, 0, 60, 1},                   // left edge
      {-15, 60, 320, 0, 60, 1},                  // left edge from outside
      {250, 60, 320, 260, 60, 4},                // right edge
      {135, 60, 320, 130, 60, 16},               // centre line
      {100, 5, 320, 100, 0, 2},                  // top edge
      {100, 190, 320, 100, 200, 8},              // bottom edge
      {100, 95, 320, 100, 100, 32},              // horizontal centre line
      {4, 3, 66, 0, 0, 1 | 4 | 16 | 2},          // narrow canvas: both edges in reach, the left one wins
      {40, 60, 320, 40, 60, 0},                  // nothing in reach
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " on " << c.W);
    const CGSize canvas = CGSizeMake(c.W, 240);
    // The source rectangle scaled onto the content rectangle.
    const double sx = 60 / c.W, sy = 40.0 / 240;
    const CATransform3D t = xform_make(c.x + 30 - c.W / 2, c.y + 20 - 120, sx, sy, 0);
    uint32_t bits = 0;
    const CATransform3D s = xform_snap(t, canvas, 16, true, &bits);
    const CGPoint topLeft = xform_map(s, CGPointMake(-c.W / 2, -120));
    EXPECT_NEAR(topLeft.x + c.W / 2, c.toX, 1e-4);
    EXPECT_NEAR(topLeft.y + 120, c.toY, 1e-4);
    EXPECT_EQ(bits, c.bits);
  }
}

TEST(XformGeometry, ADraggedHandleSnapsToTheRightEdgeFirst) {
  const struct {
    CGPoint p, to;
    uint32_t bits;
  } cases[] = {
      {{10, 100}, {24, 100}, 4},   // both edges of a 24 px canvas in reach: right wins
      {{30, 100}, {24, 100}, 4},
      {{60, 230}, {60, 240}, 8},   // only the bottom edge of 240 is in reach
      {{300, 300}, {300, 300}, 0},
  };
  for (const auto& c : cases) {
    uint32_t bits = 0;
    expectPointNear(xform_snap_point(c.p, CGSizeMake(24, 240), 16, &bits), c.to);
    EXPECT_EQ(bits, c.bits);
  }
}

TEST(XformGeometry, HandlesKeepARectangleOrDistortIt) {
  const CGPoint start[4] = {{100, 100}, {200, 100}, {100, 150}, {200, 150}};
  const struct {
    size_t index;
    bool distort;
    CGPoint to;
    CGPoint corners[4];
  } cases[] = {
      {3, false, {240, 170}, {{100, 100}, {240, 100}, {100, 170}, {240, 170}}},  // corner: a larger rectangle
      {0, false, {90, 80}, {{90, 80}, {200, 80}, {90, 150}, {200, 150}}},
      {6, false, {260, 130}, {{100, 100}, {260, 100}, {100, 150}, {260, 150}}},  // right edge: only x follows
      {4, false, {120, 60}, {{100, 60}, {200, 60}, {100, 150}, {200, 150}}},     // top edge: only y follows
      {3, true, {240, 170}, {{100, 100}, {200, 100}, {100, 150}, {240, 170}}},   // distort: the corner alone
      {7, true, {160, 180}, {{100, 100}, {200, 100}, {110, 180}, {210, 180}}},   // distort: the edge carries both
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "handle " << c.index << (c.distort ? " distort" : ""));
    CGPoint out[4];
    ASSERT_TRUE(xform_handle_corners(c.index, c.to, start, start, c.distort, out));
    for (int i = 0; i < 4; i++) expectPointNear(out[i], c.corners[i], 1e-6);
  }
}

TEST(XformGeometry, CornersGiveTheTransformOfTheSourceRectangle) {
  const CGSize canvas = CGSizeMake(320, 240);
  const CGPoint corners[4] = {{20, 30}, {300, 10}, {40, 200}, {280, 230}};
  CATransform3D t;
  ASSERT_TRUE(xform_from_corners(corners, canvas, &t));
  const CGPoint source[4] = {{-160, -120}, {160, -120}, {-160, 120}, {160, 120}};
  for (int i = 0; i < 4; i++) {
    const CGPoint p = xform_map(t, source[i]);
    expectPointNear(CGPointMake(p.x + 160, p.y + 120), corners[i], 1e-6);
  }
  const CGPoint line[4] = {{0, 0}, {100, 100}, {50, 50}, {200, 200}};
  EXPECT_FALSE(xform_from_corners(line, canvas, &t));
}

}  // namespace
