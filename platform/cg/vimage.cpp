#include "platform/cg/vimage.h"

#include <cstring>
#include <vector>

namespace {
uint32_t* px(const vImage_Buffer* b, size_t x, size_t y) {
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(b->data) + y * b->rowBytes) + x;
}
bool valid(const vImage_Buffer* b) { return b && b->data && b->rowBytes >= b->width * 4; }
}  // namespace

vImage_Error vImageVerticalReflect_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest, vImage_Flags) {
  if (!valid(src) || !valid(dest)) return kvImageInvalidParameter;
  if (src->width != dest->width || src->height != dest->height) return kvImageBufferSizeMismatch;
  std::vector<uint32_t> tmp(src->width);
  size_t bytes = src->width * 4;
  for (size_t y = 0; y < (src->height + 1) / 2; ++y) {
    size_t z = src->height - 1 - y;
    std::memcpy(tmp.data(), px(src, 0, y), bytes);
    std::memmove(px(dest, 0, y), px(src, 0, z), bytes);
    std::memcpy(px(dest, 0, z), tmp.data(), bytes);
  }
  return kvImageNoError;
}

vImage_Error vImageHorizontalReflect_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest, vImage_Flags) {
  if (!valid(src) || !valid(dest)) return kvImageInvalidParameter;
  if (src->width != dest->width || src->height != dest->height) return kvImageBufferSizeMismatch;
  std::vector<uint32_t> row(src->width);
  for (size_t y = 0; y < src->height; ++y) {
    std::memcpy(row.data(), px(src, 0, y), src->width * 4);
    uint32_t* d = px(dest, 0, y);
    for (size_t x = 0; x < src->width; ++x) d[x] = row[src->width - 1 - x];
  }
  return kvImageNoError;
}

vImage_Error vImageRotate90_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest, uint8_t turns, const uint8_t*,
                                     vImage_Flags) {
  if (!valid(src) || !valid(dest) || turns > 3 || src->data == dest->data) return kvImageInvalidParameter;
  bool swap = turns % 2 == 1;
  size_t w = src->width, h = src->height;
  if ((swap ? dest->width != h || dest->height != w : dest->width != w || dest->height != h))
    return kvImageBufferSizeMismatch;
  for (size_t y = 0; y < h; ++y) {
    for (size_t x = 0; x < w; ++x) {
      size_t dx, dy;
      switch (turns) {
        case 1:
          dx = y, dy = w - 1 - x;
          break;  // counter-clockwise quarter
        case 2:
          dx = w - 1 - x, dy = h - 1 - y;
          break;
        case 3:
          dx = h - 1 - y, dy = x;
          break;  // clockwise quarter
        default:
          dx = x, dy = y;
          break;
      }
      *px(dest, dx, dy) = *px(src, x, y);
    }
  }
  return kvImageNoError;
}
