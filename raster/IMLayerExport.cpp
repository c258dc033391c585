// Row export: the layer one row at a time, converted on the GPU to
// straight alpha (and RGBA order when asked), a tile row per compute pass.
#include <cstdlib>
#include <cstring>

#include "gpu/im.h"
#include "platform/base/im_assert.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/dispatch.h"
#include "raster/IMLayer.h"

namespace {

// GPU objects are made and destroyed on the main thread only.
void onMainThread(const std::function<void()>& work) {
  if (im_is_main_thread()) {
    work();
  } else {
    dispatch_sync(dispatch_get_main_queue(), work);
  }
}

}  // namespace

// Converts every existing tile of tile row `row` into its column's staging
// buffer (made and mapped on first need).
void IMLayer::exportTileRow(uint32_t row, std::vector<gpu_buffer>& bufs, std::vector<uint8_t*>& tileData, bool rgba) {
  uint32_t options = (rgba ? uint32_t(im_convert_rb_swizzle) : 0u) |
                     uint32_t(im_color_space_is_srgb() ? im_convert_unpremult_linear : im_convert_unpremult_gamma);
  onMainThread([&] {
    gpu_cmdbuf cmds = gpu_cmdbuf_begin("tile convert");
    gpu_encoder enc = gpu_compute_begin(cmds);
    for (uint32_t x = 0; x < uint32_t(_xTiles); x++) {
      auto tile = slot(x, row);
      if (!tile) continue;
      gpu_buffer source = tile->gpuBuffer();
      if (!bufs[x].id) {
        gpu_buffer_desc desc;
        desc.bytes = gpu_buffer_get_capacity(source);
        desc.usage = gpu_usage_dynamic;
        desc.label = "tile export";
        bufs[x] = gpu_create_buffer(&desc);
        tileData[x] = static_cast<uint8_t*>(gpu_buffer_map(bufs[x], gpu_map_read));
      }
      im_compute_convert(enc, source, bufs[x], options);
      tile->gpuAccessedWith(cmds);
    }
    gpu_compute_end(enc);
    gpu_destroy_encoder(enc);
    gpu_cmdbuf_commit(cmds);
    gpu_cmdbuf_wait(cmds);
    gpu_destroy_cmdbuf(cmds);
  });
}

void IMLayer::exportRowsWithBlock(const std::function<void(uint32_t row, const uint8_t* pixels)>& block, bool reverse,
                                  bool rgba) {
  const uint32_t width = uint32_t(_size.width), height = uint32_t(_size.height), columns = uint32_t(_xTiles);
  std::vector<gpu_buffer> bufs(columns, gpu_buffer{0});
  std::vector<uint8_t*> tileData(columns, nullptr);
  uint8_t* row = static_cast<uint8_t*>(std::calloc(size_t(width) * 4 + 4, 1));
  IM_ASSERT(row);
  uint32_t rowNumber = 0;
  for (uint32_t i = 0; i < uint32_t(_yTiles); i++) {
    const uint32_t ty = reverse ? uint32_t(_yTiles) - 1 - i : i;
    bool any = false;
    for (uint32_t x = 0; x < columns; x++) any |= slot(x, ty) != nullptr;
    if (any) exportTileRow(ty, bufs, tileData, rgba);
    const uint32_t n = std::min(_tileSize, height - ty * _tileSize);
    for (uint32_t j = 0; j < n; j++) {
      const uint32_t k = reverse ? n - 1 - j : j;
      for (uint32_t x = 0; x < columns; x++) {
        const uint32_t x0 = x * _tileSize, w = std::min(_tileSize, width - x0);
        uint8_t* out = row + size_t(x0) * 4;
        if (!slot(x, ty) || !tileData[x]) {
          std::memset(out, 0, size_t(w) * 4);
        } else {
          size_t stride = gpu_buffer_get_capacity(bufs[x]) / _tileSize;
          std::memcpy(out, tileData[x] + size_t(k) * stride, size_t(w) * 4);
        }
      }
      block(rowNumber++, row);
    }
  }
  std::free(row);
  onMainThread([&] {
    for (gpu_buffer buf : bufs) {
      if (!buf.id) continue;
      gpu_buffer_unmap(buf);
      gpu_destroy_buffer(buf);
    }
  });
}
