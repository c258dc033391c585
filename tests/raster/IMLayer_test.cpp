// The raster layer: tile access, change marks, bits in and out, releasing
// empty tiles, masked clearing, bounds, row export and the dictionary form.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/cg/cg_bitmap_context.h"
#include "raster/IMLayer.h"
#include "raster/IMSelection.h"
#include "tests/raster/raster_fixture.h"

namespace {

// Premultiplied BGRA as a 32-bit pixel.
constexpr uint32_t bgra(uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24;
}

uint32_t pixelAt(const IMLayer& layer, int x, int y) {
  uint32_t p = 0;
  layer.getBitsInRect(CGRectMake(x, y, 1, 1), &p);
  return p;
}

void putPixel(IMLayer& layer, int x, int y, uint32_t value) { layer.setBits(&value, CGRectMake(x, y, 1, 1)); }

CGPathRef rectPath(CGRect r) {
  auto p = CGPathCreateMutable();
  CGPathAddRect(p, nullptr, r);
  return p;
}

class LayerTest : public RasterTest {};

}  // namespace

TEST_F(LayerTest, NewLayerIsEmpty) {
  IMLayer layer(CGSizeMake(300, 200), 256);
  EXPECT_EQ(layer.xTiles(), 2);
  EXPECT_EQ(layer.yTiles(), 1);
  EXPECT_TRUE(layer.isEmpty());
  EXPECT_EQ(layer.getNonEmptyTileCount(), 0u);
  EXPECT_TRUE(CGRectIsNull(layer.getBounds()));
  EXPECT_TRUE(layer.isTileEmptyX(5, 0));
  EXPECT_EQ(layer.changeIndex(), 0u);
  EXPECT_FALSE(layer.visible());
  EXPECT_EQ(layer.opacity(), 0.0f);
  EXPECT_TRUE(CGRectEqualToRect(layer.cgRectForTileX(1, 0), CGRectMake(256, -56, 256, 256)));
}

TEST_F(LayerTest, BitsRoundTripAcrossFourTiles) {
  IMLayer layer(CGSizeMake(64, 64), 32);
  const CGRect rect = CGRectMake(20, 20, 30, 30);
  std::vector<uint32_t> in(900);
  for (size_t i = 0; i < in.size(); i++) in[i] = bgra(uint8_t(i), uint8_t(i >> 3), uint8_t(i * 7), 255);
  layer.setBits(in.data(), rect);
  EXPECT_EQ(layer.getNonEmptyTileCount(), 4u);
  std::vector<uint32_t> out(900, 0xdeadbeef);
  layer.getBitsInRect(rect, out.data());
  EXPECT_EQ(out, in);
  // A wider read with a stride: zeros around the written square.
  std::vector<uint32_t> wide(64 * 64, 0xdeadbeef);
  layer.getBitsInRect(CGRectMake(0, 0, 64, 64), wide.data(), 64);
  EXPECT_EQ(wide[0], 0u);
  EXPECT_EQ(wide[20 * 64 + 20], in[0]);
  EXPECT_EQ(wide[49 * 64 + 49], in[899]);
  EXPECT_EQ(wide[50 * 64 + 50], 0u);
  EXPECT_TRUE(CGRectEqualToRect(layer.getBounds(), rect));
}

// A rectangle at a fractional place stands for the whole pixels of its
// buffer: no column or row is lost or shifted where it crosses a tile edge.
TEST_F(LayerTest, FractionalRectanglesCoverWholePixelsAcrossTileEdges) {
  IMLayer layer(CGSizeMake(64, 64), 32);
  std::vector<uint32_t> in(900);
  for (size_t i = 0; i < in.size(); i++) in[i] = bgra(uint8_t(i), uint8_t(i >> 3), 9, 255);
  layer.setBits(in.data(), CGRectMake(20.5, 20.4, 30.6, 30.2));
  std::vector<uint32_t> out(900, 0);
  layer.getBitsInRect(CGRectMake(20, 20, 30, 30), out.data());
  EXPECT_EQ(out, in);
  std::vector<uint32_t> again(900, 0);
  layer.getBitsInRect(CGRectMake(20.7, 20.9, 30.5, 30.1), again.data());
  EXPECT_EQ(again, in);
}

TEST_F(LayerTest, WholeLayerWriteFollowsRowOrder) {
  IMLayer layer(CGSizeMake(40, 30), 16);
  std::vector<uint32_t> image(40 * 30);
  for (size_t i = 0; i < image.size(); i++) image[i] = bgra(1, uint8_t(i % 40), uint8_t(i / 40), 255);
  layer.setBits(image.data(), 40 * 4, true);
  EXPECT_EQ(pixelAt(layer, 39, 29), image[29 * 40 + 39]);
  layer.setBits(image.data(), 40 * 4, false);  // first source row is the bottom row
  EXPECT_EQ(pixelAt(layer, 5, 0), image[29 * 40 + 5]);
  EXPECT_EQ(pixelAt(layer, 5, 29), image[5]);
}

TEST_F(LayerTest, ZeroingTheOnlyPixelFreesTheTileButMaskedClearKeepsIt) {
  IMLayer layer(CGSizeMake(64, 64), 32);
  putPixel(layer, 40, 5, bgra(10, 20, 30, 255));
  ASSERT_FALSE(layer.isTileEmptyX(1, 0));
  putPixel(layer, 40, 5, 0);
  EXPECT_TRUE(layer.isTileEmptyX(1, 0));

  putPixel(layer, 40, 5, bgra(10, 20, 30, 255));
  IMSelection selection(CGSizeMake(64, 64), 32);
  selection.addPath(rectPath(CGRectMake(40, 5, 1, 1)));
  layer.clearWithMask(selection);
  EXPECT_FALSE(layer.isTileEmptyX(1, 0));
  EXPECT_EQ(pixelAt(layer, 40, 5), 0u);
}

TEST_F(LayerTest, MaskedClearTouchesOnlySelectedPixels) {
  IMLayer layer(CGSizeMake(64, 64), 32);
  std::vector<uint32_t> red(64 * 64, bgra(0, 0, 255, 255));
  layer.setBits(red.data(), CGRectMake(0, 0, 64, 64));
  IMSelection selection(CGSizeMake(64, 64), 32);
  selection.addPath(rectPath(CGRectMake(0, 0, 32, 64)));
  layer.clearWithMask(selection);
  EXPECT_EQ(pixelAt(layer, 10, 40), 0u);
  EXPECT_EQ(pixelAt(layer, 40, 40), bgra(0, 0, 255, 255));
}

TEST_F(LayerTest, ChangeIndexFollowsEachOperation) {
  struct Case {
    const char* name;
    std::function<void(IMLayer&)> prepare, act;
    int64_t delta;  // -1: check the absolute value 6
  };
  auto nothing = [](IMLayer&) {};
  auto withTile = [](IMLayer& l) { putPixel(l, 1, 1, bgra(1, 1, 1, 255)); };
  const Case cases[] = {
      {"setBits rises twice", nothing, withTile, 2},
      {"lockTile rises once", nothing, [](IMLayer& l) { l.lockTileX(0, 0); l.unlockTileX(0, 0, false); }, 1},
      {"getOrCreate creates", nothing, [](IMLayer& l) { l.getOrCreateTileX(1, 1); }, 1},
      {"getOrCreate of an existing tile", withTile, [](IMLayer& l) { l.getOrCreateTileX(0, 0); }, 0},
      {"createTile", nothing, [](IMLayer& l) { l.createTileX(0, 0); }, 0},
      {"dirtyTile of an existing tile", withTile, [](IMLayer& l) { l.dirtyTileX(0, 0); }, 1},
      {"dirtyTile of an empty slot", nothing, [](IMLayer& l) { l.dirtyTileX(0, 0); }, 0},
      {"dirtyTilesInRect over ids 0", withTile, [](IMLayer& l) { l.dirtyTilesInRect(CGRectMake(0, 0, 300, 300)); }, 0},
      {"dirtyTilesInRect resetting an id", [](IMLayer& l) { putPixel(l, 1, 1, 5); l.getTileX(0, 0)->setTileId(7); },
       [](IMLayer& l) { l.dirtyTilesInRect(CGRectMake(0, 0, 300, 300)); }, 1},
      {"clearTile", nothing, [](IMLayer& l) { l.clearTileX(2, 1); }, 1},
      {"clearRect", withTile, [](IMLayer& l) { l.clearRect(CGRectMake(0, 0, 10, 10)); }, 4},
      {"clear on a 3 × 2 grid", withTile, [](IMLayer& l) { l.clear(); }, -1},
      {"getGpuTexture", nothing, [](IMLayer& l) { l.getGpuTextureForTile(0, 0); }, 1},
      {"reading", withTile, [](IMLayer& l) { l.getBounds(); pixelAt(l, 1, 1); l.getSelectionMask(); }, 0},
  };
  for (const auto& c : cases) {
    IMLayer layer(CGSizeMake(600, 300), 256);  // 3 × 2 tiles
    c.prepare(layer);
    layer.setChangeIndex(100);
    c.act(layer);
    if (c.delta < 0) {
      EXPECT_EQ(layer.changeIndex(), 6u) << c.name;
    } else {
      EXPECT_EQ(int64_t(layer.changeIndex()) - 100, c.delta) << c.name;
    }
  }
}

TEST_F(LayerTest, TileIdsDropToZeroOnChange) {
  IMLayer layer(CGSizeMake(64, 64), 32);
  putPixel(layer, 1, 1, bgra(1, 2, 3, 255));
  auto tile = layer.getTileX(0, 0);
  tile->setTileId(9);
  layer.lockTileX(0, 0);
  layer.unlockTileX(0, 0, false);
  EXPECT_EQ(tile->tileId(), 0u);
  tile->setTileId(9);
  layer.getGpuTextureForTile(0, 0);
  EXPECT_EQ(tile->tileId(), 0u);
}

TEST_F(LayerTest, BoundsIgnorePixelsBeyondTheLayer) {
  IMLayer layer(CGSizeMake(300, 200), 256);
  CGContextRef c = layer.lockTileX(1, 0);
  auto* p = static_cast<uint32_t*>(CGBitmapContextGetData(c));
  size_t stride = CGBitmapContextGetBytesPerRow(c) / 4;
  p[10 * stride + 54] = bgra(1, 1, 1, 255);   // x 310: beyond the width
  p[220 * stride + 10] = bgra(1, 1, 1, 255);  // y 220: beyond the height
  layer.unlockTileX(1, 0, true);
  EXPECT_TRUE(CGRectIsNull(layer.getBounds()));
  putPixel(layer, 299, 199, bgra(0, 0, 0, 1));
  EXPECT_TRUE(CGRectEqualToRect(layer.getBounds(), CGRectMake(299, 199, 1, 1)));
  std::vector<uint8_t> mask = layer.getSelectionMask();
  ASSERT_EQ(mask.size(), 300u * 200u);
  size_t selected = 0;
  for (uint8_t m : mask) selected += m == 255;
  EXPECT_EQ(selected, 1u);
  EXPECT_EQ(mask.back(), 255);
}

TEST_F(LayerTest, RowExportIsStraightAlphaInTheAskedOrder) {
  IMLayer layer(CGSizeMake(300, 200), 256);
  putPixel(layer, 1, 0, bgra(0, 0, 64, 128));     // half-transparent red, premultiplied
  putPixel(layer, 299, 199, bgra(200, 0, 0, 200));  // opaque-ish blue in the last column
  for (bool rgba : {true, false}) {
    std::vector<std::vector<uint8_t>> rows;
    layer.exportRowsWithBlock([&](uint32_t n, const uint8_t* row) {
      EXPECT_EQ(n, rows.size());
      rows.emplace_back(row, row + 300 * 4);
    }, false, rgba);
    ASSERT_EQ(rows.size(), 200u);
    const uint8_t* red = &rows[0][4];
    int r = rgba ? red[0] : red[2], b = rgba ? red[2] : red[0];
    EXPECT_NEAR(r, 128, 1) << rgba;
    EXPECT_EQ(b, 0);
    EXPECT_EQ(red[3], 128);
    const uint8_t* blue = &rows[199][299 * 4];
    EXPECT_EQ(rgba ? blue[2] : blue[0], 255) << rgba;
    EXPECT_EQ(blue[3], 200);
  }
  std::vector<uint32_t> order;
  layer.exportRowsWithBlock([&](uint32_t, const uint8_t* row) { order.push_back(row[3 + 299 * 4]); }, true, true);
  ASSERT_EQ(order.size(), 200u);
  EXPECT_EQ(order.front(), 200u);  // the bottom row comes first
}

TEST_F(LayerTest, EmptyLayerExportsHeightZeroRows) {
  IMLayer layer(CGSizeMake(300, 200), 256);
  int rows = 0, nonZero = 0;
  layer.exportRowsWithBlock([&](uint32_t, const uint8_t* row) {
    rows++;
    for (int i = 0; i < 300 * 4; i++) nonZero += row[i] != 0;
  }, false, true);
  EXPECT_EQ(rows, 200);
  EXPECT_EQ(nonZero, 0);
}

TEST_F(LayerTest, CopyAndSnagTiles) {
  IMLayer a(CGSizeMake(64, 64), 32), b(CGSizeMake(64, 64), 32);
  putPixel(a, 40, 40, bgra(9, 8, 7, 255));
  b.copyTilesFromLayer(a);
  EXPECT_EQ(pixelAt(b, 40, 40), bgra(9, 8, 7, 255));
  EXPECT_NE(b.getTileX(1, 1), a.getTileX(1, 1));
  EXPECT_EQ(b.getTileX(1, 1)->tileId(), 0u);
  IMLayer c(CGSizeMake(64, 64), 32);
  auto tile = a.getTileX(1, 1);
  tile->setTileId(3);
  uint32_t before = a.changeIndex();
  c.snagTilesFromLayer(a);
  EXPECT_EQ(c.getTileX(1, 1), tile);
  EXPECT_EQ(tile->tileId(), 3u);
  EXPECT_TRUE(a.isEmpty());
  EXPECT_EQ(a.changeIndex(), before);
}

TEST_F(LayerTest, DictionaryForm) {
  IMLayer layer(CGSizeMake(64, 64), 32);
  NSAny json = layer.toJSON();
  EXPECT_EQ(json["name"].stringValue(), "Layer 1");
  EXPECT_EQ(json["blendName"].stringValue(), "Normal");
  EXPECT_EQ(json["color"].stringValue(), "");
  EXPECT_EQ(json["opacity"].stringValue(), "0");
  EXPECT_FALSE(json["isText"].boolValue());
  layer.setName(std::string("Ink"));
  layer.setBlendMode(IMLayerBlendOn);
  layer.setOpacity(0.5f);
  layer.setTempIndex(4);
  json = layer.toJSON();
  EXPECT_EQ(json["name"].stringValue(), "Ink");
  EXPECT_EQ(json["blendName"].stringValue(), "On");
  EXPECT_EQ(json["opacity"].stringValue(), "50");
  EXPECT_STREQ(im_layer_type_name(0), "raster");
  EXPECT_STREQ(im_layer_type_name(3), "text");
  EXPECT_TRUE(im_layer_type_is_text("text"));
  EXPECT_FALSE(im_layer_type_is_text(nullptr));
}
