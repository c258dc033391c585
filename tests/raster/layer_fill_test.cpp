// Fills, images, selection copies, crop and resize of a layer.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_image.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "raster/IMLayer.h"
#include "raster/IMLayerTextData.h"
#include "raster/IMSelection.h"
#include "raster/im_resize.h"
#include "tests/raster/raster_fixture.h"

namespace {

// Native pixels are 0xAARRGGBB words, so both colours are fully opaque.
constexpr uint32_t kRed = 0xffff0000u, kBlue = 0xff0000ffu;

// Reads the whole layer into one array, top row first, so that two layers can be compared with a
// single ==.
std::vector<uint32_t> pixels(const IMLayer& layer) {
  std::vector<uint32_t> px(size_t(layer.size().width) * size_t(layer.size().height));
  layer.getBitsInRect(CGRectMake(0, 0, layer.size().width, layer.size().height), px.data());
  return px;
}

uint32_t fillPixelAt(const IMLayer& layer, int x, int y) {
  // Starts at 0, the value the tests expect where nothing has been painted.
  uint32_t p = 0;
  layer.getBitsInRect(CGRectMake(x, y, 1, 1), &p);
  return p;
}

// An image of w × h native pixels whose top row is red, bottom row blue,
// and every other row grey by row number.
CGImageRef stripes(uint32_t w, uint32_t h) {
  std::vector<uint32_t> px(size_t(w) * h);
  for (uint32_t y = 0; y < h; y++) {
    // The greys run from 20 to 219 and repeat every 200 rows, so none is black or white; row 150,
    // for example, has grey 170.
    const uint32_t g = y % 200 + 20;
    const uint32_t row = y == 0 ? kRed : y == h - 1 ? kBlue : (0xff000000u | g << 16 | g << 8 | g);
    for (uint32_t x = 0; x < w; x++) px[size_t(y) * w + x] = row;
  }
  return cg_image_from_native(px, w, h, true);
}

class LayerFill : public RasterTest {};

}  // namespace

TEST_F(LayerFill, ColorFillMakesEveryTileEvenWhenClear) {
  IMLayer layer(CGSizeMake(600, 300), 256);
  layer.fillWithColor(UIColor::clearColor());
  // 600 × 300 in tiles of 256 takes 3 columns and 2 rows. A clear fill still creates all 6 tiles,
  // so this count says which tiles exist, not which have visible pixels.
  EXPECT_EQ(layer.getNonEmptyTileCount(), 6u);
  layer.fillWithColor(UIColor::colorWithRed(0.5, 0, 0, 0.5));
  // Red reads 128 and not 64: the fill stores the component as given, without multiplying it by
  // the alpha of 0.5. The point is the layer's last pixel, in a tile that the layer only partly
  // covers.
  EXPECT_NEAR(double(fillPixelAt(layer, 599, 299) >> 16 & 255), 128, 1);
  EXPECT_EQ(layer.getTileX(2, 1)->tileId(), 0u);
}

TEST_F(LayerFill, ImageFillKeepsOrFlipsTheRows) {
  // At 300 rows the layer spans two rows of tiles, so a flip has to move pixels from one tile to
  // the other and not just within each.
  IMLayer layer(CGSizeMake(100, 300), 256);
  CGImageRef image = stripes(100, 300);
  layer.fillWithImage(image, false);
  EXPECT_EQ(fillPixelAt(layer, 5, 0), kRed);
  EXPECT_EQ(fillPixelAt(layer, 5, 299), kBlue);
  // Or-ing in a full alpha changes nothing, so the equality holds only if the pixel is already
  // opaque.
  EXPECT_EQ(fillPixelAt(layer, 7, 150), fillPixelAt(layer, 7, 150) | 0xff000000u);
  const uint32_t row150 = fillPixelAt(layer, 7, 150);
  layer.fillWithImage(image, true);
  EXPECT_EQ(fillPixelAt(layer, 5, 299), kRed);
  EXPECT_EQ(fillPixelAt(layer, 5, 0), kBlue);
  // Row 150 of the image lands on 299 − 150 = 149 when flipped.
  EXPECT_EQ(fillPixelAt(layer, 7, 149), row150);
  // The same image copied on the GPU keeps the rows.
  IMLayer gpu(CGSizeMake(100, 300), 256);
  gpu.fillWithImage(UIImage::imageWithCGImage(image));
  EXPECT_EQ(fillPixelAt(gpu, 5, 0), kRed);
  EXPECT_EQ(fillPixelAt(gpu, 5, 299), kBlue);
}

TEST_F(LayerFill, FitRule) {
  // The scale is the smaller of the two side ratios, and it may enlarge as well as shrink: 100 ×
  // 50 gets min(3, 6) = 3 and becomes 300 × 150, while 300 × 900 gets min(1, 1/3) and becomes 100
  // × 300.
  struct Case {
    CGSize image, box, want;
  } cases[] = {
      {{100, 50}, {300, 300}, {300, 150}},
      {{600, 300}, {300, 300}, {300, 150}},
      {{50, 100}, {300, 300}, {150, 300}},
      {{300, 900}, {300, 300}, {100, 300}},
  };
  for (const Case& c : cases) {
    const CGSize got = IMLayer::fitSize(c.image, c.box);
    EXPECT_DOUBLE_EQ(got.width, c.want.width);
    EXPECT_DOUBLE_EQ(got.height, c.want.height);
  }
}

TEST_F(LayerFill, ScaledImageIsCentredAndUpright) {
  IMLayer layer(CGSizeMake(300, 300), 256);
  layer.fillWithScaledImage(UIImage::imageWithCGImage(stripes(100, 50)));
  // Fitted to 300 × 150, centred: rows 75 … 224, red on top.
  EXPECT_EQ(fillPixelAt(layer, 150, 74), 0u);
  // Each image row covers three layer rows, so 76 and 223 are the middle rows of the red and the
  // blue stripe. The blue end is checked with some tolerance, since scaling may blend neighbouring
  // rows.
  EXPECT_EQ(fillPixelAt(layer, 150, 76) >> 16 & 255, 255u);
  EXPECT_GT(fillPixelAt(layer, 150, 223) & 255, 240u);
  EXPECT_LT(fillPixelAt(layer, 150, 223) >> 16 & 255, 15u);
  EXPECT_EQ(fillPixelAt(layer, 150, 226), 0u);
}

// Copies start at every tile's top-left corner; drawn through the tile's
// flipped space, each copy has the image's first row at its bottom.
TEST_F(LayerFill, TiledImageRestartsAtEveryTile) {
  IMLayer layer(CGSizeMake(512, 300), 256);
  std::vector<uint32_t> px(30 * 30, 0xff00ff00u);
  // One marked pixel in the image's top-left corner shows where each copy starts.
  px[0] = kRed;
  layer.fillWithTiledImage(cg_image_from_native(px, 30, 30, true));
  // In the lower tiles the copies start at row 256, so the red pixel falls on row 256 + 29 = 285.
  // Without a restart, column 256 would show image column 256 mod 30 = 16, which is green.
  for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 29}, {30, 29}, {256, 29}, {0, 285}, {286, 285}, {30, 59}})
    EXPECT_EQ(fillPixelAt(layer, x, y), kRed) << x << "," << y;
  for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {250, 29}, {255, 255}, {256, 0}})
    EXPECT_EQ(fillPixelAt(layer, x, y), 0xff00ff00u) << x << "," << y;
  EXPECT_EQ(layer.getNonEmptyTileCount(), 4u);
  EXPECT_EQ(layer.getTileX(1, 1)->tileId(), 0u);
}

TEST_F(LayerFill, SelectionCopyScalesByTheMask) {
  IMLayer layer(CGSizeMake(300, 200), 256);
  std::vector<uint32_t> block(20 * 10, 0xffc8c8c8u);  // 200 in every colour, opaque
  layer.setBits(block.data(), CGRectMake(10, 10, 20, 10));
  IMSelection selection(CGSizeMake(300, 200), 256);
  std::vector<uint8_t> mask(300 * 200, 0);
  for (int y = 10; y < 20; y++)
    for (int x = 10; x < 30; x++) mask[size_t(y) * 300 + x] = 128;
  selection.setMask(mask.data());
  ASSERT_TRUE(selection.active());
  CGPoint origin;
  auto image = layer.copySelection(&selection, &origin);
  ASSERT_TRUE(image);
  const std::vector<uint32_t> got = cg_image_native_pixels(image->CGImage());
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(origin.x, selection.bounds().origin.x);
  const CGRect b = selection.bounds();
  // The image covers just the selection's bounds, so the layer point (10, 10) must be shifted by
  // their origin before it can index the pixels.
  const size_t inside = size_t(10 - b.origin.y) * size_t(b.size.width) + size_t(10 - b.origin.x);
  EXPECT_EQ(got[inside], 0x80646464u);  // 255 → 128, 200 → 100
}

TEST_F(LayerFill, SplitWithAnEmptySelection) {
  IMLayer layer(CGSizeMake(300, 200), 256);
  layer.setVisible(true);
  layer.setOpacity(0.5f);
  layer.setBlendMode(3);
  std::vector<uint32_t> block(4, kRed);
  // The block starts at x = 280, in the second tile column, which is why the tiles compared at the
  // end are those at (1, 0).
  layer.setBits(block.data(), CGRectMake(280, 5, 2, 2));
  IMSelection selection(CGSizeMake(300, 200), 256);
  std::shared_ptr<IMLayer> first, second;
  layer.selectionSplitTo(&first, &second, selection);
  // With nothing selected the first layer gets nothing, and the second gets every pixel along with
  // the blend mode and opacity.
  EXPECT_TRUE(first->isEmpty());
  EXPECT_EQ(pixels(*second), pixels(layer));
  EXPECT_EQ(second->blendMode(), 3);
  EXPECT_FLOAT_EQ(second->opacity(), 0.5f);
  // The pixels are equal, but the tile must be another object, or painting on the split layer
  // would also change the original.
  EXPECT_NE(second->getTileX(1, 0), layer.getTileX(1, 0));
}

TEST_F(LayerFill, EmptyLayerImagesAndHalfSizeDetile) {
  IMLayer layer(CGSizeMake(300, 200), 256);
  auto empty = layer.createImageWithSize(CGSizeMake(40, 30), false, false);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size().width, 40);
  // An empty layer still gives an image of the size asked for, with every pixel clear, and not a
  // null.
  const auto clear = cg_image_native_pixels(empty->CGImage());
  EXPECT_TRUE(std::all_of(clear.begin(), clear.end(), [](uint32_t p) { return p == 0; }));
  std::vector<uint32_t> block(300 * 200, kBlue);
  layer.setBits(block.data(), CGRectMake(0, 0, 300, 200));
  auto half = layer.createImageWithSize(CGSizeMake(150, 100), false, false);
  ASSERT_TRUE(half);
  EXPECT_EQ(half->size().width, 150);
  EXPECT_EQ(cg_image_native_pixels(half->CGImage())[75 * 150 + 75], kBlue);
  // The rectangle straddles the tile edge at x = 256. Pixel 7 of its first row is layer column
  // 257, so it comes from the second tile and shows that the pieces are joined at the right
  // offset.
  auto buffer = layer.deTileToBufferWithBounds(CGRectMake(250, 10, 20, 5), false, 0, gpu_cmdbuf{0});
  CGContextRef c = buffer->lock();
  EXPECT_EQ(static_cast<uint32_t*>(CGBitmapContextGetData(c))[7], kBlue);
  buffer->unlockModified(false);
}

TEST_F(LayerFill, CropAndResizeMoveTheTextWithThePixels) {
  IMLayer layer(CGSizeMake(300, 200), 256);
  layer.setTextData(std::make_shared<IMLayerTextData>());
  layer.setType(1);
  std::vector<uint32_t> dot(1, kRed);
  layer.setBits(dot.data(), CGRectMake(150, 60, 1, 1));
  // Cropping subtracts the rectangle's origin: the dot goes from (150, 60) to (140, 40), and the
  // text moves by (−10, −20) to stay with it.
  layer.cropTo(CGRectMake(10, 20, 200, 100));
  EXPECT_EQ(layer.size().width, 200);
  // 200 pixels fit in one tile column, where the 300 before needed two.
  EXPECT_EQ(layer.xTiles(), 1);
  EXPECT_EQ(fillPixelAt(layer, 140, 40), kRed);
  EXPECT_EQ(layer.textData()->transform().tx, -10);
  EXPECT_EQ(layer.textData()->transform().ty, -20);
  EXPECT_EQ(layer.getTileX(0, 0)->tileId(), 0u);

  // The offsets are (100 − 200) / 2 and (50 − 100) / 2. They add to the crop's, so the dot ends at
  // (90, 15) and the text at −10 − 50 = −60.
  layer.resize(CGSizeMake(100, 50), 0, nullptr);  // centre kept: offset (−50, −25)
  EXPECT_EQ(fillPixelAt(layer, 90, 15), kRed);
  EXPECT_EQ(layer.textData()->transform().tx, -60);

  IMLayer empty(CGSizeMake(300, 200), 256);
  empty.setTextData(std::make_shared<IMLayerTextData>());
  // With no pixels to resample the layer just takes its new size; the text transform keeps its
  // scale of 1 although the layer doubles.
  empty.resize(CGSizeMake(600, 400), 2, nullptr);
  EXPECT_EQ(empty.textData()->transform().a, 1);
  EXPECT_EQ(empty.size().width, 600);
}

TEST_F(LayerFill, ResamplingUsesTheCubicBSplineForUnknownFilters) {
  std::vector<uint32_t> block(64 * 64);
  // The multiplication scatters the colours, so neighbouring pixels are unrelated and a different
  // filter would give a visibly different result. The alpha is forced to full.
  for (size_t i = 0; i < block.size(); i++) block[i] = 0xff000000u | uint32_t(i * 2654435761u >> 8);
  IMLayer layer(CGSizeMake(64, 64), 256);
  layer.setBits(block.data(), CGRectMake(0, 0, 64, 64));
  std::vector<float> progress;
  // Filter 9 is not a known one. The layer must match, bit for bit, a direct call to
  // im_resize_rgba8 with filter 3.
  layer.resize(CGSizeMake(40, 24), 9, [&](float p) { progress.push_back(p); });
  std::vector<uint32_t> want(40 * 24);
  ASSERT_TRUE(im_resize_rgba8(reinterpret_cast<const uint8_t*>(block.data()), 64, 64,
                              reinterpret_cast<uint8_t*>(want.data()), 40, 24, 3, nullptr));
  EXPECT_EQ(pixels(layer), want);
  // Progress must reach the callback at least twice, starting at exactly 0 and ending at exactly
  // 1.
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress.front(), 0.0f);
  EXPECT_EQ(progress.back(), 1.0f);
  EXPECT_EQ(layer.textData(), nullptr);
}

TEST_F(LayerFill, MaskedFillsAndSelectionCopyFollowTheMask) {
  IMLayer layer(CGSizeMake(300, 200), 256), target(CGSizeMake(300, 200), 256);
  std::vector<uint32_t> blue(300 * 200, kBlue);
  layer.setBits(blue.data(), CGRectMake(0, 0, 300, 200));
  IMSelection selection(CGSizeMake(300, 200), 256);
  std::vector<uint8_t> mask(300 * 200, 0);
  // Selects the left 100 columns, so x = 50 lies inside the mask and x = 150 outside.
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 100; x++) mask[size_t(y) * 300 + x] = 255;
  selection.setMask(mask.data());
  // This overload writes into another layer of the same size instead of returning an image; the
  // target stays clear outside the mask.
  layer.copySelection(selection, target);
  EXPECT_EQ(fillPixelAt(target, 50, 50), kBlue);
  EXPECT_EQ(fillPixelAt(target, 150, 50), 0u);
  EXPECT_EQ(target.getTileX(0, 0)->tileId(), 0u);

  layer.fillWithImage(stripes(300, 200), selection);
  EXPECT_EQ(fillPixelAt(layer, 50, 0), kRed);
  // Outside the mask the fill leaves the blue that setBits put there.
  EXPECT_EQ(fillPixelAt(layer, 150, 0), kBlue);
  EXPECT_EQ(fillPixelAt(layer, 50, 199), kBlue);
}

TEST_F(LayerFill, TestPatternAndRotatedScaledFill) {
  IMLayer layer(CGSizeMake(300, 200), 256);
  layer.debugTestPattern();
  EXPECT_EQ(fillPixelAt(layer, 0, 0), 0xff0000ffu);
  EXPECT_EQ(fillPixelAt(layer, 299, 199), 0xfffefdffu);  // red ⌊299·255/300⌋ = 254, green ⌊199·255/200⌋ = 253
  // A tall image on a wide layer is turned a quarter when asked to.
  IMLayer wide(CGSizeMake(300, 200), 256);
  // The 50 × 100 image turned a quarter is 100 × 50 and fits the layer as 300 × 150, wider than
  // tall. Left upright it fits as 100 × 200.
  wide.fillWithScaledImageAlt(UIImage::imageWithCGImage(stripes(50, 100)), true);
  const CGRect turned = wide.getBounds();
  EXPECT_GT(turned.size.width, turned.size.height);
  // This fill must replace the one before: if the turned picture were still there, the bounds
  // would stay wider than tall.
  wide.fillWithScaledImageAlt(UIImage::imageWithCGImage(stripes(50, 100)), false);
  const CGRect upright = wide.getBounds();
  EXPECT_LT(upright.size.width, upright.size.height);
}

TEST_F(LayerFill, RawPixelBlocksLoadBottomUp) {
  IMLayer layer(CGSizeMake(30, 20), 256);
  std::vector<uint32_t> block(30 * 20, kBlue);
  block[0] = kRed;  // first row of the block is the layer's bottom row
  // The block is 30 × 20 × 4 = 2400 bytes, exactly one layer of pixels without padding.
  NSBytes bytes(reinterpret_cast<uint8_t*>(block.data()), reinterpret_cast<uint8_t*>(block.data()) + block.size() * 4);
  layer.loadFromData(bytes);
  EXPECT_EQ(fillPixelAt(layer, 0, 19), kRed);
  EXPECT_EQ(fillPixelAt(layer, 0, 0), kBlue);
  IMLayer other(CGSizeMake(30, 20), 256);
  // 17 bytes cannot be a 30 × 20 block, so the data is ignored and the layer stays empty instead
  // of being partly filled.
  other.loadFromData(NSBytes(17, 1));
  EXPECT_TRUE(other.isEmpty());
}

TEST_F(LayerFill, TightImageKeepsTheContentsAspect) {
  IMLayer layer(CGSizeMake(600, 400), 256);
  std::vector<uint32_t> block(200 * 100, kBlue);
  layer.setBits(block.data(), CGRectMake(300, 250, 200, 100));
  // The scale s comes from fitting the whole 600 × 400 layer into 100 × 100: min(1/6, 1/4) = 1/6.
  // The margin is therefore 24 layer pixels on each side of the 200 × 100 block.
  auto tight = layer.createImageWithSize(CGSizeMake(100, 100), true, false);
  ASSERT_TRUE(tight);
  // Bounds grown by 4 / s on every side (s = 1/6): 248 × 148, fitted into 100 × 100.
  EXPECT_EQ(tight->size().width, 100);
  // 148 × 100 / 248 is 59.7, and the fraction is dropped.
  EXPECT_EQ(tight->size().height, 59);
  auto whole = layer.createImageWithSize(CGSizeMake(600, 400), false, true);
  ASSERT_TRUE(whole);
  // Without tightening, the image keeps the layer's own coordinates: column 400 of row 300 lies
  // inside the block, which covers columns 300 to 499 and rows 250 to 349.
  EXPECT_EQ(cg_image_native_pixels(whole->CGImage())[300 * 600 + 400], kBlue);
}
