#pragma once
// One tile of a raster layer: a square of 8-bit premultiplied BGRA shared
// between CPU and GPU (sRGB on the GPU side when the engine works in sRGB),
// with its number in the tiled autosave. tileId 0 means "changed since the
// last save".
#include <atomic>
#include <cstdint>
#include <memory>

#include "raster/IMGraphicsBuffer.h"

class SketchLayerTile : public IMGraphicsBuffer {
 public:
  explicit SketchLayerTile(CGSize size);

  // Read and written by the autosave on its queue while the main thread
  // draws, hence atomic.
  uint32_t tileId() const { return _tileId.load(std::memory_order_relaxed); }
  void setTileId(uint32_t tileId) { _tileId.store(tileId, std::memory_order_relaxed); }

  // A new tile of the same size with a GPU copy of the pixels, encoded on
  // `cmdbuf` (both tiles record it); the copy has tileId 0.
  std::shared_ptr<SketchLayerTile> duplicateTileWithCmdbuf(gpu_cmdbuf cmdbuf);

 private:
  std::atomic<uint32_t> _tileId{0};
};
