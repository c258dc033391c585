// The blur tool on a layer: what it softens, what it must leave alone, and
// mirrored batches.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "brushes/tools/BrushBlur.h"
#include "brushes/settings/BrushBlurSettings.h"
#include "tests/brushes/rework/rework_fixture.h"

namespace {

using namespace rework_test;

constexpr int kW = 256, kH = 256;

class BlurTest : public LayerTest {
 protected:
  BlurTest() : LayerTest(kW, kH) {}

  // Red left of x = 128, blue from there on.
  void paintEdge() {
    paint([](int x, int) { return x < 128 ? kRed : kBlue; });
  }
  // One batch along the points at full pressure unless given.
  void stroke(BrushBlur& blur, const std::vector<CGPoint>& points, float pressure = 1) {
    blur.setStrokeParams(params);
    blur.strokePressure(pressure, 0);
    blur.touchBegan();
    blur.strokeBegin(points.front(), 0);
    blur.strokeBatchBegin();
    double t = 0;
    for (const CGPoint& p : points) blur.strokeMove(p, t += 0.01);
    blur.strokeBatchEnd();
    blur.strokeWillEndAtTime(t, 0);
    blur.strokeEnd();
  }
  // The largest step of the red channel between neighbours of row y.
  int largestStep(const std::vector<uint32_t>& px, int y) const {
    int worst = 0;
    for (int x = 1; x < kW; ++x) worst = std::max(worst, std::abs(channel(at(px, x, y), 2) - channel(at(px, x - 1, y), 2)));
    return worst;
  }
  static std::vector<CGPoint> vertical(double x, double y0, double y1) {
    std::vector<CGPoint> pts;
    for (double y = y0; y <= y1; y += 1) pts.push_back(CGPointMake(x, y));
    return pts;
  }
};

TEST_F(BlurTest, SoftensAHardEdgeAndNothingOutsideTheDabs) {
  paintEdge();
  const std::vector<uint32_t> before = pixels();
  BrushBlur blur;
  blur.settings()->setSize(10);
  blur.settings()->setStrength(1);
  stroke(blur, vertical(128, 80, 170));
  const std::vector<uint32_t> after = pixels();
  EXPECT_EQ(largestStep(before, 128), 255);
  EXPECT_LT(largestStep(after, 128), 200);
  // Rows and columns beyond the dabs' reach (radius 10 around the path).
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool near = x >= 116 && x <= 140 && y >= 68 && y <= 182;
      if (!near) {
        ASSERT_EQ(at(after, x, y), at(before, x, y)) << x << "," << y;
      }
    }
  EXPECT_FALSE(CGRectIsNull(blur.getFinalInvalidateRect()));
}

TEST_F(BlurTest, NoStrengthOrNoPressureKeepsTheLayer) {
  const struct {
    float strength, pressure;
  } cases[] = {{0, 1}, {1, 0}};
  for (const auto& c : cases) {
    paintEdge();
    const std::vector<uint32_t> before = pixels();
    BrushBlur blur;
    blur.settings()->setSize(10);
    blur.settings()->setStrength(c.strength);
    stroke(blur, vertical(128, 80, 170), c.pressure);
    EXPECT_LE(max_difference(before, pixels()), 1) << c.strength << " " << c.pressure;
  }
}

TEST_F(BlurTest, MotionBatchThatBarelyMovesChangesNothing) {
  paintEdge();
  const std::vector<uint32_t> before = pixels();
  BrushBlur blur;
  blur.settings()->setSize(10);
  blur.settings()->setStrength(1);
  blur.settings()->setMotion(true);
  stroke(blur, {CGPointMake(128, 100), CGPointMake(128.05, 100)});
  EXPECT_LE(max_difference(before, pixels()), 1);
}

TEST_F(BlurTest, BatchOutsideTheCanvasDoesNothing) {
  paintEdge();
  const std::vector<uint32_t> before = pixels();
  BrushBlur blur;
  blur.settings()->setSize(4);
  blur.settings()->setStrength(1);
  stroke(blur, vertical(-100, -100, -80));
  EXPECT_EQ(max_difference(before, pixels()), 0);
  EXPECT_TRUE(CGRectIsNull(blur.getFinalInvalidateRect()));
}

// With both mirrors one batch blurs four places; on a layer symmetric about
// both centre lines the four changes are mirror images of each other.
TEST_F(BlurTest, BothMirrorsChangeMirrorImages) {
  paint([](int x, int y) {
    const int mx = std::min(x, kW - 1 - x), my = std::min(y, kH - 1 - y);
    return ((mx / 8 + my / 8) % 2) ? kRed : kBlue;
  });
  const std::vector<uint32_t> before = pixels();
  stage->setMirroringHorizontal(true, true);
  BrushBlur blur;
  blur.settings()->setSize(6);
  blur.settings()->setStrength(1);
  stroke(blur, {CGPointMake(50, 60), CGPointMake(60, 64), CGPointMake(70, 70)});
  const std::vector<uint32_t> after = pixels();
  int changed = 0;
  for (int y = 0; y < kH / 2; ++y)
    for (int x = 0; x < kW / 2; ++x) {
      const uint32_t a = at(after, x, y);
      if (a != at(before, x, y)) ++changed;
      for (const auto& m : {std::pair{kW - 1 - x, y}, std::pair{x, kH - 1 - y}, std::pair{kW - 1 - x, kH - 1 - y}})
        for (int c = 0; c < 4; ++c)
          ASSERT_LE(std::abs(channel(a, c) - channel(at(after, m.first, m.second), c)), 1)
              << x << "," << y << " vs " << m.first << "," << m.second;
    }
  EXPECT_GT(changed, 50);
}

TEST_F(BlurTest, DabsFollowTheDistanceFromTheLastDab) {
  paintEdge();
  BrushBlur blur;
  EXPECT_FLOAT_EQ(blur.getInterpolationRate(), 0.5f);
  EXPECT_FLOAT_EQ(blur.getTouchPreviewRadius(), 0);
  blur.settings()->setSize(40);
  stroke(blur, vertical(128, 80, 120));
  // Dabs every 4 units (size · 0.1), the rate size · 0.025.
  EXPECT_FLOAT_EQ(blur.getInterpolationRate(), 1);
  EXPECT_FLOAT_EQ(blur.getTouchPreviewRadius(), 40);
  EXPECT_EQ(blur.dims(), 128u);
}

}  // namespace
