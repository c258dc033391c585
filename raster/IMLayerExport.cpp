// Row export: the layer one row at a time as straight alpha (and RGBA order
// when asked). A tile row's tiles are copied on the main thread, where the
// layer changes, into memory of the exporter's own; the conversion runs on
// the calling thread, byte for byte that of the GPU's convert kernel.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "gpu/im.h"
#include "platform/base/im_assert.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/dispatch.h"
#include "raster/IMLayer.h"

namespace {

// The layer's tiles are only read while its grid cannot change.
void onMainThread(const std::function<void()>& work) {
  if (im_is_main_thread()) {
    work();
  } else {
    dispatch_sync(dispatch_get_main_queue(), work);
  }
}

}  // namespace

// Copies every tile of tile row `row` (rows of width tile-size pixels,
// columns side by side) into `copy`; `present[x]` says whether column x had
// a tile. GPU work on a tile ends before its bytes are read.
void IMLayer::exportTileRow(uint32_t row, uint8_t* copy, std::vector<uint8_t>& present) {
  const size_t tileRowBytes = size_t(_tileSize) * 4, tileBytes = tileRowBytes * _tileSize;
  onMainThread([&] {
    for (uint32_t x = 0; x < uint32_t(_xTiles); x++) {
      auto tile = slot(x, row);
      present[x] = 0;
      if (!tile) continue;
      uint32_t stride = 0;
      const auto* bits = static_cast<const uint8_t*>(tile->lockBitsWithStride(&stride));
      if (bits) {
        uint8_t* out = copy + x * tileBytes;
        if (stride == tileRowBytes) {
          std::memcpy(out, bits, tileBytes);
        } else {
          for (uint32_t k = 0; k < _tileSize; k++) std::memcpy(out + k * tileRowBytes, bits + size_t(k) * stride, tileRowBytes);
        }
        present[x] = 1;
      }
      tile->unlockBits();
    }
  });
}

void IMLayer::exportRowsWithBlock(const std::function<void(uint32_t row, const uint8_t* pixels)>& block, bool reverse,
                                  bool rgba) {
  const uint32_t width = uint32_t(_size.width), height = uint32_t(_size.height), columns = uint32_t(_xTiles);
  const uint32_t options = (rgba ? uint32_t(im_convert_rb_swizzle) : 0u) |
                           uint32_t(im_color_space_is_srgb() ? im_convert_unpremult_linear : im_convert_unpremult_gamma);
  const size_t tileRowBytes = size_t(_tileSize) * 4, tileBytes = tileRowBytes * _tileSize;
  // Not cleared: only the tiles that were copied are read.
  const std::unique_ptr<uint8_t[]> copy(new uint8_t[tileBytes * columns]);
  std::vector<uint8_t> present(columns, 0);
  uint8_t* row = static_cast<uint8_t*>(std::calloc(size_t(width) * 4 + 4, 1));
  IM_ASSERT(row);
  uint32_t rowNumber = 0;
  for (uint32_t i = 0; i < uint32_t(_yTiles); i++) {
    const uint32_t ty = reverse ? uint32_t(_yTiles) - 1 - i : i;
    exportTileRow(ty, copy.get(), present);
    const uint32_t n = std::min(_tileSize, height - ty * _tileSize);
    for (uint32_t j = 0; j < n; j++) {
      const uint32_t k = reverse ? n - 1 - j : j;
      for (uint32_t x = 0; x < columns; x++) {
        const uint32_t x0 = x * _tileSize, w = std::min(_tileSize, width - x0);
        uint8_t* out = row + size_t(x0) * 4;
        if (present[x]) {
          im_convert_pixels(copy.get() + x * tileBytes + k * tileRowBytes, out, w, options);
        } else {
          std::memset(out, 0, size_t(w) * 4);
        }
      }
      block(rowNumber++, row);
    }
  }
  std::free(row);
}
