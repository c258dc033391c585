#pragma once
// Runs a block for each tile of a grid that a rectangle touches, in order on
// the calling thread or spread over a global queue and awaited.
#include <cstdint>
#include <functional>

#include "platform/cg/cg_geometry.h"

enum IMTilingMode : int64_t {
  IMTilingSerial = 0,
  IMTilingDefaultPriority = 1,  // also any mode other than 0, 2 and 3
  IMTilingLowPriority = 2,
  IMTilingHighPriority = 3,
};

class IMTiling {
 public:
  // Tiles of `tileSize` pixels, `xTiles` × `yTiles` of them; the block gets
  // the tile's column and row. In the parallel modes blocks run
  // concurrently; the call returns when all have finished.
  static void forEachTileInRect(CGRect rect, uint32_t tileSize, uint32_t xTiles, uint32_t yTiles,
                                const std::function<void(uint32_t x, uint32_t y)>& block, int64_t mode);
};
