#pragma once
// One tile of a raster layer: a square of 8-bit premultiplied BGRA shared
// between CPU and GPU (sRGB on the GPU side when the engine works in sRGB),
// with its number in the tiled autosave. tileId 0 means "changed since the
// last save".
#include <cstdint>
#include <memory>

#include "raster/IMGraphicsBuffer.h"

class SketchLayerTile : public IMGraphicsBuffer {
 public:
  explicit SketchLayerTile(CGSize size);

  uint32_t tileId() const { return _tileId; }
  void setTileId(uint32_t tileId) { _tileId = tileId; }

  // A new tile of the same size with a GPU copy of the pixels, encoded on
  // `cmdbuf` (both tiles record it); the copy has tileId 0.
  std::shared_ptr<SketchLayerTile> duplicateTileWithCmdbuf(gpu_cmdbuf cmdbuf);

 private:
  uint32_t _tileId = 0;
};
