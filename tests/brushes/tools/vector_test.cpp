// The vector tool: the final path of free-hand and shape strokes, loop
// closing, point dropping and the limits that leave the preview alone.
#include <cmath>

#include "brushes/settings/BrushVectorSettings.h"
#include "brushes/tools/BrushVector.h"
#include "tests/brushes/tools/tool_fixture.h"

namespace {

// Keeps a copy of every path the tool renders.
class RecordingVector : public BrushVector {
 public:
  void renderPath() override {
    rendered.push_back(path()->elements());
    BrushVector::renderPath();
  }
  std::vector<std::vector<CGPathElement>> rendered;
};

class VectorTest : public tools_test::CanvasTest {
 protected:
  void SetUp() override {
    CanvasTest::SetUp();
    brush = std::make_shared<RecordingVector>();
    brush->setStrokeParams(params);
    auto s = brush->settings();
    s->setSize(4);
    s->setSimplify(1);
    s->setSmooth(true);
    s->setAutoLoop(false);
    s->setFill(false);
    s->setGradient(false);
  }
  // Draws the points as one stroke.
  void stroke(const std::vector<CGPoint>& pts) {
    brush->touchBegan();
    brush->strokeBegin(pts.front(), 0);
    for (size_t i = 1; i < pts.size(); ++i) brush->strokeMove(pts[i], 0);
    brush->strokeEnd();
  }
  std::vector<CGPoint> circle(double cx, double cy, double r, int n, double turn = 1) const {
    std::vector<CGPoint> p;
    for (int i = 0; i < n; ++i) {
      const double a = turn * 2 * M_PI * i / n;
      p.push_back(CGPointMake(cx + r * std::cos(a), cy + r * std::sin(a)));
    }
    return p;
  }
  std::shared_ptr<RecordingVector> brush;
};

TEST_F(VectorTest, AutoLoopClosesNearEndsOnly) {
  brush->settings()->setAutoLoop(true);
  params->setShapeMode(4);  // a polyline through every point: the loop point shows as one more line
  struct Case {
    std::vector<CGPoint> pts;
    size_t elements;
  } cases[] = {
      {circle(200, 150, 80, 60, 0.97), 61},                    // ends 15 px apart: closed
      {circle(200, 150, 80, 60, 0.80), 60},                    // ends 94 px apart
      {{{10, 10}, {30, 10}}, 2},                               // two points: never closed
      {{{10, 10}, {60, 10}, {60, 60}, {30, 30}}, 5},           // ends 28 px apart
      {{{10, 10}, {60, 10}, {60, 60}, {33, 33}}, 4},           // ends 32.5 px apart
  };
  for (const Case& c : cases) {
    brush->rendered.clear();
    stroke(c.pts);
    ASSERT_EQ(brush->rendered.size(), 1u);
    const std::vector<CGPathElement>& e = brush->rendered[0];
    EXPECT_EQ(e.size(), c.elements);
    if (e.size() == c.pts.size() + 1) {
      EXPECT_EQ(e.back().points[0].x, c.pts.front().x);
      EXPECT_EQ(e.back().points[0].y, c.pts.front().y);
    }
  }
  // Free-hand, the fitted loop is visible on the stage: it covers the gap
  // between the ends.
  params->setShapeMode(0);
  stroke(circle(200, 150, 80, 60, 0.97));
  comp->applyBufferToLayer(*ink, 0, params->color(), 1);
  stage->clear();
  uint32_t gap[1];
  ink->getBitsInRect(CGRectMake(int(200 + 80 * std::cos(-0.09)), int(150 + 80 * std::sin(-0.09)), 1, 1), gap);
  EXPECT_NE(gap[0], 0u);
}

TEST_F(VectorTest, FitFollowsSmoothAndStraightSettings) {
  const std::vector<CGPoint> arc = circle(200, 150, 80, 40, 0.5);
  stroke(arc);
  ASSERT_EQ(brush->rendered.size(), 1u);
  std::vector<CGPathElement> e = brush->rendered[0];
  ASSERT_GE(e.size(), 2u);
  EXPECT_EQ(e[0].type, kCGPathElementMoveToPoint);
  for (size_t i = 1; i < e.size(); ++i) EXPECT_EQ(e[i].type, kCGPathElementAddCurveToPoint);
  brush->settings()->setSmooth(false);
  stroke(arc);
  e = brush->rendered[1];
  for (size_t i = 1; i < e.size(); ++i) EXPECT_EQ(e[i].type, kCGPathElementAddLineToPoint);
  EXPECT_NEAR(e.back().points[0].x, arc.back().x, 1e-9);
}

TEST_F(VectorTest, OpenArcLeavesItsGapOpen) {
  brush->settings()->setAutoLoop(true);
  stroke(circle(200, 150, 80, 60, 0.80));
  comp->applyBufferToLayer(*ink, 0, params->color(), 1);
  stage->clear();
  uint32_t gap[1];
  ink->getBitsInRect(CGRectMake(int(200 + 80 * std::cos(-0.6)), int(150 + 80 * std::sin(-0.6)), 1, 1), gap);
  EXPECT_EQ(gap[0], 0u);
}

TEST_F(VectorTest, CloseTogetherPointsNeverReachTheFit) {
  // All points within 1 px of the first: nothing is fitted and the preview
  // stays as drawn.
  stroke({{50, 50}, {50.5, 50.2}, {50.3, 50.9}, {50.1, 50.1}});
  EXPECT_TRUE(CGRectEqualToRect(brush->getFinalInvalidateRect(), CGRectZero));
  EXPECT_NE(brush->path(), nullptr);
  // Dense points along a line fit one segment: the final rectangle is the
  // line's box grown by half the width.
  std::vector<CGPoint> line;
  for (int i = 0; i <= 400; ++i) line.push_back(CGPointMake(20 + i * 0.25, 60));
  stroke(line);
  const CGRect r = brush->getFinalInvalidateRect();
  EXPECT_NEAR(CGRectGetMinX(r), 18, 1e-6);
  EXPECT_NEAR(CGRectGetMaxX(r), 122, 1e-6);
  EXPECT_EQ(brush->path(), nullptr);
}

TEST_F(VectorTest, LimitsLeaveThePreviewAlone) {
  // Over 16383 points: left as previewed.
  std::vector<CGPoint> many;
  for (int i = 0; i < 16384; ++i) many.push_back(CGPointMake(10 + (i % 400), 10 + (i / 400) * 5));
  stroke(many);
  EXPECT_NE(brush->path(), nullptr);
  EXPECT_TRUE(CGRectEqualToRect(brush->getFinalInvalidateRect(), CGRectZero));
  // Simplify 0 keeps a free-hand stroke as drawn, but still rebuilds a shape.
  brush->settings()->setSimplify(0);
  stroke(circle(100, 100, 40, 30));
  EXPECT_NE(brush->path(), nullptr);
  params->setShapeMode(2);
  stroke(circle(100, 100, 40, 30));
  EXPECT_EQ(brush->path(), nullptr);
  EXPECT_FALSE(CGRectEqualToRect(brush->getFinalInvalidateRect(), CGRectZero));
}

TEST_F(VectorTest, FilledLineShapeIsStrokedAndFillsFill) {
  brush->settings()->setFill(true);
  params->setShapeMode(1);
  stroke({{20, 100}, {220, 100}});
  comp->applyBufferToLayer(*ink, 0, params->color(), 1);
  stage->clear();
  const std::vector<uint32_t> line = ink_pixels();
  EXPECT_NE(line[100 * 512 + 120], 0u);
  EXPECT_EQ(line[110 * 512 + 120], 0u);
  EXPECT_GT(painted(line), 600u);  // 200 × 4 stroke
  EXPECT_LT(painted(line), 1400u);
  // A circle shape with fill covers its inside.
  params->setShapeMode(2);
  ink = make_layer();
  stroke(circle(300, 160, 60, 48));
  comp->applyBufferToLayer(*ink, 0, params->color(), 1);
  stage->clear();
  const std::vector<uint32_t> disc = ink_pixels();
  EXPECT_NE(disc[160 * 512 + 300], 0u);
  EXPECT_NEAR(double(painted(disc)), M_PI * 60 * 60, M_PI * 60 * 60 * 0.05);
}

TEST_F(VectorTest, GradientFadesAlongTheStroke) {
  brush->settings()->setFill(true);
  brush->settings()->setGradient(true);
  params->setShapeMode(3);
  const std::vector<CGPoint> square = {{100, 100}, {300, 100}, {300, 200}, {100, 200}, {100, 100}};
  brush->touchBegan();
  brush->strokeBegin(square[0], 0);
  for (size_t i = 1; i + 1 < square.size(); ++i) brush->strokeMove(square[i], 0);
  // The canvas gives the drag before the last point: opaque at the far side
  // of the shape from (300, 150), clear at it.
  brush->gradientOverrideStart(CGPointMake(100, 150), CGPointMake(300, 150));
  brush->strokeMove(square.back(), 0);
  EXPECT_FALSE(CGRectIsNull(brush->renderToAccum()));
  brush->strokeEnd();
  comp->applyBufferToLayer(*ink, 0, params->color(), 1);
  stage->clear();
  uint32_t a[1], b[1];
  ink->getBitsInRect(CGRectMake(110, 150, 1, 1), a);
  ink->getBitsInRect(CGRectMake(290, 150, 1, 1), b);
  EXPECT_GT(a[0] >> 24, 200u);
  EXPECT_LT(b[0] >> 24, 40u);
}

}  // namespace
