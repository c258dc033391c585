// Tile iteration: which tiles a rectangle touches, in which order, and the
// parallel modes visiting the same set.
#include <atomic>
#include <chrono>
#include <thread>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "raster/IMTiling.h"
#include "tests/raster/raster_fixture.h"

namespace {

using Tile = std::pair<uint32_t, uint32_t>;

std::vector<Tile> visit(CGRect rect, uint32_t tile, uint32_t xt, uint32_t yt, int64_t mode) {
  std::mutex m;
  std::vector<Tile> seen;
  IMTiling::forEachTileInRect(
      rect, tile, xt, yt,
      [&](uint32_t x, uint32_t y) {
        std::lock_guard<std::mutex> hold(m);
        seen.emplace_back(x, y);
      },
      mode);
  return seen;
}

TEST(Tiling, RectanglesTouchTheExpectedTiles) {
  struct Case {
    const char* what;
    CGRect rect;
    uint32_t tile;
    std::vector<Tile> tiles;
  } cases[] = {
      {"thin band", CGRectMake(100, 100, 300, 10), 256, {{0, 0}, {1, 0}}},
      {"outside", CGRectMake(2000, 0, 10, 10), 256, {}},
      {"zero area", CGRectMake(10, 10, 0, 50), 256, {}},
      {"null", CGRectNull, 256, {}},
      {"tile size 0", CGRectMake(0, 0, 100, 100), 0, {}},
      {"partly outside", CGRectMake(900, -50, 500, 100), 256, {{3, 0}}},
      {"fractional edges", CGRectMake(255.5, 10, 0.6, 0.2), 256, {{0, 0}, {1, 0}}},
      {"whole grid", CGRectMake(0, 0, 1024, 1024), 512, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
      {"last row", CGRectMake(0, 1023, 300, 5), 256, {{0, 3}, {1, 3}}},
  };
  for (const Case& c : cases) {
    std::vector<Tile> serial = visit(c.rect, c.tile, 4, 4, IMTilingSerial);
    if (c.tile == 512) serial = visit(c.rect, c.tile, 2, 2, IMTilingSerial);
    EXPECT_EQ(serial, c.tiles) << c.what;
  }
}

TEST(Tiling, SerialModeRunsRowByRowOnTheCallingThread) {
  std::vector<Tile> order;
  std::thread::id caller = std::this_thread::get_id();
  IMTiling::forEachTileInRect(
      CGRectMake(0, 0, 30, 20), 10, 3, 2,
      [&](uint32_t x, uint32_t y) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        order.emplace_back(x, y);
      },
      IMTilingSerial);
  EXPECT_EQ(order, (std::vector<Tile>{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}));
}

TEST(Tiling, ParallelModesVisitTheSameSetAndAwaitEveryBlock) {
  CGRect rect = CGRectMake(37, 12, 900, 700);
  std::vector<Tile> serial = visit(rect, 64, 20, 20, IMTilingSerial);
  std::set<Tile> expected(serial.begin(), serial.end());
  ASSERT_EQ(expected.size(), serial.size());
  for (int64_t mode : {1, 2, 3, 7, -1}) {
    std::atomic<int> finished{0};
    std::mutex m;
    std::set<Tile> seen;
    IMTiling::forEachTileInRect(
        rect, 64, 20, 20,
        [&](uint32_t x, uint32_t y) {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          std::lock_guard<std::mutex> hold(m);
          seen.emplace(x, y);
          ++finished;
        },
        mode);
    EXPECT_EQ(seen, expected) << "mode " << mode;
    EXPECT_EQ(finished.load(), int(serial.size())) << "mode " << mode;
  }
}

}  // namespace
