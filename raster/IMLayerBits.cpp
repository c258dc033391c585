// Pixels in and out of a layer on the CPU: rectangles, the whole layer,
// the content bounds and the content mask.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/base/im_assert.h"
#include "platform/cg/cg_bitmap_context.h"
#include "raster/IMLayer.h"
#include "raster/IMTiling.h"

namespace {

// A tile's pixels, locked, as 32-bit rows `stride` pixels apart.
struct TilePixels {
  // Null when the lock gave no context or no memory. Callers test it before touching a row, and
  // unlock only a tile whose lock gave pixels.
  uint32_t* pixels = nullptr;
  // Counted in pixels, unlike the bytes CoreGraphics reports. Rows may be longer than the tile is
  // wide, so step by this and not by the tile size.
  size_t stride = 0;
};

TilePixels pixelsOf(const CGContextRef& context) {
  if (!context) return {};
  return {static_cast<uint32_t*>(CGBitmapContextGetData(context)), CGBitmapContextGetBytesPerRow(context) / 4};
}

// The whole pixels a caller's buffer covers: the rectangle's origin taken
// down to a pixel, its size as the buffer's (whole) width and height, so
// that every tile's share starts and ends on the same pixels.
CGRect wholePixels(CGRect rect) {
  // Floor and trunc act separately, so the far edge is not rounded: x 10.6 with width 5.9 becomes
  // x 10 with width 5, covering pixels 10 to 14.
  return CGRectMake(std::floor(rect.origin.x), std::floor(rect.origin.y), std::trunc(rect.size.width),
                    std::trunc(rect.size.height));
}

}  // namespace

// Rows are taken as tightly packed. A width of 10.5 gives 42 bytes, which the division by 4 in
// setBitsInTile turns into 10 pixels, the same as the truncated width.
void IMLayer::setBits(const uint32_t* pixels, CGRect rect) { setBits(pixels, rect, size_t(4 * rect.size.width)); }

// Copies one tile's share of the caller's buffer. (sx, sy) is where the share starts in the
// buffer, (dx, dy) where it starts in the tile. With tiles of 256, a rectangle at x 200 and 100
// wide gives tile 1 a share at x 256, 44 wide, so sx is 56 and dx is 0.
void IMLayer::setBitsInTile(const uint32_t* pixels, CGRect rect, size_t bytesPerRow, uint32_t x, uint32_t y) {
  CGRect part = CGRectIntersection(tileRect(x, y), rect);
  int64_t sw = int64_t(part.size.width), sh = int64_t(part.size.height);
  int64_t sx = int64_t(part.origin.x - rect.origin.x), sy = int64_t(part.origin.y - rect.origin.y);
  int64_t dx = int64_t(part.origin.x) - int64_t(x) * _tileSize, dy = int64_t(part.origin.y) - int64_t(y) * _tileSize;
  int64_t sourceWidth = int64_t(rect.size.width), sourceHeight = int64_t(rect.size.height);
  // These hold only for a rectangle already taken to whole pixels, as setBits does before it
  // visits the tiles.
  IM_ASSERT(sx >= 0 && sx+sw <= sourceWidth);
  IM_ASSERT(sy >= 0 && sy+sh <= sourceHeight);
  IM_ASSERT(dx >= 0 && dx+sw <= _tileSize);
  IM_ASSERT(dy >= 0 && dy+sh <= _tileSize);
  // Clearing an empty slot changes nothing, so no tile is created just to be zeroed.
  if (!pixels && !slot(x, y)) return;
  if (!slot(x, y)) createTileX(x, y);
  auto tile = slot(x, y);
  TilePixels t = pixelsOf(tile->lock());
  if (!t.pixels) return;
  for (int64_t i = 0; i < sh; i++) {
    uint32_t* dst = t.pixels + size_t(dy + i) * t.stride + size_t(dx);
    if (pixels) {
      std::memcpy(dst, pixels + size_t(sy + i) * (bytesPerRow / 4) + size_t(sx), size_t(sw) * 4);
    } else {
      std::memset(dst, 0, size_t(sw) * 4);
    }
  }
  tile->unlockModified(true);
  // Without an id the next tiled save writes the tile's file again instead of keeping the old one.
  tile->setTileId(0);
  // Zeros may have emptied the tile. This comes last because it can release the slot.
  checkFreeEmptyTileX(x, y);
}

void IMLayer::setBits(const uint32_t* pixels, CGRect rect, size_t bytesPerRow) {
  rect = wholePixels(rect);
  // Raised before and after the copy, so an index read midway differs from the final one and its
  // holder still notices the change.
  _changeIndex++;
  IMTiling::forEachTileInRect(
      rect, _tileSize, uint32_t(_xTiles), uint32_t(_yTiles),
      [&](uint32_t x, uint32_t y) { setBitsInTile(pixels, rect, bytesPerRow, x, y); }, IMTilingSerial);
  _changeIndex++;
}

// The stride is in pixels here, whereas the setBits overloads take bytes per row.
void IMLayer::getBitsInRect(CGRect rect, uint32_t* pixels) const {
  getBitsInRect(rect, pixels, size_t(rect.size.width));
}

// Writes each pixel of the rectangle that lies in the grid, with zeros for empty slots, so the
// caller need not clear the buffer first.
void IMLayer::getBitsInRect(CGRect rect, uint32_t* pixels, size_t stride) const {
  rect = wholePixels(rect);
  IMTiling::forEachTileInRect(
      rect, _tileSize, uint32_t(_xTiles), uint32_t(_yTiles),
      [&](uint32_t x, uint32_t y) {
        CGRect part = CGRectIntersection(tileRect(x, y), rect);
        if (CGRectIsNull(part) || CGRectIsEmpty(part)) return;
        const int64_t px = int64_t(part.origin.x), py = int64_t(part.origin.y);
        const int64_t pw = int64_t(part.size.width), ph = int64_t(part.size.height);
        const int64_t rx = int64_t(rect.origin.x), ry = int64_t(rect.origin.y);
        const auto& tile = slot(x, y);
        TilePixels t = tile ? pixelsOf(tile->lock()) : TilePixels{};
        for (int64_t row = py; row < py + ph; row++) {
          uint32_t* dst = pixels + size_t(row - ry) * stride + size_t(px - rx);
          if (t.pixels) {
            // Layer coordinates become tile coordinates by taking off the tile's origin: with
            // tiles of 256, layer row 300 is row 44 of tile row 1.
            const uint32_t* src = t.pixels + size_t(row - int64_t(y) * _tileSize) * t.stride +
                                  size_t(px - int64_t(x) * _tileSize);
            std::memcpy(dst, src, size_t(pw) * 4);
          } else {
            std::memset(dst, 0, size_t(pw) * 4);
          }
        }
        if (tile && t.pixels) tile->unlockModified(false);
      },
      IMTilingSerial);
}

void IMLayer::setBits(const uint32_t* pixels, size_t bytesPerRow, bool yDown) {
  _changeIndex++;
  const size_t width = size_t(_size.width), height = size_t(_size.height);
  for (uint32_t y = 0; y < uint32_t(_yTiles); y++) {
    for (uint32_t x = 0; x < uint32_t(_xTiles); x++) {
      TilePixels t = pixelsOf(lockTileX(x, y));
      // The last column takes only what is left of the layer: at width 600 with tiles of 256, tile
      // 2 starts at 512 and copies 88 pixels.
      const size_t x0 = size_t(x) * _tileSize, n = std::min<size_t>(_tileSize, width - x0);
      for (size_t k = 0; t.pixels && k < _tileSize; k++) {
        size_t c = size_t(y) * _tileSize + k;
        if (c >= height) break;
        // Without yDown the source is read from its end: at height 600, layer row 0 takes source
        // row 599.
        size_t sourceRow = yDown ? c : height - 1 - c;
        std::memcpy(t.pixels + k * t.stride, pixels + sourceRow * (bytesPerRow / 4) + x0, n * 4);
      }
      unlockTileX(x, y, true);
      // Checked tile by tile, so blank parts of the image do not keep memory while the rest is
      // copied.
      checkFreeEmptyTileX(x, y);
    }
  }
}

CGRect IMLayer::getBounds() const {
  const int64_t width = int64_t(_size.width), height = int64_t(_size.height);
  // Starts inverted, so a scan that finds no pixel leaves the maximum below the minimum and yields
  // the null rectangle.
  int64_t minX = width, minY = height, maxX = 0, maxY = 0;
  for (uint32_t y = 0; y < uint32_t(_yTiles); y++) {
    for (uint32_t x = 0; x < uint32_t(_xTiles); x++) {
      const auto& tile = slot(x, y);
      if (!tile) continue;
      TilePixels t = pixelsOf(tile->lock());
      for (int64_t ty = 0; t.pixels && ty < _tileSize; ty++) {
        int64_t Y = int64_t(y) * _tileSize + ty;
        if (Y >= height) break;
        const uint32_t* row = t.pixels + size_t(ty) * t.stride;
        for (int64_t tx = 0; tx < _tileSize; tx++) {
          int64_t X = int64_t(x) * _tileSize + tx;
          if (X >= width) break;
          // Tests all four bytes, so a pixel with colour but zero alpha counts here, while
          // getSelectionMask looks at alpha alone.
          if (!row[tx]) continue;
          minX = std::min(minX, X), maxX = std::max(maxX, X);
          minY = std::min(minY, Y), maxY = std::max(maxY, Y);
        }
      }
      if (t.pixels) tile->unlockModified(false);
    }
  }
  if (maxX < minX || maxY < minY) return CGRectNull;
  // Both ends are inclusive, hence the 1: pixels 3 to 7 make a width of 5.
  return CGRectIntersection(CGRectMake(minX, minY, maxX - minX + 1, maxY - minY + 1),
                            CGRectMake(0, 0, _size.width, _size.height));
}

std::vector<uint8_t> IMLayer::getSelectionMask() const {
  const size_t width = size_t(_size.width), height = size_t(_size.height);
  std::vector<uint8_t> mask(width * height, 0);
  CGRect all = CGRectMake(0, 0, CGFloat(_xTiles) * _tileSize, CGFloat(_yTiles) * _tileSize);
  IMTiling::forEachTileInRect(
      all, _tileSize, uint32_t(_xTiles), uint32_t(_yTiles),
      [&](uint32_t x, uint32_t y) {
        const auto& tile = slot(x, y);
        if (!tile) return;
        TilePixels t = pixelsOf(tile->lock());
        if (!t.pixels) return;
        for (size_t ty = 0; ty < _tileSize && size_t(y) * _tileSize + ty < height; ty++) {
          const uint8_t* row = reinterpret_cast<const uint8_t*>(t.pixels + ty * t.stride);
          // Tiles may be handled in parallel without a lock, since each writes only its own
          // columns and rows of the mask.
          uint8_t* out = &mask[(size_t(y) * _tileSize + ty) * width];
          for (size_t tx = 0; tx < _tileSize && size_t(x) * _tileSize + tx < width; tx++) {
            // Byte 3 of a BGRA pixel is its alpha; any value above 0 selects the pixel fully.
            if (row[tx * 4 + 3]) out[size_t(x) * _tileSize + tx] = 255;
          }
        }
        tile->unlockModified(false);
      },
      IMTilingDefaultPriority);
  return mask;
}
