#pragma once
// A last-in-first-out free list of tile buffers of one size and format.
// Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "raster/IMGraphicsBuffer.h"

class IMTileCache {
 public:
  // The buffer returned last, or a new size × size buffer (single channel
  // unless isColor, high precision when highPrecision).
  std::shared_ptr<IMGraphicsBuffer> getTile();
  void returnTile(std::shared_ptr<IMGraphicsBuffer> tile);
  // Empties the list; returns how many buffers it held.
  uint32_t clear();

  bool highPrecision() const { return _highPrecision; }
  void setHighPrecision(bool highPrecision) { _highPrecision = highPrecision; }
  bool isColor() const { return _isColor; }
  void setIsColor(bool isColor) { _isColor = isColor; }
  uint32_t size() const { return _size; }
  void setSize(uint32_t size) { _size = size; }

 private:
  std::vector<std::shared_ptr<IMGraphicsBuffer>> _freeTiles;
  bool _highPrecision = false;
  bool _isColor = false;
  uint32_t _size = 0;
};
