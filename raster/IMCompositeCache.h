#pragma once
// Composites of the layers below the active one, over opaque white, kept per
// canvas tile for small redraws: while those layers stay as they are, a
// redraw of a few pixels copies their composite instead of compositing each
// of them again. Between layers the canvas holds bytes, so the copy gives
// the bytes that drawing those layers gives.
//
// An entry is known by what its pixels came from, in order: each layer tile
// with its content version, the tile it is clipped by (an "On" layer) with
// its version, the blend and the opacity. Any change of those (a layer
// painted, hidden, moved, reblended, made more or less opaque, a tile
// replaced) makes another key, and the entry starts again empty. Its pixels
// are valid in blocks of an eighth of a tile each way. Main thread only.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "gpu/gpu_metal.h"
#include "platform/cg/cg_geometry.h"

class SketchLayerTile;

class IMCompositeCache {
 public:
  // One layer of a composite, as drawn.
  struct Part {
    std::shared_ptr<SketchLayerTile> tile;
    std::shared_ptr<SketchLayerTile> clip;
    uint64_t tileVersion = 0;
    uint64_t clipVersion = 0;
    int32_t blend = 0;
    float opacity = 0;
    bool operator==(const Part&) const = default;
  };
  using Key = std::vector<Part>;

  struct Entry {
    gpu_texture texture = {0};  // a tile of the canvas's format
    Key key;
    uint64_t valid = 0;  // bit 8 * row + column per block
    uint64_t used = 0;
  };

  IMCompositeCache() = default;
  ~IMCompositeCache();
  IMCompositeCache(const IMCompositeCache&) = delete;
  IMCompositeCache& operator=(const IMCompositeCache&) = delete;

  // Whether tiles of this size split into blocks.
  static bool fits(uint32_t tileSize) { return tileSize >= 8 && tileSize % 8 == 0; }
  // The blocks a rectangle in tile pixels touches.
  static uint64_t blocksOf(CGRect inTile, uint32_t tileSize);
  // The rectangle, in tile pixels, of the blocks' bounds.
  static CGRect rectOfBlocks(uint64_t blocks, uint32_t tileSize);

  // Starts a redraw: entries taken from now on are not given up before the
  // next one starts.
  void beginRedraw() { _redrawStart = _clock + 1; }
  // The key of tile (x, y)'s entry; null when there is none.
  const Key* keyAt(uint32_t x, uint32_t y) const;
  // The entry of tile (x, y) holding the composite of `*key` (moved in):
  // the one kept when it was made from the same, else an empty one (beyond
  // the limit the least recently used is given up); null when every entry
  // is this redraw's. A null `key` takes the entry keyAt found as it is.
  Entry* entryFor(uint32_t x, uint32_t y, Key* key, uint32_t tileSize, gpu_format format);
  // Gives up every entry.
  void clear();
  size_t size() const { return _entries.size(); }

 private:
  bool evictOldest();

  static constexpr size_t kMaxEntries = 16;
  std::unordered_map<uint64_t, Entry> _entries;
  uint64_t _clock = 0;
  uint64_t _redrawStart = 1;
};
