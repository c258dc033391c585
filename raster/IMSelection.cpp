#include "raster/IMSelection.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/cg/cg_context.h"
#include "raster/IMTiling.h"
#include "raster/im_selection_outline.h"
#include "raster/im_selection_tile.h"

IMSelection::IMSelection(CGSize size, uint32_t tileSize)
    : _size(size),
      _tileSize(tileSize),
      _xTiles(tileSize ? uint32_t((size.width + tileSize - 1) / tileSize) : 0),
      _yTiles(tileSize ? uint32_t((size.height + tileSize - 1) / tileSize) : 0),
      _tileCache(std::make_unique<IMTileCache>()) {
  _tileCache->setSize(tileSize);
}

IMSelection::~IMSelection() = default;

void IMSelection::clear() {
  _path = nullptr;
  _bounds = CGRectZero;
  for (auto& tile : _tiles) {
    if (!tile) continue;
    tile->clear();
    _tileCache->returnTile(std::move(tile));
  }
  _tiles.clear();
  _hasTiles = false;
}

void IMSelection::ensureTiles() {
  if (_hasTiles) return;
  _tiles.assign(size_t(_xTiles) * _yTiles, nullptr);
  _hasTiles = true;
}

std::shared_ptr<IMGraphicsBuffer> IMSelection::takeTile(uint32_t x, uint32_t y) {
  auto& tile = slot(x, y);
  if (!tile) tile = _tileCache->getTile();
  return tile;
}

std::shared_ptr<IMGraphicsBuffer> IMSelection::maskForTileX(uint32_t x, uint32_t y) const {
  if (!_hasTiles || x >= _xTiles || y >= _yTiles) return nullptr;
  return _tiles[x + y * _xTiles];
}

void IMSelection::setPath(const CGPathRef& path) {
  clear();
  if (path) rasterizePath(path, IMSelectionModeAdd);
}

void IMSelection::addPath(const CGPathRef& path) { rasterizePath(path, IMSelectionModeAdd); }

void IMSelection::subtractPath(const CGPathRef& path) { rasterizePath(path, IMSelectionModeSubtract); }

void IMSelection::rasterizeTile(const CGPathRef& path, uint32_t x, uint32_t y, int32_t mode) {
  auto tile = slot(x, y);
  CGContextRef c = tile->lock();
  if (!c) return;
  CGFloat gray = mode <= IMSelectionModeAdd ? 1.0 : 0.0;
  CGContextSaveGState(c);
  CGContextSetShouldAntialias(c, true);
  CGContextSetGrayFillColor(c, gray, 1.0);
  CGContextSetGrayStrokeColor(c, gray, 1.0);
  CGContextTranslateCTM(c, 0, _tileSize);
  CGContextScaleCTM(c, 1, -1);
  CGContextTranslateCTM(c, -CGFloat(x) * _tileSize, -CGFloat(y) * _tileSize);
  CGContextAddPath(c, path);
  CGContextFillPath(c);
  CGContextRestoreGState(c);
  tile->unlockModified(true);
}

void IMSelection::rasterizePath(const CGPathRef& path, int32_t mode) {
  ensureTiles();
  CGRect box = path ? CGPathGetBoundingBox(path) : CGRectNull;
  IMTiling::forEachTileInRect(box, _tileSize, _xTiles, _yTiles, [&](uint32_t x, uint32_t y) { takeTile(x, y); },
                              IMTilingSerial);
  IMTiling::forEachTileInRect(
      box, _tileSize, _xTiles, _yTiles, [&](uint32_t x, uint32_t y) { rasterizeTile(path, x, y, mode); },
      IMTilingSerial);
  rebuildOutline();
}

void IMSelection::setMask(const uint8_t* bytes) {
  ensureTiles();
  const size_t width = size_t(_size.width), height = size_t(_size.height);
  for (uint32_t y = 0; y < _yTiles; y++) {
    for (uint32_t x = 0; x < _xTiles; x++) {
      im_selection_tile_bytes(*takeTile(x, y), true, [&](uint8_t* tile, size_t stride) {
        for (size_t row = 0; row < _tileSize; row++) {
          size_t cy = size_t(y) * _tileSize + row;
          uint8_t* out = tile + row * stride;
          std::memset(out, 0, _tileSize);
          if (cy >= height) continue;
          size_t cx = size_t(x) * _tileSize;
          size_t n = std::min<size_t>(_tileSize, width > cx ? width - cx : 0);
          if (n) std::memcpy(out, bytes + cy * width + cx, n);
        }
      });
    }
  }
  rebuildOutline();
}

std::vector<uint8_t> IMSelection::getMaskFromRect(CGRect rect) const {
  const int64_t ox = int64_t(std::floor(rect.origin.x)), oy = int64_t(std::floor(rect.origin.y));
  const int64_t w = std::max<int64_t>(0, int64_t(std::floor(rect.size.width)));
  const int64_t h = std::max<int64_t>(0, int64_t(std::floor(rect.size.height)));
  std::vector<uint8_t> out(size_t(w * h), 0);
  if (!_hasTiles || w == 0 || h == 0) return out;
  for (uint32_t ty = 0; ty < _yTiles; ty++) {
    for (uint32_t tx = 0; tx < _xTiles; tx++) {
      const auto& tile = _tiles[tx + ty * _xTiles];
      int64_t x0 = std::max<int64_t>(ox, int64_t(tx) * _tileSize), x1 = std::min<int64_t>(ox + w, int64_t(tx + 1) * _tileSize);
      int64_t y0 = std::max<int64_t>(oy, int64_t(ty) * _tileSize), y1 = std::min<int64_t>(oy + h, int64_t(ty + 1) * _tileSize);
      if (!tile || x0 >= x1 || y0 >= y1) continue;
      im_selection_tile_bytes(*tile, false, [&](uint8_t* bytes, size_t stride) {
        for (int64_t y = y0; y < y1; y++) {
          const uint8_t* src = bytes + size_t(y - int64_t(ty) * _tileSize) * stride + size_t(x0 - int64_t(tx) * _tileSize);
          std::memcpy(&out[size_t((y - oy) * w + (x0 - ox))], src, size_t(x1 - x0));
        }
      });
    }
  }
  return out;
}

void IMSelection::invert() {
  ensureTiles();
  for (uint32_t y = 0; y < _yTiles; y++) {
    for (uint32_t x = 0; x < _xTiles; x++) {
      bool fresh = !slot(x, y);
      im_selection_tile_bytes(*takeTile(x, y), true, [&](uint8_t* bytes, size_t stride) {
        for (size_t row = 0; row < _tileSize; row++) {
          uint8_t* p = bytes + row * stride;
          if (fresh) {
            std::memset(p, 255, _tileSize);
          } else {
            for (size_t i = 0; i < _tileSize; i++) p[i] = uint8_t(255 - p[i]);
          }
        }
      });
    }
  }
  rebuildOutline();
}

void IMSelection::rebuildOutline() {
  const uint32_t width = uint32_t(_size.width), height = uint32_t(_size.height);
  const std::vector<uint8_t> mask = getMaskFromRect(CGRectMake(0, 0, width, height));
  CGRect bounds;
  _path = im_selection_outline(mask.data(), width, width, height, &bounds);
  _bounds = CGRectIntegral(CGRectIntersection(bounds, CGRectMake(0, 0, _size.width, _size.height)));
}
