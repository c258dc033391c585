// The selection mask: rasterizing paths, the traced outline and its bounds,
// inverting, growing, bordering, and the stored form in undo actions.
#include <gtest/gtest.h>

#include <lz4.h>

#include <cmath>
#include <vector>

#include "platform/base/im_log.h"
#include "platform/cg/cg_bitmap_context.h"
#include "raster/IMSelection.h"
#include "raster/im_selection_distance.h"
#include "tests/raster/raster_fixture.h"

namespace {

using Element = std::pair<CGPathElementType, CGPoint>;

std::vector<Element> elementsOf(const CGPathRef& path) {
  std::vector<Element> out;
  for (const auto& e : path->elements()) out.push_back({e.type, e.points[0]});
  return out;
}

int subpaths(const CGPathRef& path) {
  int n = 0;
  for (const auto& e : path->elements()) n += e.type == kCGPathElementMoveToPoint;
  return n;
}

CGPathRef selectionRectPath(CGRect r) {
  auto p = CGPathCreateMutable();
  CGPathAddRect(p, nullptr, r);
  return p;
}

// A width × height mask with the listed pixels selected.
std::vector<uint8_t> maskWith(uint32_t width, uint32_t height, std::initializer_list<std::pair<int, int>> pixels) {
  std::vector<uint8_t> m(size_t(width) * height, 0);
  for (auto [x, y] : pixels) m[size_t(y) * width + size_t(x)] = 255;
  return m;
}

uint8_t at(const IMSelection& s, int x, int y) { return s.getMaskFromRect(CGRectMake(x, y, 1, 1))[0]; }

class SelectionTest : public RasterTest {};

}  // namespace

TEST_F(SelectionTest, NewSelectionIsInactiveAndStoresNothing) {
  IMSelection s(CGSizeMake(300, 200), 256);
  EXPECT_FALSE(s.active());
  EXPECT_EQ(s.xTiles(), 2u);
  EXPECT_EQ(s.yTiles(), 1u);
  EXPECT_EQ(s.maskForTileX(0, 0), nullptr);
  tra_action* a = tra_action_create("selection");
  s.storeToAction(a);
  EXPECT_FALSE(tra_action_has(a, "s-tiles"));
  IMSelection t(CGSizeMake(300, 200), 256);
  t.addPath(selectionRectPath(CGRectMake(0, 0, 10, 10)));
  t.restoreFromAction(a);
  EXPECT_FALSE(t.active());
  tra_action_destroy(a);
}

TEST_F(SelectionTest, SquareSelectsItsPixelsAndTracesOneContour) {
  IMSelection s(CGSizeMake(300, 200), 256);
  s.addPath(selectionRectPath(CGRectMake(5, 5, 10, 10)));
  ASSERT_TRUE(s.active());
  std::vector<uint8_t> m = s.getMaskFromRect(CGRectMake(0, 0, 20, 20));
  for (int y = 0; y < 20; y++) {
    for (int x = 0; x < 20; x++) {
      bool inside = x >= 5 && x <= 14 && y >= 5 && y <= 14;
      ASSERT_EQ(m[size_t(y) * 20 + size_t(x)], inside ? 255 : 0) << x << "," << y;
    }
  }
  std::vector<Element> expected = {
      {kCGPathElementMoveToPoint, {6, 5}},     {kCGPathElementAddLineToPoint, {5, 5}},
      {kCGPathElementAddLineToPoint, {5, 15}}, {kCGPathElementAddLineToPoint, {15, 15}},
      {kCGPathElementAddLineToPoint, {15, 5}}, {kCGPathElementAddLineToPoint, {6, 5}},
      {kCGPathElementCloseSubpath, {0, 0}},
  };
  auto got = elementsOf(s.cachedPath());
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); i++) {
    EXPECT_EQ(got[i].first, expected[i].first) << i;
    if (expected[i].first != kCGPathElementCloseSubpath) {
      EXPECT_EQ(got[i].second.x, expected[i].second.x) << i;
      EXPECT_EQ(got[i].second.y, expected[i].second.y) << i;
    }
  }
  // The bounds hold the last row and column of the selection.
  EXPECT_TRUE(CGRectEqualToRect(s.bounds(), CGRectMake(5, 5, 10, 10)));
}

TEST_F(SelectionTest, OnePixelWideSelectionHasBoundsOfWidthOne) {
  IMSelection s(CGSizeMake(40, 40), 16);
  s.addPath(selectionRectPath(CGRectMake(7, 3, 1, 20)));
  EXPECT_TRUE(CGRectEqualToRect(s.bounds(), CGRectMake(7, 3, 1, 20)));
}

TEST_F(SelectionTest, ContoursOfCornerTouchingPixelsRingsAndSeparateIslands) {
  struct Case {
    const char* name;
    std::initializer_list<std::pair<int, int>> pixels;
    int contours;
  };
  const Case cases[] = {
      {"corner-touching pair", {{2, 2}, {3, 3}}, 1},
      {"anti-diagonal pair", {{3, 2}, {2, 3}}, 1},
      {"ring around a hole", {{2, 2}, {3, 2}, {4, 2}, {2, 3}, {4, 3}, {2, 4}, {3, 4}, {4, 4}}, 2},
      {"two islands", {{1, 1}, {5, 5}}, 2},
      {"pixel at the canvas corner", {{9, 9}}, 1},
  };
  for (const auto& c : cases) {
    IMSelection s(CGSizeMake(10, 10), 8);
    s.setMask(maskWith(10, 10, c.pixels).data());
    EXPECT_EQ(subpaths(s.cachedPath()), c.contours) << c.name;
  }
}

TEST_F(SelectionTest, DiagonalPairTracesOneLoopThroughTheSharedCorner) {
  IMSelection s(CGSizeMake(10, 10), 8);
  s.setMask(maskWith(10, 10, {{2, 2}, {3, 3}}).data());
  std::vector<CGPoint> expected = {{3, 2}, {2, 2}, {2, 3}, {3, 3}, {3, 4}, {4, 4}, {4, 3}, {3, 3}, {3, 2}};
  auto got = elementsOf(s.cachedPath());
  ASSERT_EQ(got.size(), expected.size() + 1);
  for (size_t i = 0; i < expected.size(); i++) {
    EXPECT_EQ(got[i].second.x, expected[i].x) << i;
    EXPECT_EQ(got[i].second.y, expected[i].y) << i;
  }
  EXPECT_TRUE(CGRectEqualToRect(s.bounds(), CGRectMake(2, 2, 2, 2)));
}

TEST_F(SelectionTest, SubtractingEverythingLeavesAnActiveSelectionWithAnEmptyPath) {
  IMSelection s(CGSizeMake(300, 200), 256);
  s.addPath(selectionRectPath(CGRectMake(10, 10, 50, 50)));
  s.subtractPath(selectionRectPath(CGRectMake(0, 0, 300, 200)));
  EXPECT_TRUE(s.active());
  EXPECT_TRUE(CGPathIsEmpty(s.cachedPath()));
  EXPECT_TRUE(CGRectEqualToRect(s.bounds(), CGRectMake(0, 0, 300, 200)));
  s.clear();
  EXPECT_FALSE(s.active());
}

TEST_F(SelectionTest, SetPathReplacesAndSubtractCutsAHole) {
  IMSelection s(CGSizeMake(64, 64), 32);
  s.addPath(selectionRectPath(CGRectMake(0, 0, 10, 10)));
  s.setPath(selectionRectPath(CGRectMake(20, 20, 30, 30)));
  EXPECT_EQ(at(s, 5, 5), 0);
  s.subtractPath(selectionRectPath(CGRectMake(30, 30, 10, 10)));
  EXPECT_EQ(at(s, 25, 25), 255);
  EXPECT_EQ(at(s, 35, 35), 0);
  EXPECT_EQ(subpaths(s.cachedPath()), 2);
  EXPECT_TRUE(CGRectEqualToRect(s.bounds(), CGRectMake(20, 20, 30, 30)));
}

TEST_F(SelectionTest, InvertOfAnUnusedSelectionFillsEveryTile) {
  IMSelection s(CGSizeMake(300, 200), 256);
  s.invert();
  for (uint32_t x = 0; x < 2; x++) {
    auto tile = s.maskForTileX(x, 0);
    ASSERT_NE(tile, nullptr);
    CGContextRef c = tile->lock();
    const uint8_t* p = static_cast<const uint8_t*>(CGBitmapContextGetData(c));
    size_t stride = CGBitmapContextGetBytesPerRow(c);
    size_t not255 = 0;
    for (size_t y = 0; y < 256; y++)
      for (size_t i = 0; i < 256; i++) not255 += p[y * stride + i] != 255;
    tile->unlockModified(false);
    EXPECT_EQ(not255, 0u) << x;
  }
  EXPECT_TRUE(CGRectEqualToRect(s.bounds(), CGRectMake(0, 0, 300, 200)));
  // Inverting again complements every byte.
  s.invert();
  EXPECT_EQ(at(s, 150, 100), 0);
}

TEST_F(SelectionTest, ExpandByZeroSoftensTheEdge) {
  IMSelection s(CGSizeMake(64, 64), 32);
  s.addPath(selectionRectPath(CGRectMake(20, 20, 20, 20)));
  s.expand(0);
  auto level = [](float t) { return uint8_t(std::floor(im_selection_smoothstep(t) * 255.0f)); };
  EXPECT_EQ(at(s, 20, 30), level(2.5f / 3));  // inside, next to the edge
  EXPECT_EQ(at(s, 19, 30), level(0.5f / 3));  // outside, next to it
  EXPECT_EQ(at(s, 30, 30), 255);
  EXPECT_EQ(at(s, 10, 30), 0);
}

TEST_F(SelectionTest, GrowingAndShrinkingMoveTheEdge) {
  IMSelection s(CGSizeMake(64, 64), 32);
  s.addPath(selectionRectPath(CGRectMake(20, 20, 20, 20)));
  s.expand(5);
  EXPECT_EQ(at(s, 17, 30), 255);  // d = −3 ≥ 1.5 − 5
  EXPECT_EQ(at(s, 10, 30), 0);
  s.expand(-10);
  EXPECT_EQ(at(s, 20, 30), 0);
  EXPECT_EQ(at(s, 30, 30), 255);
}

// The new edge may reach tiles the selection never touched: they are made.
TEST_F(SelectionTest, ExpandAndBorderReachIntoEmptyTiles) {
  for (bool border : {false, true}) {
    IMSelection s(CGSizeMake(64, 32), 32);
    s.addPath(selectionRectPath(CGRectMake(20, 0, 10, 32)));  // columns 20..29 of tile 0
    ASSERT_EQ(s.maskForTileX(1, 0), nullptr);
    if (border) {
      s.border(4);
    } else {
      s.expand(2);
    }
    EXPECT_NE(s.maskForTileX(1, 0), nullptr) << border;
    EXPECT_GT(at(s, 32, 10), 0) << border;  // three pixels beyond the old edge
  }
}

TEST_F(SelectionTest, BorderIsAFullBandAlongTheEdge) {
  IMSelection s(CGSizeMake(64, 64), 32);
  s.addPath(selectionRectPath(CGRectMake(16, 16, 32, 32)));
  const float w = 4;
  s.border(w);
  // Within w − 1.5 of the edge on either side: fully selected.
  EXPECT_EQ(at(s, 16, 30), 255);
  EXPECT_EQ(at(s, 14, 30), 255);
  EXPECT_EQ(at(s, 17, 30), 255);
  // Far inside and far outside: not selected.
  EXPECT_EQ(at(s, 32, 32), 0);
  EXPECT_EQ(at(s, 5, 30), 0);
  EXPECT_EQ(subpaths(s.cachedPath()), 2);
}

TEST_F(SelectionTest, StoreAndRestoreRoundTripTheMaskExactly) {
  IMSelection s(CGSizeMake(600, 300), 256);
  auto ellipse = CGPathCreateMutable();
  CGPathAddEllipseInRect(ellipse, nullptr, CGRectMake(100, 40, 300, 200));
  s.addPath(ellipse);
  s.subtractPath(selectionRectPath(CGRectMake(200, 100, 40, 40)));
  tra_action* a = tra_action_create("selection");
  s.storeToAction(a);

  size_t count = 0;
  uint64_t* lengths = nullptr;
  const uint8_t** blobs = nullptr;
  ASSERT_EQ(tra_action_get_blob_array(a, "s-tiles", &count, &lengths, &blobs), 1);
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(lengths[2], 0u);  // tile (2, 0) is untouched
  EXPECT_GT(lengths[0], 0u);
  free(lengths);
  free(blobs);

  IMSelection t(CGSizeMake(600, 300), 256);
  t.restoreFromAction(a);
  CGRect all = CGRectMake(0, 0, 600, 300);
  EXPECT_EQ(t.getMaskFromRect(all), s.getMaskFromRect(all));
  EXPECT_TRUE(CGRectEqualToRect(t.bounds(), s.bounds()));
  EXPECT_TRUE(CGPathEqualToPath(t.cachedPath(), s.cachedPath()));
  EXPECT_EQ(t.maskForTileX(2, 0), nullptr);
  tra_action_destroy(a);
}

// Stored actions outlive crops and restarts: a stored mask that does not fit
// this canvas is refused and logged, and the selection stays cleared.
TEST_F(SelectionTest, RestoreRefusesStoredMasksThatDoNotFitTheCanvas) {
  std::vector<char> block(size_t(LZ4_compressBound(65536)));
  std::vector<char> small(100, char(255));
  int smallLength = LZ4_compress_default(small.data(), block.data(), 100, int(block.size()));
  const char garbage[] = {char(0xf0), 1, 2, 3};

  struct Case {
    const char* name;
    size_t count;
    size_t length;
    const void* bytes;
  };
  const Case cases[] = {
      {"too many tiles", 9, 0, nullptr},
      {"too few tiles", 1, 0, nullptr},
      {"block decodes short", 2, size_t(smallLength), block.data()},
      {"block is not LZ4", 2, sizeof garbage, garbage},
  };
  for (const auto& c : cases) {
    tra_action* a = tra_action_create("selection");
    std::vector<size_t> lengths(c.count, 0);
    std::vector<const void*> blobs(c.count, nullptr);
    lengths[0] = c.length;
    blobs[0] = c.bytes;
    tra_action_set_blob_array(a, "s-tiles", c.count, lengths.data(), blobs.data());

    IMSelection s(CGSizeMake(300, 200), 256);
    s.addPath(selectionRectPath(CGRectMake(0, 0, 50, 50)));
    ImLogCapture log;
    s.restoreFromAction(a);
    EXPECT_FALSE(s.active()) << c.name;
    EXPECT_EQ(s.maskForTileX(0, 0), nullptr) << c.name;
    EXPECT_FALSE(log.lines().empty()) << c.name;
    tra_action_destroy(a);
  }
}

TEST_F(SelectionTest, MaskFromRectReadsAcrossTilesAndOutsideIsZero) {
  IMSelection s(CGSizeMake(64, 64), 16);
  s.addPath(selectionRectPath(CGRectMake(14, 14, 4, 4)));
  std::vector<uint8_t> m = s.getMaskFromRect(CGRectMake(12.7, 12.2, 8.9, 8.9));  // origin (12, 12), 8 × 8
  ASSERT_EQ(m.size(), 64u);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++)
      EXPECT_EQ(m[size_t(y) * 8 + size_t(x)], (x >= 2 && x < 6 && y >= 2 && y < 6) ? 255 : 0) << x << "," << y;
  IMSelection empty(CGSizeMake(64, 64), 16);
  EXPECT_EQ(empty.getMaskFromRect(CGRectMake(0, 0, 4, 4)), std::vector<uint8_t>(16, 0));
}
