// The stroke stage: its tile grid and formats, the stamp queues and when
// they flush, mirroring, and where flushed stamps land in tile memory.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "gpu/im.h"
#include "raster/IMStage.h"
#include "raster/im_composite.h"
#include "tests/raster/hard_round_nib.h"
#include "tests/raster/pipelines/pipeline_fixture.h"

namespace {

class StageTest : public PipelineTest {
 protected:
  static void wait_for_gpu() {
    gpu_cmdbuf cmds = gpu_cmdbuf_begin("wait");
    gpu_cmdbuf_commit(cmds);
    gpu_cmdbuf_wait(cmds);
    gpu_destroy_cmdbuf(cmds);
  }
  static float coverage(IMStage& stage, uint32_t x, uint32_t y) {
    uint32_t ts = stage.tileSize();
    std::shared_ptr<IMStageTile> tile = stage.getTileX(x / ts, y / ts, false, true, false);
    if (!tile) return 0.0f;
    return halfs(tile->gpuTexture(), x % ts, y % ts)[0];
  }
};

TEST_F(StageTest, GridCoversTheCanvas) {
  IMStage stage(CGSizeMake(1000, 700), 256);
  EXPECT_EQ(stage.xTiles(), 4);
  EXPECT_EQ(stage.yTiles(), 3);
}

// 8192 stamps fill the queue exactly; the 8193rd flushes it once and starts
// a new batch. Another stamp id, or freeing the queued one, flushes first.
TEST_F(StageTest, QueueFlushesWhenFullOrWhenTheStampChanges) {
  IMStage stage(CGSizeMake(512, 512), 256);
  uint32_t nib = hard_round_nib(), other = hard_round_nib();
  for (int i = 0; i < 8192; ++i) stage.stamp(nib, 1.0f, 100, 100, CGSizeMake(1, 1), 0);
  EXPECT_EQ(stage.queuedStampVertexCount(), 32768u);
  EXPECT_EQ(stage.getTileX(0, 0, false, true, false), nullptr);  // nothing drawn yet
  stage.stamp(nib, 1.0f, 100, 100, CGSizeMake(1, 1), 0);
  EXPECT_EQ(stage.queuedStampVertexCount(), 4u);
  ASSERT_NE(stage.getTileX(0, 0, false, true, false), nullptr);

  stage.stamp(other, 1.0f, 400, 400, CGSizeMake(1, 1), 0);
  EXPECT_EQ(stage.queuedStampVertexCount(), 4u);
  EXPECT_EQ(stage.queuedStamp(), other);
  stage.stampFree(other);
  EXPECT_EQ(stage.queuedStampVertexCount(), 0u);
  wait_for_gpu();
  EXPECT_NEAR(coverage(stage, 400, 400), 1.0f, 1e-3f);  // drawn before it was freed
  EXPECT_EQ(IMStage::textureForStamp(other), nullptr);
  EXPECT_TRUE(CGRectIsNull(stage.stamp(other, 1.0f, 1, 1, CGSizeMake(1, 1), 0)));
  stage.stampFree(nib);
}

TEST_F(StageTest, BothMirrorsQueueFourQuads) {
  IMStage stage(CGSizeMake(1000, 700), 256);
  uint32_t nib = hard_round_nib();
  stage.setMirroringHorizontal(true, true);
  CGRect r = stage.stamp(nib, 1.7f, 100, 50, CGSizeMake(1, 1), 0.3f);
  ASSERT_EQ(stage.queuedStampVertexCount(), 16u);
  const im_stamp_vertex_s* v = stage.queuedStampVertices();
  const float centres[4][2] = {{100, 50}, {900, 50}, {100, 650}, {900, 650}};
  for (int q = 0; q < 4; ++q) {
    float cx = (v[4 * q].x + v[4 * q + 2].x) / 2, cy = (v[4 * q].y + v[4 * q + 2].y) / 2;
    EXPECT_NEAR(cx, centres[q][0], 1e-3f) << "quad " << q;
    EXPECT_NEAR(cy, centres[q][1], 1e-3f) << "quad " << q;
    EXPECT_TRUE(CGRectContainsPoint(r, CGPointMake(centres[q][0], centres[q][1])));
    EXPECT_EQ(v[4 * q].alpha, 1.0f);
  }
  // Mirrored quads run their corners the other way.
  EXPECT_NEAR(v[4].x - 900, -(v[0].x - 100), 1e-3f);
  EXPECT_NEAR(v[8].y - 650, -(v[0].y - 50), 1e-3f);
  CGRect first = stage.rectWithoutMirroring();
  EXPECT_TRUE(CGRectContainsPoint(first, CGPointMake(100, 50)));
  EXPECT_FALSE(CGRectContainsPoint(first, CGPointMake(900, 650)));
  EXPECT_TRUE(CGRectContainsRect(stage.bufferRect(), r));

  stage.clear();
  stage.setMirroringHorizontal(false, false);
  stage.stamp(nib, -0.2f, 10, 10, CGSizeMake(1, 1), 0);
  EXPECT_EQ(stage.queuedStampVertices()[0].alpha, 0.0f);
  stage.stampFree(nib);
}

// A stamp at canvas (x, y) leaves memory row y of its tile covered at the
// centre and empty outside; the row a flipped y would give stays empty.
TEST_F(StageTest, FlushedStampsLandOnTheirCanvasRow) {
  IMStage stage(CGSizeMake(1000, 700), 256);
  uint32_t nib = hard_round_nib();
  stage.stamp(nib, 1.0f, 300, 40, CGSizeMake(1, 1), 0);
  stage.flush();
  wait_for_gpu();
  bool colour = false;
  ASSERT_NE(stage.tileAtX(1, 0, &colour), nullptr);
  EXPECT_FALSE(colour);
  EXPECT_NEAR(coverage(stage, 300, 40), 1.0f, 1e-3f);
  EXPECT_NEAR(coverage(stage, 300, 28), 1.0f, 1e-3f);
  EXPECT_EQ(coverage(stage, 300, 60), 0.0f);
  EXPECT_EQ(coverage(stage, 320, 40), 0.0f);
  EXPECT_EQ(coverage(stage, 300, 256 - 40), 0.0f);
  stage.stampFree(nib);
}

// A colour stamp and a coverage stamp queued one after the other both reach
// their tiles: neither queue's vertices are dropped.
TEST_F(StageTest, ColourAndCoverageQueuesAreBothDrawn) {
  IMStage stage(CGSizeMake(1000, 700), 256);
  uint32_t nib = hard_round_nib();
  stage.stamp(nib, 0.0f, 0.0f, 1.0f, 1.0f, 100, 100, CGSizeMake(1, 1), 0);  // blue, tile (0, 0)
  stage.stamp(nib, 1.0f, 600, 400, CGSizeMake(1, 1), 0);                    // tile (2, 1)
  stage.flush();
  wait_for_gpu();
  bool colour = false;
  std::shared_ptr<IMStageTile> blue = stage.tileAtX(0, 0, &colour);
  ASSERT_NE(blue, nullptr);
  EXPECT_TRUE(colour);
  std::vector<float> px = halfs(blue->gpuTexture(), 100, 100);
  EXPECT_NEAR(px[2], 1.0f, 1e-3f);
  EXPECT_NEAR(px[3], 1.0f, 1e-3f);
  EXPECT_NEAR(coverage(stage, 600, 400), 1.0f, 1e-3f);
  stage.stampFree(nib);
}

TEST_F(StageTest, AnotherFormatReplacesATileOnlyWhenCreating) {
  IMStage stage(CGSizeMake(512, 512), 256);
  std::shared_ptr<IMStageTile> coverage_tile = stage.getTileX(1, 1, false, true, true);
  coverage_tile->_blank = false;
  EXPECT_EQ(stage.getTileX(1, 1, true, true, false), coverage_tile);
  std::shared_ptr<IMStageTile> colour_tile = stage.getTileX(1, 1, true, true, true);
  EXPECT_NE(colour_tile, coverage_tile);
  EXPECT_TRUE(colour_tile->_blank);
  EXPECT_FALSE(colour_tile->singleChannel());
  bool colour = false;
  EXPECT_EQ(stage.tileAtX(1, 1, &colour), nullptr);  // blank, but a colour tile
  EXPECT_TRUE(colour);
  stage.clear();
  EXPECT_EQ(stage.getTileX(1, 1, true, true, false), nullptr);
  // A cleared tile is reused for the next request of its format.
  EXPECT_EQ(stage.getTileX(0, 0, true, true, true), colour_tile);
}

// A brush block under horizontal mirroring paints the rectangle and its
// mirror image, each tile scissored to them, and gets the tile's transform.
TEST_F(StageTest, RenderBlocksPaintTheRectangleAndItsMirrorImage) {
  IMStage stage(CGSizeMake(1000, 256), 256);
  stage.setMirroringHorizontal(true, false);
  int calls = 0;
  stage.renderToEachTileInRect(CGRectMake(10, 10, 20, 20), nullptr, true, gpu_cmdbuf{0},
                               [&](gpu_encoder enc, const CGAffineTransform& t, CGRect tile) {
                                 ++calls;
                                 // Canvas (10, 10) in tile clip space.
                                 CGPoint p = CGPointApplyAffineTransform(CGPointMake(10, 10), t);
                                 if (tile.origin.x == 0) {
                                   EXPECT_NEAR(p.x, 10.0 * 2 / 256 - 1, 1e-9);
                                   EXPECT_NEAR(p.y, 10.0 * 2 / 256 - 1, 1e-9);
                                 }
                                 im_draw_quad_solid(enc, gpu_blend_none, 0, 0, 256, 256, 1, 0, 0, 1);
                               });
  EXPECT_EQ(calls, 2);
  wait_for_gpu();
  int painted = 0;
  for (uint32_t tx : {0u, 3u}) {
    bool colour = false;
    std::shared_ptr<IMStageTile> tile = stage.tileAtX(tx, 0, &colour);
    ASSERT_NE(tile, nullptr) << tx;
    std::vector<uint8_t> px = bytes(tile->gpuTexture());
    for (size_t i = 0; i < px.size(); i += 8) painted += (px[i] | px[i + 1]) != 0;  // red != 0
  }
  EXPECT_EQ(painted, 2 * 20 * 20);
  EXPECT_NEAR(halfs(stage.tileAtX(3, 0, nullptr)->gpuTexture(), 980 - 768, 20)[0], 1.0f, 1e-3f);
  EXPECT_EQ(halfs(stage.tileAtX(3, 0, nullptr)->gpuTexture(), 960 - 768, 20)[0], 0.0f);
  EXPECT_EQ(stage.tileAtX(1, 0, nullptr), nullptr);
}

// The painted rectangle kept as parts: a stroke's overlapping updates merge
// into a few parts that hold every update and far fewer pixels than the
// bounds; parts are unknown once the rectangle is set outright or there
// are too many, and known again after a clear.
TEST_F(StageTest, BufferPartsHoldEveryUpdateInFewerPixelsThanTheBounds) {
  auto area = [](CGRect r) { return double(r.size.width) * double(r.size.height); };
  // A diagonal stroke of 30-pixel updates, 3 pixels apart.
  std::vector<CGRect> diagonal;
  for (int i = 0; i < 400; i++) diagonal.push_back(CGRectMake(10 + 3 * i, 5 + 2 * i, 30, 30));
  // Each far from the one before: none merge, and past the most parts kept.
  std::vector<CGRect> scattered;
  for (int i = 0; i < 200; i++) scattered.push_back(CGRectMake((i % 2) * 2000, i * 7, 10, 10));
  struct Case {
    const char* name;
    std::vector<CGRect> added;
    bool setOutright;
    size_t minParts, maxParts;  // 0, 0: unknown
    double maxShareOfBounds;
  };
  const Case cases[] = {
      {"one update", {CGRectMake(4, 4, 20, 20)}, false, 1, 1, 1.0},
      {"two far apart", {CGRectMake(0, 0, 10, 10), CGRectMake(500, 600, 10, 10)}, false, 2, 2, 0.01},
      {"a diagonal stroke", diagonal, false, 2, 40, 0.3},
      {"set outright", diagonal, true, 0, 0, 0},
      {"too many", scattered, false, 0, 0, 0},
  };
  IMStage stage(CGSizeMake(2048, 1536), 256);
  for (const Case& c : cases) {
    stage.clear();
    for (const CGRect& r : c.added) stage.tempAddRect(r);
    if (c.setOutright) stage.setBufferRect(stage.bufferRect());
    const std::span<const CGRect> parts = stage.bufferParts();
    ASSERT_GE(parts.size(), c.minParts) << c.name;
    ASSERT_LE(parts.size(), c.maxParts) << c.name;
    if (parts.empty()) continue;
    CGRect bounds = CGRectNull;
    double pixels = 0;
    for (const CGRect& p : parts) {
      bounds = CGRectUnion(bounds, p);
      pixels += area(p);
    }
    EXPECT_TRUE(CGRectEqualToRect(bounds, stage.bufferRect())) << c.name;
    EXPECT_LE(pixels, c.maxShareOfBounds * area(bounds)) << c.name;
    for (const CGRect& r : c.added) {
      bool held = false;
      for (const CGRect& p : parts) held = held || CGRectContainsRect(p, r);
      EXPECT_TRUE(held) << c.name << ": an update at " << r.origin.x << ", " << r.origin.y;
    }
  }
}

// With a reach test, a tile that holds paint and that the block would not
// reach gets no pass (its pixels stay, its painted area still grows); a
// blank tile is cleared by its pass all the same.
TEST_F(StageTest, RenderBlocksSkipPaintedTilesTheyDoNotReach) {
  IMStage stage(CGSizeMake(768, 256), 256);
  std::vector<CGFloat> drawn;  // tile x origins the block drew
  auto block = [&](gpu_encoder enc, const CGAffineTransform&, CGRect tile) {
    drawn.push_back(tile.origin.x);
    im_draw_quad_solid(enc, gpu_blend_none, 0, 0, 256, 256, 1, 0, 0, 1);
  };
  // Only the first tile is reached: its clip square starts at canvas x 0.
  auto firstOnly = [](const CGAffineTransform& t) {
    return CGPointApplyAffineTransform(CGPointMake(0, 0), t).x == -1.0;
  };
  stage.renderToEachTileInRect(CGRectMake(250, 10, 10, 10), nullptr, true, gpu_cmdbuf{0}, block);
  stage.renderToEachTileInRect(CGRectMake(200, 0, 400, 40), nullptr, true, gpu_cmdbuf{0}, block, firstOnly);
  wait_for_gpu();
  // Tile 1 held paint and is skipped; tile 2 was blank and still gets its pass.
  EXPECT_EQ(drawn, (std::vector<CGFloat>{0, 256, 0, 512}));
  std::shared_ptr<IMStageTile> second = stage.tileAtX(1, 0, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NEAR(halfs(second->gpuTexture(), 3, 15)[0], 1.0f, 1e-3f);   // from the first call
  EXPECT_EQ(halfs(second->gpuTexture(), 100, 30)[0], 0.0f);          // not drawn by the second
  EXPECT_TRUE(CGRectEqualToRect(second->paintedRect(), CGRectMake(0, 0, 256, 40)));
  ASSERT_NE(stage.tileAtX(2, 0, nullptr), nullptr);
}

// A few mirrored strokes of colour and coverage, composited over white;
// written as raw BGRA when IM_STAGE_DUMP names a file (to look at).
TEST_F(StageTest, MirroredStrokeComposites) {
  IMStage stage(CGSizeMake(512, 512), 256);
  uint32_t nib = hard_round_nib();
  stage.setMirroringHorizontal(true, true);
  for (int i = 0; i < 40; ++i)
    stage.stamp(nib, 0.6f, 60.0f + i * 4, 80.0f + i * 2.5f, CGSizeMake(1, 1), 0);
  stage.flush();
  gpu_texture canvas = filled(gpu_format_rgba8unorm, 512, 512, {255, 255, 255, 255});
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 2; ++x) {
      bool colour = false;
      std::shared_ptr<IMStageTile> tile = stage.tileAtX(x, y, &colour);
      if (!tile) continue;
      gpu_texture tex = tile->gpuTexture();
      render(canvas, gpu_load_load, [&](gpu_encoder enc) {
        im_composite_stage(enc, gpu_texture{0}, gpu_texture{0}, 0, tex, gpu_texture{0}, 0, 0, 1,
                           0, 0, x * 256.0f, y * 256.0f, 256, 256, 0.8f, 0.1f, 0.1f, 1.0f);
      });
    }
  std::vector<uint8_t> px = bytes(canvas);
  auto at = [&](int x, int y) { return &px[(static_cast<size_t>(y) * 512 + x) * 4]; };
  EXPECT_LT(at(60, 80)[0], 100);         // painted (blue byte low: red paint)
  EXPECT_LT(at(512 - 60, 80)[0], 100);   // mirrored across x
  EXPECT_LT(at(60, 512 - 80)[0], 100);   // mirrored across y
  EXPECT_EQ(at(256, 20)[0], 255);        // untouched
  if (const char* path = std::getenv("IM_STAGE_DUMP")) {
    if (FILE* f = std::fopen(path, "wb")) {
      std::fwrite(px.data(), 1, px.size(), f);
      std::fclose(f);
    }
  }
  gpu_destroy_texture(canvas);
  stage.stampFree(nib);
}

}  // namespace
