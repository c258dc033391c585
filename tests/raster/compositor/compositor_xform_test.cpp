// The compositor's transform preview, applying a transform into a layer,
// the composite into a buffer on a matte, and queued text on the stage.
#include <cmath>
#include <vector>

#include <algorithm>

#include "gpu/im.h"
#include "platform/cg/cg_text.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "raster/IMCompositor.h"
#include "raster/IMGraphicsBuffer.h"
#include "raster/IMLayer.h"
#include "raster/IMStage.h"
#include "raster/IMStageVector.h"
#include "tests/raster/compositor/compositor_fixture.h"

namespace {

// Runs the compositor over a 512 by 384 canvas cut into 256-pixel tiles and checks the pixels it
// yields. Most tests paint rectangles into layers, composite or transform them, and read points or
// whole images back. The redraw and preview helpers draw into the same compositor texture, so a
// picture needed later has to be copied out with canvas() before the next draw. The last two tests
// leave layers aside and work on the stage through its vector queue.
constexpr uint32_t kXformW = 512, kXformH = 384;

class CompositorXform : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    comp.resize(CGSizeMake(kXformW, kXformH), 256);
  }
  std::unique_ptr<IMLayer> layer(int32_t blend = 0, float opacity = 1) {
    auto l = std::make_unique<IMLayer>(CGSizeMake(kXformW, kXformH), 256);
    l->setVisible(true);
    l->setOpacity(opacity);
    l->setBlendMode(blend);
    return l;
  }
  // Takes a premultiplied colour written as 0xAARRGGBB, which lies in little-endian memory as B,
  // G, R, A: 0xff0000ff is opaque blue and reads back as 255, 0, 0, 255.
  static void paint(IMLayer& l, CGRect r, uint32_t bgra) {
    std::vector<uint32_t> px(size_t(r.size.width) * size_t(r.size.height), bgra);
    l.setBits(px.data(), r);
  }
  // Waits after the commit, so the texture holds the finished picture when at() or canvas() reads
  // it.
  void redraw(std::vector<IMLayer*> layers) {
    gpu_cmdbuf cmds = gpu_cmdbuf_begin("drawRect");
    comp.update(uint32_t(layers.size()), layers.data(), CGRectMake(0, 0, kXformW, kXformH), 0, nullptr, 0, 0, cmds);
    gpu_cmdbuf_commit(cmds);
    gpu_cmdbuf_wait(cmds);
    gpu_destroy_cmdbuf(cmds);
  }
  // Same sequence as redraw, but the layer at index is shown from bits under t, so bits has to be
  // taken from that layer beforehand.
  void preview(std::vector<IMLayer*> layers, uint32_t index, const std::shared_ptr<IMGraphicsBuffer>& bits,
               const CATransform3D& t, bool tiled = false) {
    gpu_cmdbuf cmds = gpu_cmdbuf_begin("xform draw");
    comp.update(uint32_t(layers.size()), layers.data(), CGRectMake(0, 0, kXformW, kXformH), index, bits, t, false,
                tiled, 0, cmds);
    gpu_cmdbuf_commit(cmds);
    gpu_cmdbuf_wait(cmds);
    gpu_destroy_cmdbuf(cmds);
  }
  std::vector<uint8_t> canvas() { return read(comp.texture(), 0, 0, kXformW, kXformH, 4); }
  std::vector<uint8_t> at(uint32_t x, uint32_t y) { return bgra(comp.texture(), x, y); }
  IMCompositor comp;
};

// Largest difference in a single channel, skipping margin pixels along each side. Adding the
// margin to the coordinate, rather than subtracting it from w or h, keeps the unsigned arithmetic
// from wrapping when the margin exceeds the size.
int worstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t w, uint32_t h,
                    uint32_t margin) {
  int worst = 0;
  for (uint32_t y = margin; y + margin < h; y++)
    for (uint32_t x = margin; x + margin < w; x++)
      for (int k = 0; k < 4; k++) {
        const size_t i = (size_t(y) * w + x) * 4 + size_t(k);
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
      }
  return worst;
}

}  // namespace

TEST_F(CompositorXform, BufferCompositeOnBlackEqualsTheTileByTileComposite) {
  auto base = layer(), multiply = layer(1, 0.75f), on = layer(20, 0.5f);
  paint(*base, CGRectMake(20, 30, 400, 300), 0x80804020u);
  paint(*multiply, CGRectMake(200, 0, 312, 200), 0xff2080c0u);
  paint(*on, CGRectMake(0, 100, 512, 100), 0xffff0000u);
  std::vector<IMLayer*> layers = {base.get(), multiply.get(), on.get()};
  auto buffer = std::make_shared<IMGraphicsBuffer>(CGSizeMake(kXformW, kXformH), 0);
  // The 1 by 1 rectangle must not limit this composite, since the comparison below covers the
  // whole buffer.
  comp.composite(3, layers.data(), CGRectMake(0, 0, 1, 1), 0, nullptr, 0, 0, buffer, UIColor::blackColor(), false);
  IMLayer flat(CGSizeMake(kXformW, kXformH), 256);
  comp.composite(3, layers.data(), flat, UIColor::blackColor());
  std::vector<uint8_t> want(size_t(kXformW) * kXformH * 4);
  flat.getBitsInRect(CGRectMake(0, 0, kXformW, kXformH), reinterpret_cast<uint32_t*>(want.data()));
  const std::vector<uint8_t> got = read(buffer->gpuTexture(), 0, 0, kXformW, kXformH, 4);
  EXPECT_LE(worstDifference(got, want, kXformW, kXformH, 0), 1);
  EXPECT_BGRA_NEAR(read(buffer->gpuTexture(), 5, 5, 1, 1, 4), 0, 0, 0, 255);
  // Column 10 lies left of the base, which starts at 20, and of the multiply layer, which starts
  // at 200, so the black matte stays.
  EXPECT_BGRA_NEAR(read(buffer->gpuTexture(), 10, 150, 1, 1, 4), 0, 0, 0, 255);  // "On" with nothing below
}

TEST_F(CompositorXform, CachedBufferCompositeOnlyForAWhiteMatte) {
  auto base = layer();
  paint(*base, CGRectMake(0, 0, 256, 384), 0xff0000ffu);
  std::vector<IMLayer*> layers = {base.get()};
  redraw(layers);
  auto half = std::make_shared<IMGraphicsBuffer>(CGSizeMake(kXformW / 2, kXformH / 2), 0);
  // In the half-size target, column 20 stands for canvas column 40, inside the blue that ends at
  // 256, and column 200 for column 400, where the matte shows.
  comp.composite(1, layers.data(), CGRectNull, 0, nullptr, 0, 0, half, UIColor::whiteColor(), true);
  EXPECT_BGRA_NEAR(read(half->gpuTexture(), 20, 20, 1, 1, 4), 255, 0, 0, 255);
  EXPECT_BGRA_NEAR(read(half->gpuTexture(), 200, 20, 1, 1, 4), 255, 255, 255, 255);
  auto full = std::make_shared<IMGraphicsBuffer>(CGSizeMake(kXformW, kXformH), 0);
  // The canvas drawn above has white behind its layer, so copying it would leave column 400 white
  // instead of green.
  comp.composite(1, layers.data(), CGRectNull, 0, nullptr, 0, 0, full, UIColor::colorWithRed(0, 1, 0, 1), true);
  EXPECT_BGRA_NEAR(read(full->gpuTexture(), 400, 20, 1, 1, 4), 0, 255, 0, 255);
}

TEST_F(CompositorXform, PreviewOfARotationEqualsTheAppliedRotation) {
  auto art = layer();
  paint(*art, CGRectMake(300, 180, 60, 20), 0xffff0000u);   // right of the centre (256, 192)
  paint(*art, CGRectMake(100, 50, 30, 200), 0xc0008000u);
  std::shared_ptr<IMGraphicsBuffer> bits =
      art->deTileToBufferWithBounds(CGRectMake(0, 0, kXformW, kXformH), false, 0, gpu_cmdbuf{0});
  const CATransform3D quarter = CATransform3DMakeRotation(M_PI / 2, 0, 0, 1);
  std::vector<IMLayer*> layers = {art.get()};
  preview(layers, 0, bits, quarter);
  const std::vector<uint8_t> previewed = canvas();

  IMLayer applied(CGSizeMake(kXformW, kXformH), 256);
  applied.setVisible(true);
  applied.setOpacity(1);
  comp.applyLayerTransform(quarter, bits, nullptr, applied, false, 0);
  // The red bar turns to x 248 to 268 and y 236 to 296, across the corner at (256, 256) where the
  // four tiles meet, so none of them is empty.
  EXPECT_EQ(applied.getNonEmptyTileCount(), 4u);
  redraw({&applied});
  EXPECT_LE(worstDifference(previewed, canvas(), kXformW, kXformH, 2), 1);
  // (x, y) about the centre turns to (−y, x): the red bar now lies below it.
  EXPECT_BGRA_NEAR(at(256, 250), 0, 0, 255, 255);
  EXPECT_BGRA_NEAR(at(310, 190), 255, 255, 255, 255);
}

TEST_F(CompositorXform, AppliedTransformGoesOverTheBackgroundTiles) {
  auto art = layer(), background = layer();
  paint(*art, CGRectMake(0, 0, 10, 10), 0xffff0000u);
  paint(*background, CGRectMake(400, 300, 10, 10), 0xff00ff00u);
  auto bits = art->deTileToBufferWithBounds(CGRectMake(0, 0, kXformW, kXformH), false, 0, gpu_cmdbuf{0});
  IMLayer out(CGSizeMake(kXformW, kXformH), 256);
  // The red square moves from x 0 to 10 over to x 100 to 110, while the green one belongs to the
  // background and stays put.
  comp.applyLayerTransform(CATransform3DMakeTranslation(100, 0, 0), bits, background.get(), out, false, 1);
  MTLWaitUntilIdle();
  uint32_t px = 0;
  out.getBitsInRect(CGRectMake(105, 5, 1, 1), &px);
  EXPECT_EQ(px, 0xffff0000u);
  out.getBitsInRect(CGRectMake(405, 305, 1, 1), &px);
  EXPECT_EQ(px, 0xff00ff00u);
  // Applying leaves the background layer empty, so a caller that still needs its pixels has to
  // copy them first.
  EXPECT_TRUE(background->isEmpty());
}

TEST_F(CompositorXform, OnLayerRightAboveTheTransformedLayerIsNotClipped) {
  auto moved = layer(), on = layer(20), clippedOn = layer(20);
  paint(*moved, CGRectMake(0, 0, 100, 100), 0xff0000ffu);
  paint(*on, CGRectMake(300, 50, 50, 50), 0xffff0000u);           // tile (1, 0): nothing below
  paint(*clippedOn, CGRectMake(300, 150, 50, 50), 0xff00ff00u);   // two above: clipped
  auto bits = moved->deTileToBufferWithBounds(CGRectMake(0, 0, kXformW, kXformH), false, 0, gpu_cmdbuf{0});
  std::vector<IMLayer*> layers = {moved.get(), on.get(), clippedOn.get()};
  redraw(layers);
  EXPECT_BGRA_NEAR(at(320, 70), 255, 255, 255, 255);
  // The identity moves nothing, so the red that now appears comes from previewing the layer below,
  // not from content shifted under it.
  preview(layers, 0, bits, CATransform3DIdentity);
  EXPECT_BGRA_NEAR(at(320, 70), 0, 0, 255, 255);
  EXPECT_BGRA_NEAR(at(320, 170), 255, 255, 255, 255);
  EXPECT_BGRA_NEAR(at(50, 50), 255, 0, 0, 255);
}

TEST_F(CompositorXform, TiledPreviewRepeatsTheLayer) {
  auto art = layer();
  paint(*art, CGRectMake(0, 0, 16, 16), 0xffff0000u);
  auto bits = art->deTileToBufferWithBounds(CGRectMake(0, 0, kXformW, kXformH), false, 0, gpu_cmdbuf{0});
  std::vector<IMLayer*> layers = {art.get()};
  // Moved almost a whole canvas up and left: only the repeat shows it.
  const CATransform3D away = CATransform3DMakeTranslation(-500, -370, 0);
  // The square lands at x -500 to -484, y -370 to -354. One canvas size further on, that is x 12
  // to 28, y 14 to 30, which holds (15, 20) but not (5, 5).
  preview(layers, 0, bits, away, true);
  EXPECT_BGRA_NEAR(at(15, 20), 0, 0, 255, 255);
  EXPECT_BGRA_NEAR(at(5, 5), 255, 255, 255, 255);
  preview(layers, 0, bits, away, false);
  EXPECT_BGRA_NEAR(at(15, 20), 255, 255, 255, 255);
}

TEST_F(CompositorXform, QueuedTextIsDrawnOnOneThreadAndNeverFlushes) {
  IMStageVector& vector = *comp.stageVector();
  vector.drawRect(CGRectMake(0, 0, 4, 4), 1);
  // With a null font the text measures as in the 16-point system font. Texts are counted apart
  // from shapes, so the rectangle queued earlier is still the one item.
  const CGRect r = vector.drawString("Hi", CGPointMake(20, 20), nullptr, CGPointMake(0, 0), 0, 1);
  EXPECT_EQ(vector.itemCount(), 1u);
  EXPECT_EQ(vector.textCount(), 1u);
  const CGSize sys16 = sizeWithAttributes("Hi", NSStringAttributes{UIFont::systemFontOfSize(16), nullptr, {}});
  EXPECT_DOUBLE_EQ(r.size.width, sys16.width);
  EXPECT_DOUBLE_EQ(r.origin.x, 20);
  EXPECT_TRUE(CGRectContainsRect(comp.stage()->bufferRect(), CGRectIntegral(r)));
  vector.flush();
  EXPECT_EQ(vector.textCount(), 0u);
  bool isColor = false;
  auto tile = comp.stage()->tileAtX(0, 0, &isColor);
  ASSERT_TRUE(tile);
  ASSERT_FALSE(isColor);
  ASSERT_TRUE(tile->singleChannel());
  ASSERT_FALSE(tile->highPrecision());
  // The 4 by 4 rectangle ends above row 20, so coverage found in this strip comes from the text.
  std::vector<uint8_t> cover = read(tile->gpuTexture(), 0, 20, 256, uint32_t(r.size.height), 1);
  EXPECT_TRUE(std::any_of(cover.begin(), cover.end(), [](uint8_t v) { return v > 128; }));
}

TEST_F(CompositorXform, UnlockReplacesTheStageRectangle) {
  IMStageVector& vector = *comp.stageVector();
  vector.drawRect(CGRectMake(0, 0, 300, 300), 1);
  vector.flush();
  ASSERT_FALSE(CGRectIsNull(comp.stage()->bufferRect()));
  // Rows are as long as the canvas is wide, so this is row 10, column 10, inside the rectangle
  // given to unlock.
  vector.lock()[10 * kXformW + 10] = 255;
  vector.unlock(CGRectMake(5, 5, 20, 10));
  // The result is the passed rectangle itself, not its union with the 300 by 300 area drawn
  // before.
  EXPECT_TRUE(CGRectEqualToRect(comp.stage()->bufferRect(), CGRectMake(5, 5, 20, 10)));
}
