#pragma once
// What the tiled save of one layer needs of its tiles, taken on the
// layer's own thread so that the save can run on another.
#include <cstdint>
#include <memory>
#include <vector>

class SketchLayerTile;

struct IMLayerSaveTiles {
  // Each place's tile id: 0 for no tile and for a tile changed since it
  // was saved.
  std::vector<uint32_t> ids;
  // The changed tiles, and their places.
  std::vector<std::shared_ptr<SketchLayerTile>> unsaved;
  std::vector<uint32_t> places;
};
