/*
 * Checks how paint passes between a stage, a layer and a colour buffer. The canvas is two
 * 256-pixel tiles side by side: the fixture fills tile 0 through the vector queue and applies it
 * as a colour, while tile 1 often shows what happens where the stage or layer has nothing. Tests
 * that go on to another stroke after an apply clear the stage themselves.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/uikit/UIColor.h"
#include "raster/IMGraphicsBuffer.h"
#include "raster/IMLayer.h"
#include "raster/IMSelection.h"
#include "raster/IMStage.h"
#include "raster/IMStageExchange.h"
#include "raster/IMStageVector.h"
#include "raster/SketchLayerTile.h"
#include "tests/raster/compositor/compositor_fixture.h"
#include "tests/raster/hard_round_nib.h"

namespace {

class StageExchangeTest : public EngineTest {
 protected:
  void fullCoverage() {
    vector.drawRect(CGRectMake(0, 0, 256, 256), 1);
    vector.flush();
  }
  void applyRed(float opacity) {
    IMStageExchange::applyToLayer(stage, layer, 0, UIColor::colorWithRed(1, 0, 0, 1), opacity);
  }
  // Needs tile (0, 0) to exist, so call it after something has been applied there.
  gpu_texture layerTex() { return layer.getTileX(0, 0)->gpuTexture(); }
  // The vector is built on this stage, so the stage has to stay declared before it.
  IMStage stage{CGSizeMake(512, 256), 256};
  IMStageVector vector{stage};
  IMLayer layer{CGSizeMake(512, 256), 256};
};

TEST_F(StageExchangeTest, FullCoverageRedAtHalfOpacityOnEmptyLayer) {
  fullCoverage();
  applyRed(0.5f);
  // Colours are premultiplied: 0.5 of 255 rounds to 128 in both the red and the alpha byte.
  EXPECT_BGRA_NEAR(bgra(layerTex(), 0, 0), 0, 0, 128, 128);
  EXPECT_BGRA_NEAR(bgra(layerTex(), 255, 255), 0, 0, 128, 128);
  EXPECT_FALSE(layer.getTileX(1, 0)) << "no stage tile there, nothing applied";
  EXPECT_EQ(layer.getTileX(0, 0)->tileId(), 0u);
}

TEST_F(StageExchangeTest, HalfTileSelectionChangesOnlyThatHalf) {
  std::vector<uint8_t> mask(512 * 256, 0);
  for (size_t y = 0; y < 256; ++y)
    for (size_t x = 0; x < 128; ++x) mask[y * 512 + x] = 255;
  // One byte per canvas pixel, 512 to a row. Columns 0 to 127 are selected, so column 200 stays
  // transparent.
  stage.selection()->setMask(mask.data());
  fullCoverage();
  applyRed(1.0f);
  EXPECT_BGRA_NEAR(bgra(layerTex(), 10, 100), 0, 0, 255, 255);
  EXPECT_BGRA_NEAR(bgra(layerTex(), 200, 100), 0, 0, 0, 0);
}

TEST_F(StageExchangeTest, EmptyStageAppliesNothingAndResetsLinearBlend) {
  stage.setLinearBlend(true);
  applyRed(1.0f);
  EXPECT_FALSE(stage.linearBlend());
  EXPECT_FALSE(layer.getTileX(0, 0));
}

// A tile taken from the stage's free list holds the previous stroke's
// pixels until something is drawn on it; applying must not commit them.
TEST_F(StageExchangeTest, BlankRecycledTileIsNotApplied) {
  fullCoverage();
  stage.clear();
  std::shared_ptr<IMStageTile> recycled = stage.getTileX(0, 0, false, false, true);
  ASSERT_TRUE(recycled->_blank);
  EXPECT_EQ(r8(recycled->gpuTexture(), 5, 5), 255) << "the fixture needs stale coverage";
  applyRed(1.0f);
  std::shared_ptr<SketchLayerTile> t = layer.getTileX(0, 0);
  // The layer may or may not have gained a tile; if it has, the pixel must still be transparent.
  if (t) EXPECT_BGRA_NEAR(bgra(t->gpuTexture(), 5, 5), 0, 0, 0, 0);
}

TEST_F(StageExchangeTest, LoadAndPutMoveColourBetweenLayerAndBuffer) {
  fullCoverage();
  applyRed(1.0f);  // the layer is opaque red in tile 0
  stage.clear();
  IMGraphicsBuffer buffer(CGSizeMake(64, 64), 0);
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("test");
  IMStageExchange::colorBufferLoadFromLayer(stage, buffer, layer, CGRectMake(200, 0, 64, 64), 1.0f,
                                            cmds);
  gpu_cmdbuf_commit(cmds);
  gpu_destroy_cmdbuf(cmds);
  // The buffer starts at canvas column 200, so its columns 0 to 55 come from tile 0 and 56 to 63
  // from tile 1.
  EXPECT_BGRA_NEAR(bgra(buffer.gpuTexture(), 10, 10), 0, 0, 255, 255);  // from tile 0
  EXPECT_BGRA_NEAR(bgra(buffer.gpuTexture(), 60, 10), 0, 0, 0, 0);      // tile 1 is empty

  cmds = gpu_cmdbuf_begin("test");
  IMStageExchange::colorBufferPutToLayer(stage, buffer, layer, CGRectMake(300, 100, 64, 64), false,
                                         1.0f, 0, cmds);
  // Masked: the stage has no tiles, so nothing is written.
  IMStageExchange::colorBufferPutToLayer(stage, buffer, layer, CGRectMake(100, 100, 64, 64), true,
                                         1.0f, 16, cmds);
  // Entirely outside the canvas: nothing.
  IMStageExchange::colorBufferPutToLayer(stage, buffer, layer, CGRectMake(900, 900, 64, 64), false,
                                         1.0f, 0, cmds);
  gpu_cmdbuf_commit(cmds);
  gpu_destroy_cmdbuf(cmds);
  EXPECT_BGRA_NEAR(bgra(layer.getTileX(1, 0)->gpuTexture(), 300 - 256 + 5, 105), 0, 0, 255, 255);
  EXPECT_BGRA_NEAR(bgra(layerTex(), 110, 110), 0, 0, 255, 255);
}

// An apply merges only where the stage was painted, yet every pixel the
// stamps covered lands, across tile seams and in mirror images; the rest of
// the layer keeps its pixels, whatever the reused scratch buffers held.
TEST_F(StageExchangeTest, StampsApplyExactlyWhereTheyLanded) {
  struct Case {
    float x, y;
    bool mirror;
  };
  // The first stamp straddles the seam at x 256, the second is mirrored to x 412, and the third
  // sits near the corner of tile 0.
  for (const Case& c : {Case{256, 100, false}, Case{100, 240, true}, Case{20, 16, false}}) {
    SCOPED_TRACE(testing::Message() << "stamp at " << c.x << ", " << c.y << (c.mirror ? " mirrored" : ""));
    layer.clear();
    stage.clear();
    fullCoverage();
    IMStageExchange::applyToLayer(stage, layer, 0, UIColor::colorWithRed(0, 1, 0, 1), 1);  // tile 0 green
    stage.clear();
    stage.setMirroringHorizontal(c.mirror, false);
    uint32_t nib = hard_round_nib();
    stage.stamp(nib, 1.0f, c.x, c.y, CGSizeMake(1, 1), 0);
    applyRed(1.0f);
    // Mirroring is turned off here because the next round fills tile 0 before it sets the mode
    // again.
    stage.setMirroringHorizontal(false, false);
    stage.stampFree(nib);
    std::vector<uint8_t> px[2];
    for (uint32_t t = 0; t < 2; ++t)
      px[t] = layer.getTileX(t, 0) ? read(layer.getTileX(t, 0)->gpuTexture(), 0, 0, 256, 256, 4)
                                   : std::vector<uint8_t>(256 * 256 * 4, 0);
    int wrong = 0;
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 512; ++x) {
        // Measured from the pixel's centre. The ring between 15 and 18 is left unchecked, as the
        // nib's edge falls there.
        float d = std::hypot(x + 0.5f - c.x, y + 0.5f - c.y);
        if (c.mirror) d = std::min(d, std::hypot(x + 0.5f - (512 - c.x), y + 0.5f - c.y));
        // Picks the tile, then the B, G, R, A bytes within it: x 300, y 2 is column 44 of tile 1,
        // byte offset (512 + 44) * 4 = 2224.
        const uint8_t* p = &px[x / 256][size_t((y * 256 + x % 256) * 4)];
        if (d < 15) wrong += p[2] < 250 || p[1] > 5;                      // red
        else if (d > 18) wrong += x < 256 ? p[1] < 250 || p[2] > 5 : p[3] > 0;  // as before
      }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
