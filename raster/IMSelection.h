#pragma once
// The canvas's selection: an 8-bit coverage mask (0 unselected, 255 fully
// selected) kept as a grid of tiles of which only touched tiles exist, the
// outline of the selected area as a path, and the outline's bounds.
//
// Tiles come from and go back to a tile cache of single-channel buffers.
// Slot index x + y × xTiles, y from the top; mask coordinates are canvas
// pixels, y down. Every operation that changes the mask rebuilds the path
// and the bounds. Main thread only.
//
// In an undo action the mask is stored under "s-tiles": one entry per slot,
// an LZ4 block of the tile's tileSize² bytes or an empty entry. A stored
// mask that does not fit this canvas (wrong count, a block that does not
// decode to a whole tile) is refused: the selection stays cleared.
#include <cstdint>
#include <memory>
#include <vector>

#include "canvas/tra/tra.h"
#include "platform/cg/cg_geometry.h"
#include "platform/cg/cg_path.h"
#include "raster/IMGraphicsBuffer.h"
#include "raster/IMTileCache.h"

enum IMSelectionMode : int32_t {
  IMSelectionModeAdd = 1,
  IMSelectionModeSubtract = 2,
};

class IMSelection {
 public:
  IMSelection(CGSize size, uint32_t tileSize);
  ~IMSelection();
  IMSelection(const IMSelection&) = delete;
  IMSelection& operator=(const IMSelection&) = delete;

  // YES when the path or the tile array exists.
  bool active() const { return _path != nullptr || _hasTiles; }
  CGRect bounds() const { return _bounds; }
  CGPathRef cachedPath() const { return _path; }
  CGSize size() const { return _size; }
  uint32_t tileSize() const { return _tileSize; }
  uint32_t xTiles() const { return _xTiles; }
  uint32_t yTiles() const { return _yTiles; }

  // No path, bounds zero, every tile cleared and back in the cache.
  void clear();
  // clear, then the path (if any) in add mode.
  void setPath(const CGPathRef& path);
  void addPath(const CGPathRef& path);
  void subtractPath(const CGPathRef& path);
  // Fills the path (canvas coordinates, y down, non-zero winding,
  // antialiased) with 255 in add mode (mode ≤ 1) or 0 (mode ≥ 2).
  void rasterizePath(const CGPathRef& path, int32_t mode);
  // Every tile from a width × height byte mask, rows top-down.
  void setMask(const uint8_t* bytes);
  // ⌊w⌋ × ⌊h⌋ bytes of the mask from (⌊x⌋, ⌊y⌋); 0 where no tile exists.
  std::vector<uint8_t> getMaskFromRect(CGRect rect) const;
  // The mask tile at (x, y), or nullptr.
  std::shared_ptr<IMGraphicsBuffer> maskForTileX(uint32_t x, uint32_t y) const;

  // Grows (positive) or shrinks (negative) the selection by `pixels`, with
  // a smooth three-pixel edge.
  void expand(float pixels);
  // Replaces the selection by a soft band of `width` along its edge.
  void border(float width);
  void invert();

  void storeToAction(tra_action* action) const;
  void restoreFromAction(const tra_action* action);

 private:
  void ensureTiles();
  std::shared_ptr<IMGraphicsBuffer>& slot(uint32_t x, uint32_t y) { return _tiles[x + y * _xTiles]; }
  std::shared_ptr<IMGraphicsBuffer> takeTile(uint32_t x, uint32_t y);
  void rasterizeTile(const CGPathRef& path, uint32_t x, uint32_t y, int32_t mode);
  std::vector<float> flattenMask() const;
  void applyEdgeFunction(const std::vector<float>& distance, CGRect region, float (*value)(float, float),
                         float argument);
  bool restoreTiles(const tra_action* action);
  void rebuildOutline();

  CGRect _bounds = {{0, 0}, {0, 0}};
  CGPathRef _path;
  CGSize _size;
  std::vector<std::shared_ptr<IMGraphicsBuffer>> _tiles;
  bool _hasTiles = false;
  uint32_t _tileSize;
  uint32_t _xTiles, _yTiles;
  std::unique_ptr<IMTileCache> _tileCache;
};
