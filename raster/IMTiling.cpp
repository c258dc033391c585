#include "raster/IMTiling.h"

#include <algorithm>

#include "platform/dispatch/dispatch.h"

namespace {

long queue_priority(int64_t mode) {
  switch (mode) {
    case IMTilingLowPriority: return DISPATCH_QUEUE_PRIORITY_LOW;
    case IMTilingHighPriority: return DISPATCH_QUEUE_PRIORITY_HIGH;
    default: return DISPATCH_QUEUE_PRIORITY_DEFAULT;
  }
}

}  // namespace

void IMTiling::forEachTileInRect(CGRect rect, uint32_t tileSize, uint32_t xTiles, uint32_t yTiles,
                                 const std::function<void(uint32_t, uint32_t)>& block, int64_t mode) {
  if (CGRectIsNull(rect) || tileSize == 0) return;
  CGRect grid = CGRectMake(0, 0, double(tileSize) * xTiles, double(tileSize) * yTiles);
  CGRect r = CGRectIntersection(CGRectIntegral(rect), grid);
  if (CGRectIsNull(r) || r.size.width == 0 || r.size.height == 0) return;
  auto rx = uint64_t(r.origin.x), ry = uint64_t(r.origin.y);
  auto rw = uint64_t(r.size.width), rh = uint64_t(r.size.height);
  uint64_t x0 = rx / tileSize, y0 = ry / tileSize;
  uint64_t x1 = std::min<uint64_t>((rx + rw + tileSize - 1) / tileSize, xTiles);
  uint64_t y1 = std::min<uint64_t>((ry + rh + tileSize - 1) / tileSize, yTiles);
  if (mode == IMTilingSerial) {
    for (uint64_t y = y0; y < y1; ++y) {
      for (uint64_t x = x0; x < x1; ++x) block(uint32_t(x), uint32_t(y));
    }
    return;
  }
  dispatch_queue_t queue = dispatch_get_global_queue(queue_priority(mode), 0);
  dispatch_group_t group = dispatch_group_create();
  for (uint64_t y = y0; y < y1; ++y) {
    for (uint64_t x = x0; x < x1; ++x) {
      dispatch_group_async(group, queue, [&block, x, y] { block(uint32_t(x), uint32_t(y)); });
    }
  }
  dispatch_group_wait(group, DISPATCH_TIME_FOREVER);
}
