// The fill tool's flood fill on CPU bitmaps: region shape, colour
// threshold, seed clamping, bounds, the transparent-seed answer, the
// merged image, and a maze far larger than the old fixed span stack.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "brushes/settings/BrushFillSettings.h"
#include "brushes/tools/BrushFill.h"
#include "brushes/tools/flood_fill.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_color.h"

namespace {

CGContextRef make_ctx(int w, int h) {
  return CGBitmapContextCreate(nullptr, w, h, 8, 0, CGColorSpaceCreateDeviceRGB(),
                               kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
}

uint32_t* px(const CGContextRef& c, int x, int y) {
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(CGBitmapContextGetData(c)) +
                                     size_t(y) * CGBitmapContextGetBytesPerRow(c)) + x;
}

void fill_all(const CGContextRef& c, uint32_t v) {
  for (int y = 0; y < int(CGBitmapContextGetHeight(c)); ++y)
    for (int x = 0; x < int(CGBitmapContextGetWidth(c)); ++x) *px(c, x, y) = v;
}

size_t count(const std::vector<uint8_t>& m, uint8_t v) {
  size_t n = 0;
  for (uint8_t b : m) n += b == v;
  return n;
}

// A maze of one-pixel corridors: every even row is open, and every odd
// row is open only at even columns. Each open row reaches half a row's worth
// of separate spans below it, so a depth-first fill holds about a quarter
// of the image's width per row on its stack: far beyond max(width, height)
// entries. Walls are opaque black, corridors white.
CGContextRef make_maze(int w, int h) {
  CGContextRef c = make_ctx(w, h);
  fill_all(c, 0xff000000u);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (y % 2 == 0 || x % 2 == 0) *px(c, x, y) = 0xffffffffu;
  return c;
}

// Plain 4-connected breadth-first count of pixels equal to the seed's.
size_t reference_count(const CGContextRef& c, int sx, int sy) {
  const int w = int(CGBitmapContextGetWidth(c)), h = int(CGBitmapContextGetHeight(c));
  const uint32_t seed = *px(c, sx, sy);
  std::vector<uint8_t> seen(size_t(w) * h, 0);
  std::deque<std::pair<int, int>> q{{sx, sy}};
  seen[size_t(sy) * w + sx] = 1;
  size_t n = 0;
  while (!q.empty()) {
    auto [x, y] = q.front();
    q.pop_front();
    ++n;
    const int nb[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
    for (auto& p : nb) {
      if (p[0] < 0 || p[1] < 0 || p[0] >= w || p[1] >= h || seen[size_t(p[1]) * w + p[0]]) continue;
      if (*px(c, p[0], p[1]) != seed) continue;
      seen[size_t(p[1]) * w + p[0]] = 1;
      q.emplace_back(p[0], p[1]);
    }
  }
  return n;
}

class FloodFillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fill.settings()->setThreshold(0);
    fill.settings()->setAllLayers(false);
  }
  BrushFill fill;
};

TEST_F(FloodFillTest, ClosedRingFillsExactlyItsInterior) {
  CGContextRef c = make_ctx(64, 48);
  fill_all(c, 0);
  // A square ring from (10, 8) to (40, 30), one pixel thick.
  for (int x = 10; x <= 40; ++x) *px(c, x, 8) = *px(c, x, 30) = 0xff102030u;
  for (int y = 8; y <= 30; ++y) *px(c, 10, y) = *px(c, 40, y) = 0xff102030u;
  std::vector<uint8_t> mask(64 * 48, 0);
  EXPECT_TRUE(fill.floodFill(mask.data(), c, nullptr, CGPointMake(20.7, 15.2), false));
  EXPECT_EQ(count(mask, 255), size_t(29 * 21));
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      EXPECT_EQ(mask[size_t(y) * 64 + x], (x > 10 && x < 40 && y > 8 && y < 30) ? 255 : 0) << x << "," << y;
  // Bounds of the interior grown by 2.
  EXPECT_TRUE(CGRectEqualToRect(fill.getFinalInvalidateRect(), CGRectMake(9, 7, 33, 25)));
  // The ring itself is opaque: the answer is no.
  std::vector<uint8_t> ring(64 * 48, 0);
  EXPECT_FALSE(fill.floodFill(ring.data(), c, nullptr, CGPointMake(10, 8), false));
  EXPECT_EQ(count(ring, 255), size_t(2 * 31 + 2 * 21));
}

TEST_F(FloodFillTest, ThresholdDecidesWhichColoursJoin) {
  // Table of (threshold, other pixel, expected) against the exact rule.
  const struct {
    float threshold;
    uint32_t other;
    bool joins;
  } table[] = {
      {0.0f, 0xff808081u, false},  // distance 1, T 0
      {0.01f, 0xff808081u, true},  // distance 1, T 2
      {0.02f, 0xff808083u, true},  // distance 3, T 5
      {0.02f, 0xff808086u, false}, // distance 6, T 5
      {1.0f, 0xff7f7f00u, true},   // distance sqrt(1 + 1 + 128²) ≈ 128
      {1.0f, 0x00000000u, false},  // distance sqrt(255² + 3 · 128²) ≈ 334 > 255
      {1.0f, 0xffffffffu, true},   // distance sqrt(3 · 127²) = 220
  };
  for (const auto& t : table) {
    CGContextRef c = make_ctx(8, 1);
    fill_all(c, 0xff808080u);
    for (int x = 4; x < 8; ++x) *px(c, x, 0) = t.other;
    fill.settings()->setThreshold(t.threshold);
    std::vector<uint8_t> mask(8, 0);
    fill.floodFill(mask.data(), c, nullptr, CGPointMake(0, 0), false);
    EXPECT_EQ(count(mask, 255), t.joins ? 8u : 4u) << t.threshold << " " << std::hex << t.other;
  }
}

TEST_F(FloodFillTest, SeedOutsideIsMovedToTheNearestEdgePixel) {
  CGContextRef c = make_ctx(20, 10);
  fill_all(c, 0xff000000u);
  for (int x = 10; x < 20; ++x)
    for (int y = 5; y < 10; ++y) *px(c, x, y) = 0;  // bottom-right quarter transparent
  const CGPoint seeds[] = {{500, 500}, {19.99, 1e9}, {100, 9}};
  for (CGPoint p : seeds) {
    std::vector<uint8_t> mask(200, 0);
    EXPECT_TRUE(fill.floodFill(mask.data(), c, nullptr, p, false));
    EXPECT_EQ(count(mask, 255), 50u);
    EXPECT_TRUE(CGRectEqualToRect(fill.getFinalInvalidateRect(), CGRectMake(8, 3, 12, 7)));
  }
  std::vector<uint8_t> mask(200, 0);
  EXPECT_FALSE(fill.floodFill(mask.data(), c, nullptr, CGPointMake(-40, NAN), false));
  EXPECT_EQ(mask[0], 255);
}

TEST_F(FloodFillTest, AllLayersFollowsTheMergedImageButAnswersForTheLayer) {
  CGContextRef layer = make_ctx(16, 16), merged = make_ctx(16, 16);
  fill_all(layer, 0);
  fill_all(merged, 0xffffffffu);
  for (int y = 0; y < 16; ++y) *px(merged, 8, y) = 0xff000000u;  // a wall only in the merged image
  fill.settings()->setAllLayers(true);
  EXPECT_TRUE(fill.testsAgainstAllLayers());
  std::vector<uint8_t> mask(256, 0);
  EXPECT_TRUE(fill.floodFill(mask.data(), layer, merged, CGPointMake(2, 2), false));
  EXPECT_EQ(count(mask, 255), 8u * 16u);
  fill.settings()->setAllLayers(false);
  std::vector<uint8_t> plain(256, 0);
  fill.floodFill(plain.data(), layer, merged, CGPointMake(2, 2), false);
  EXPECT_EQ(count(plain, 255), 256u);
}

TEST_F(FloodFillTest, EraseModeWritesZeroAndBadContextsFillNothing) {
  CGContextRef c = make_ctx(8, 8);
  fill_all(c, 0);
  std::vector<uint8_t> mask(64, 7);
  fill.floodFill(mask.data(), c, nullptr, CGPointMake(3, 3), true);
  EXPECT_EQ(count(mask, 0), 64u);
  std::vector<uint8_t> none(64, 0);
  EXPECT_FALSE(fill.floodFill(none.data(), nullptr, nullptr, CGPointMake(3, 3), false));
  CGContextRef gray = CGBitmapContextCreate(nullptr, 8, 8, 8, 0, CGColorSpaceCreateDeviceGray(), kCGImageAlphaNone);
  EXPECT_FALSE(fill.floodFill(none.data(), gray, nullptr, CGPointMake(3, 3), false));
  EXPECT_EQ(count(none, 0), 64u);
}

TEST_F(FloodFillTest, LargeMazeFillsCompletely) {
  const int n = 2048;
  CGContextRef c = make_maze(n, n);
  std::vector<uint8_t> mask(size_t(n) * n, 0);
  fill.floodFill(mask.data(), c, nullptr, CGPointMake(0, 0), false);
  const size_t expected = reference_count(c, 0, 0);
  EXPECT_EQ(expected, size_t(n) * (n / 2) + size_t(n / 2) * (n / 2));
  EXPECT_EQ(count(mask, 255), expected);
  EXPECT_TRUE(CGRectEqualToRect(fill.getFinalInvalidateRect(), CGRectMake(0, 0, n, n)));
}

TEST(FloodFillMatch, RuleAtTheEdges) {
  EXPECT_TRUE(flood_fill_match(0x12345678u, 0x12345678u, 0));
  EXPECT_FALSE(flood_fill_match(0xffffffffu, 0x00000000u, 255));  // 510 apart
  EXPECT_TRUE(flood_fill_match(0xff000000u, 0x00000000u, 255));   // exactly 255
  EXPECT_FALSE(flood_fill_match(0xff000000u, 0x00000000u, 254));
}

}  // namespace
