#include "raster/IMTileCache.h"

std::shared_ptr<IMGraphicsBuffer> IMTileCache::getTile() {
  if (!_freeTiles.empty()) {
    std::shared_ptr<IMGraphicsBuffer> tile = std::move(_freeTiles.back());
    _freeTiles.pop_back();
    tile->setEmpty(false);
    return tile;
  }
  uint64_t options = (_isColor ? 0 : IMGraphicsBufferOptionSingleChannel) |
                     (_highPrecision ? IMGraphicsBufferOptionHighPrecision : 0);
  return std::make_shared<IMGraphicsBuffer>(CGSizeMake(_size, _size), options);
}

void IMTileCache::returnTile(std::shared_ptr<IMGraphicsBuffer> tile) {
  if (!tile) return;
  tile->setEmpty(true);
  _freeTiles.push_back(std::move(tile));
}

uint32_t IMTileCache::clear() {
  auto count = uint32_t(_freeTiles.size());
  _freeTiles.clear();
  return count;
}
