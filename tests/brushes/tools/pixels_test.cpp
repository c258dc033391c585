// The pixel tool: cells of every shape, insets, pressure, and the fixed
// Voronoi pattern.
#include <cmath>

#include "brushes/settings/BrushPixelsSettings.h"
#include "brushes/tools/BrushPixels.h"
#include "tests/brushes/tools/tool_fixture.h"

namespace {

#define VORONOI_GOLDEN "7951,7653 9850,7144 10879,7619 10951,11047 10841,11158 7752,10139 "

class PixelsTest : public tools_test::CanvasTest {
 protected:
  void SetUp() override {
    CanvasTest::SetUp();
    brush = std::make_shared<BrushPixels>();
    brush->setStrokeParams(params);
    brush->settings()->setSize(10);
    brush->settings()->setInset(0);
    brush->settings()->setThreed(0);
    brush->settings()->setShape(0);
    brush->settings()->setPressureInset(false);
    brush->settings()->setPressureOpacity(true);
  }
  // The rectangle one point paints.
  CGRect paint(float x, float y, float pressure = 1) {
    brush->dirtyRectReset();
    brush->strokePressure(pressure, 0);
    brush->strokeMove(CGPointMake(x, y), 0);
    return brush->dirtyRectGet();
  }
  std::shared_ptr<BrushPixels> brush;
};

TEST_F(PixelsTest, SquareCellsLieOnTheGrid) {
  struct Case {
    float x, y, inset;
    CGRect expected;
  } cases[] = {
      {23, 47, 0, CGRectMake(20, 40, 10, 10)},
      {29.99f, 40, 0, CGRectMake(20, 40, 10, 10)},
      {23, 47, 0.5f, CGRectMake(22.5, 42.5, 5, 5)},
      {0, 0, 0, CGRectMake(0, 0, 10, 10)},
      {23, 47, 0.999f, CGRectMake(24.995, 44.995, 0.01, 0.01)},
  };
  for (const Case& c : cases) {
    brush->settings()->setInset(c.inset);
    const CGRect r = paint(c.x, c.y);
    EXPECT_NEAR(r.origin.x, c.expected.origin.x, 1e-3) << c.x << "," << c.y << " inset " << c.inset;
    EXPECT_NEAR(r.origin.y, c.expected.origin.y, 1e-3);
    EXPECT_NEAR(r.size.width, c.expected.size.width, 1e-3);
    EXPECT_NEAR(r.size.height, c.expected.size.height, 1e-3);
  }
  // Above 0.999 nothing is drawn.
  brush->settings()->setInset(1);
  EXPECT_TRUE(CGRectIsNull(paint(23, 47)));
  EXPECT_EQ(vec->itemCount(), 5u);
}

TEST_F(PixelsTest, PressureInsetAndOpacity) {
  brush->settings()->setPressureInset(true);
  brush->settings()->setInset(0.2f);
  EXPECT_TRUE(CGRectIsNull(paint(23, 47, 0)));  // inset 1: nothing
  EXPECT_EQ(vec->itemCount(), 0u);
  const CGRect full = paint(23, 47, 1);          // the settings' inset
  EXPECT_NEAR(full.size.width, 8, 1e-4);
  const CGRect half = paint(23, 47, 0.5f);       // 1 − 0.5 · 0.8 = 0.6
  EXPECT_NEAR(half.size.width, 4, 1e-4);
}

TEST_F(PixelsTest, BevelFacesReachHalfACellUpAndLeft) {
  brush->settings()->setThreed(0.5f);
  const CGRect r = paint(23, 47);
  EXPECT_TRUE(CGRectEqualToRect(r, CGRectMake(15, 35, 15, 15)));
  EXPECT_EQ(vec->itemCount(), 3u);
  brush->settings()->setThreed(0);
  paint(23, 47);
  EXPECT_EQ(vec->itemCount(), 4u);
}

TEST_F(PixelsTest, HexagonCentresAndTriangleRows) {
  brush->settings()->setShape(2);
  // g = 10, h = 5: the hexagon around the origin, and the one at axial
  // (1, 0): centre (7.5, 4.330).
  CGRect r = paint(0.5f, 0.5f);
  EXPECT_NEAR(CGRectGetMidX(r), 0, 1e-4);
  EXPECT_NEAR(CGRectGetMidY(r), 0, 1e-4);
  EXPECT_NEAR(r.size.width, 10, 1e-4);
  r = paint(7, 4);
  EXPECT_NEAR(CGRectGetMidX(r), 7.5, 1e-4);
  EXPECT_NEAR(CGRectGetMidY(r), 4.330127, 1e-4);
  // Triangles: row 0 at x in [0, 10) and row 1 shifted by half a cell.
  brush->settings()->setShape(1);
  r = paint(5, 1);  // an upward triangle of row 0: apex (5, 0), base at y 10
  EXPECT_TRUE(CGRectEqualToRect(r, CGRectMake(0, 0, 10, 10)));
  r = paint(5, 11);  // row 1: down-pointing cells start at x 0 as well, shifted
  EXPECT_NEAR(r.size.width, 10, 1e-4);
  EXPECT_NEAR(r.origin.y, 10, 1e-4);
  EXPECT_NEAR(std::fmod(r.origin.x + 100, 5.0), 0, 1e-4);
  // Circles use the square's cell.
  brush->settings()->setShape(3);
  EXPECT_TRUE(CGRectEqualToRect(paint(23, 47), CGRectMake(20, 40, 10, 10)));
}

TEST_F(PixelsTest, VoronoiCellsAreFixedAndTileThePlane) {
  brush->settings()->setShape(4);
  brush->settings()->setSize(40);  // G = 30
  const std::vector<CGPoint> a = brush->voronoiCell(100, 100, 0);
  ASSERT_GE(a.size(), 3u);
  ASSERT_LE(a.size(), 12u);
  // The same point gives the same cell; a point anywhere in the cell too.
  EXPECT_EQ(brush->voronoiCell(100, 100, 0).size(), a.size());
  double cx = 0, cy = 0;
  for (CGPoint p : a) cx += p.x / a.size(), cy += p.y / a.size();
  EXPECT_NEAR(cx, 90, 12);
  EXPECT_NEAR(cy, 90, 12);
  // With no inset neighbouring cells share edges: the area of 3 × 3 cells
  // around a point is about 9 · G².
  double area = 0;
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i) {
      const std::vector<CGPoint> c = brush->voronoiCell(300 + 30 * i, 300 + 30 * j, 0);
      for (size_t k = 0; k < c.size(); ++k) {
        const CGPoint p = c[k], q = c[(k + 1) % c.size()];
        area += (p.x * q.y - q.x * p.y) / 2;
      }
    }
  EXPECT_NEAR(std::fabs(area), 9 * 900, 9 * 900 * 0.25);
  // An inset shrinks the cell around its site.
  const std::vector<CGPoint> small = brush->voronoiCell(100, 100, 0.5f);
  double w = 0, ws = 0;
  for (CGPoint p : a) w = std::max(w, std::fabs(p.x - cx));
  for (CGPoint p : small) ws = std::max(ws, std::fabs(p.x - cx));
  EXPECT_LT(ws, w);
  EXPECT_FALSE(CGRectIsNull(paint(100, 100)));
}

TEST_F(PixelsTest, VoronoiPatternIsTheSameInEveryRun) {
  brush->settings()->setSize(40);
  // Recorded once from the tables seeded with 4919; a change of tables or
  // of the clipping shows here.
  const std::vector<CGPoint> c = brush->voronoiCell(100, 100, 0);
  std::string got;
  for (CGPoint p : c) got += std::to_string(int(std::lround(p.x * 100))) + "," + std::to_string(int(std::lround(p.y * 100))) + " ";
  RecordProperty("cell", got);
  EXPECT_EQ(got, VORONOI_GOLDEN);
}

}  // namespace
