#include <cmath>

#include "platform/cg/cg_geometry.h"
#include "raster/IMStage.h"
#include "raster/IMStageVector.h"
#include "tests/raster/compositor/compositor_fixture.h"

namespace {

class StageVectorTest : public EngineTest {
 protected:
  gpu_texture tile(uint32_t x, uint32_t y) {
    std::shared_ptr<IMStageTile> t = stage.getTileX(x, y, false, false, false);
    return t ? t->gpuTexture() : gpu_texture{0};
  }
  IMStage stage{CGSizeMake(1000, 600), 256};
  IMStageVector vector{stage};
};

void expect_rect(CGRect r, double x, double y, double w, double h) {
  EXPECT_DOUBLE_EQ(r.origin.x, x);
  EXPECT_DOUBLE_EQ(r.origin.y, y);
  EXPECT_DOUBLE_EQ(r.size.width, w);
  EXPECT_DOUBLE_EQ(r.size.height, h);
}

TEST_F(StageVectorTest, ItemBoxes) {
  expect_rect(vector.drawLineFrom(CGPointMake(10, 10), CGPointMake(30, 10), 1, 4), 8, 8, 24, 4);
  const CGRect e = vector.drawEllipse(CGRectMake(0, 0, 20, 10), 1, float(M_PI / 2));
  EXPECT_NEAR(e.origin.x, 5, 1e-4);
  EXPECT_NEAR(e.origin.y, -5, 1e-4);
  EXPECT_NEAR(e.size.width, 10, 1e-4);
  EXPECT_NEAR(e.size.height, 20, 1e-4);
  // Both boxes, made integral, in the queue and in the stage's rectangle.
  const CGRect q = vector.queuedRect();
  EXPECT_TRUE(CGRectContainsRect(q, CGRectMake(5, -5, 27, 20)));
  EXPECT_LE(q.size.width, 29);
  EXPECT_TRUE(CGRectEqualToRect(stage.bufferRect(), q));
}

TEST_F(StageVectorTest, QueueFlushesAtCapacityAndOnLineWidthChange) {
  for (int i = 0; i < 511; ++i) vector.drawRect(CGRectMake(i % 100, 0, 1, 1), 1);
  EXPECT_EQ(vector.itemCount(), 511u);
  vector.drawRect(CGRectMake(0, 0, 1, 1), 1);  // the 512th flushes first
  EXPECT_EQ(vector.itemCount(), 1u);
  EXPECT_EQ(r8(tile(0, 0), 50, 0), 255);  // the first 511 were drawn

  IMStageVector lines(stage);
  lines.drawLineFrom(CGPointMake(0, 0), CGPointMake(5, 5), 1, 2);
  lines.drawLineFrom(CGPointMake(0, 0), CGPointMake(5, 5), 1, 2);
  EXPECT_EQ(lines.itemCount(), 2u);
  lines.drawLineFrom(CGPointMake(0, 0), CGPointMake(5, 5), 1, 3);
  EXPECT_EQ(lines.itemCount(), 1u);
  EXPECT_EQ(lines.lineWidth(), 3.0f);
}

TEST_F(StageVectorTest, HorizontalMirrorDrawsBothImagesOnly) {
  stage.setMirroringHorizontal(true, false);
  const CGRect r = vector.drawRect(CGRectMake(10, 10, 20, 20), 1);
  expect_rect(r, 10, 10, 980, 20);
  vector.flush();
  // Row 20 of the canvas lives in memory row 20 of the tile (top-down).
  const std::vector<uint8_t> row0 = read(tile(0, 0), 0, 20, 256, 1, 1);
  for (uint32_t x = 0; x < 256; ++x) EXPECT_EQ(row0[x], (x >= 10 && x < 30) ? 255 : 0) << x;
  const std::vector<uint8_t> row3 = read(tile(3, 0), 0, 20, 1000 - 768, 1, 1);
  for (uint32_t x = 0; x < row3.size(); ++x) {
    const uint32_t cx = x + 768;
    EXPECT_EQ(row3[x], (cx >= 970 && cx < 990) ? 255 : 0) << cx;
  }
  EXPECT_EQ(r8(tile(0, 0), 15, 9), 0);
  EXPECT_EQ(r8(tile(0, 0), 15, 30), 0);
  EXPECT_EQ(r8(tile(1, 0), 100, 20), 0);  // between the images: cleared, not stale
}

TEST_F(StageVectorTest, NegativeAlphaErasesByItsMagnitude) {
  vector.drawRect(CGRectMake(0, 0, 40, 40), 1);
  vector.drawRect(CGRectMake(0, 0, 20, 40), -0.5f);
  vector.drawRect(CGRectMake(20, 0, 10, 40), 0);
  vector.flush();
  EXPECT_NEAR(r8(tile(0, 0), 10, 10), 128, 1);
  EXPECT_EQ(r8(tile(0, 0), 25, 10), 255);
  EXPECT_EQ(r8(tile(0, 0), 35, 10), 255);
}

TEST_F(StageVectorTest, GradientPathFillsAlongTheGradient) {
  CGMutablePathRef path = CGPathCreateMutable();
  CGPathAddRect(path, nullptr, CGRectMake(0, 0, 100, 10));
  const CGFloat comps[] = {0, 1, 1, 1};  // grey 0 to 1, both opaque
  const CGFloat locs[] = {0, 1};
  CGGradientRef grad =
      CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceGray(), comps, locs, 2);
  vector.drawPath(path, grad, CGPointMake(0, 0), CGPointMake(100, 0), 1);
  vector.flush();
  const uint8_t left = r8(tile(0, 0), 5, 5), mid = r8(tile(0, 0), 50, 5), right = r8(tile(0, 0), 95, 5);
  EXPECT_LT(left, mid);
  EXPECT_LT(mid, right);
  EXPECT_EQ(r8(tile(0, 0), 50, 20), 0);
}

TEST_F(StageVectorTest, UnlockCopiesOnlyTheRectangleToTheSamePlace) {
  uint8_t* buf = vector.lock();
  for (size_t i = 0; i < 1000 * 600; ++i) buf[i] = 200;
  vector.unlock(CGRectMake(100, 50, 300, 20));  // crosses tiles 0 and 1
  expect_rect(stage.bufferRect(), 100, 50, 300, 20);
  EXPECT_EQ(r8(tile(0, 0), 100, 50), 200);
  EXPECT_EQ(r8(tile(0, 0), 99, 50), 0);
  EXPECT_EQ(r8(tile(0, 0), 100, 70), 0);
  EXPECT_EQ(r8(tile(1, 0), 399 - 256, 69), 200);
  EXPECT_EQ(r8(tile(1, 0), 400 - 256, 69), 0);
}

// A recycled stage tile holds the last stroke's coverage and may still have
// GPU work queued on it; the new fill must neither keep the old paint nor
// be erased by anything queued before it.
TEST_F(StageVectorTest, UnlockOnRecycledTileKeepsOnlyTheNewFill) {
  MTLSetSynchronousExecution(false);
  vector.drawRect(CGRectMake(0, 0, 256, 256), 1);
  vector.flush();
  stage.clear();
  for (int round = 0; round < 3; ++round) {
    uint8_t* buf = vector.lock();
    for (size_t y = 10; y < 20; ++y)
      for (size_t x = 10; x < 20; ++x) buf[y * 1000 + x] = 77;
    vector.unlock(CGRectMake(0, 0, 30, 30));
    MTLWaitUntilIdle();
    EXPECT_EQ(r8(tile(0, 0), 15, 15), 77);
    EXPECT_EQ(r8(tile(0, 0), 25, 25), 0);
    EXPECT_EQ(r8(tile(0, 0), 200, 200), 0) << "stale paint of the recycled tile";
    stage.clear();
  }
}

}  // namespace
