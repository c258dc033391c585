// Changed-rectangle search, rectangle cut and JPEG tile. The search reads an
// unchanged frame once (rows top-down); with a change it stops at the first
// difference from each side, so most of the picture is not read again.
#include "live/LiveStreamFrames.h"

#include <turbojpeg.h>

#include <cstdlib>
#include <cstring>

#include "platform/base/im_assert.h"

namespace {
// The first differing column of row y in [from, to), or -1.
int firstDiffInRow(const uint32_t* a, const uint32_t* b, int width, int y, int from, int to) {
  // The index is widened to size_t before the multiplication, so the row offset of a large frame
  // is not computed in int.
  const uint32_t* pa = a + static_cast<size_t>(y) * width;
  const uint32_t* pb = b + static_cast<size_t>(y) * width;
  // One memcmp settles an equal row; only a row known to differ is walked pixel by pixel. An empty
  // range counts as equal.
  if (std::memcmp(pa + from, pb + from, static_cast<size_t>(to - from) * 4) == 0) return -1;
  for (int x = from; x < to; ++x)
    if (pa[x] != pb[x]) return x;
  return -1;
}
// Has no quick test for equality, because stream_changed_rect asks only about rows in which
// firstDiffInRow has already found a difference.
int lastDiffInRow(const uint32_t* a, const uint32_t* b, int width, int y) {
  const uint32_t* pa = a + static_cast<size_t>(y) * width;
  const uint32_t* pb = b + static_cast<size_t>(y) * width;
  for (int x = width - 1; x >= 0; --x)
    if (pa[x] != pb[x]) return x;
  return -1;
}
// Both top and bottom are included. Rows outside them are already known to be equal and are not
// read.
bool columnDiffers(const uint32_t* a, const uint32_t* b, int width, int x, int top, int bottom) {
  for (int y = top; y <= bottom; ++y)
    if (a[static_cast<size_t>(y) * width + x] != b[static_cast<size_t>(y) * width + x]) return true;
  return false;
}
int roundUp8(int v) { return (v + 7) & ~7; }
}  // namespace

std::optional<StreamTileRect> stream_changed_rect(const uint32_t* previous, const uint32_t* current, int width,
                                                  int height) {
  int top = 0, left = -1;
  // The condition also sets left, so the loop ends on the first differing row with left at that
  // row's first difference.
  for (; top < height && (left = firstDiffInRow(previous, current, width, top, 0, width)) < 0; ++top) {
  }
  if (top == height) return std::nullopt;
  int right = lastDiffInRow(previous, current, width, top), bottom = top;
  // The first differing row from below is the bottom edge. If none lies under top, bottom stays
  // equal to top.
  for (int y = height - 1; y > top; --y) {
    const int first = firstDiffInRow(previous, current, width, y, 0, width);
    if (first < 0) continue;
    bottom = y;
    left = std::min(left, first);
    right = std::max(right, lastDiffInRow(previous, current, width, y));
    break;
  }
  // Rows between top and bottom may differ further out than the two edge rows, so the columns
  // still outside are tested from the frame's edge inwards.
  for (int x = 0; x < left; ++x)
    if (columnDiffers(previous, current, width, x, top, bottom)) {
      left = x;
      break;
    }
  for (int x = width - 1; x > right; --x)
    if (columnDiffers(previous, current, width, x, top, bottom)) {
      right = x;
      break;
    }
  // With width 100, differences in columns 13 to 98 give x0 = 8 and x1 = min(104, 100) = 100, so w
  // is 92.
  const int x0 = left & ~7, y0 = top & ~7;
  const int x1 = std::min(roundUp8(right + 1), width), y1 = std::min(roundUp8(bottom + 1), height);
  return StreamTileRect{x0, y0, x1 - x0, y1 - y0};
}

uint32_t* ContextGetScaledRect(const CGContextRef& context, int x, int y, int w, int h, int dstWidth, int dstHeight) {
  const int cw = static_cast<int>(CGBitmapContextGetWidth(context));
  const int ch = static_cast<int>(CGBitmapContextGetHeight(context));
  IM_ASSERT(x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= cw && y + h <= ch && dstWidth > 0 && dstHeight > 0);
  const auto* src = static_cast<const uint32_t*>(CGBitmapContextGetData(context));
  auto* out = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(dstWidth) * dstHeight * 4));
  for (int dy = 0; dy < dstHeight; ++dy) {
    // Nearest-row sampling, rounded down: for h = 100 and dstHeight = 50, dy = 49 reads row y +
    // 98, so sy stays below y + h.
    const int sy = y + static_cast<int>(static_cast<int64_t>(dy) * h / dstHeight);
    const uint32_t* row = src + static_cast<size_t>(sy) * cw + x;
    uint32_t* dst = out + static_cast<size_t>(dy) * dstWidth;
    if (dstWidth == w) {
      std::memcpy(dst, row, static_cast<size_t>(w) * 4);
      continue;
    }
    for (int dx = 0; dx < dstWidth; ++dx) dst[dx] = row[static_cast<int64_t>(dx) * w / dstWidth];
  }
  return out;
}

NSBytes JpegDataFromPixels(const uint32_t* pixels, int width, int height) {
  tjhandle handle = tjInitCompress();
  if (!handle) return {};
  // A null pointer lets TurboJPEG allocate the output itself, which is why it is copied and then
  // released with tjFree.
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  NSBytes out;
  if (tjCompress2(handle, reinterpret_cast<const unsigned char*>(pixels), width, width * 4, height, TJPF_BGRX, &jpeg,
                  &size, TJSAMP_420, 85, TJFLAG_ACCURATEDCT) == 0)
    out.assign(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(handle);
  return out;
}
