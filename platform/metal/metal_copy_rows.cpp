#include "platform/metal/metal_copy_rows.h"

#include <algorithm>
#include <cstring>

namespace {

// Asks for the cache lines of [p, p + bytes) ahead of their stores.
void prefetchLines(const uint8_t* p, size_t bytes) {
  constexpr uintptr_t kLine = 64;
  const uintptr_t end = reinterpret_cast<uintptr_t>(p) + bytes;
  for (uintptr_t a = reinterpret_cast<uintptr_t>(p) & ~(kLine - 1); a < end; a += kLine)
    __builtin_prefetch(reinterpret_cast<const void*>(a), 1, 3);
}

}  // namespace

// A target row a stride on is on a page of its own, where the hardware's
// prefetchers do not follow, and the part of a drawable a frame copies was
// last written frames before: its lines are rarely in the nearest cache.
// Stored row by row, each line is fetched only when its stores reach it,
// one after another. Asking for a row's lines two rows before its stores
// has them in flight together, while the rows before are copied. Of a
// long row only its first kilobyte is asked for: all of a wide row would
// be more requests than can be in flight at once.
void MTLCopyRows(uint8_t* dst, size_t dstStride, const uint8_t* src, size_t srcStride, size_t bytes,
                 size_t rows) {
  constexpr size_t kAhead = 2;
  const size_t asked = std::min<size_t>(bytes, 1024);
  for (size_t y = 0; y < std::min(kAhead, rows); ++y) prefetchLines(dst + y * dstStride, asked);
  for (size_t y = 0; y < rows; ++y, dst += dstStride, src += srcStride) {
    if (y + kAhead < rows) prefetchLines(dst + kAhead * dstStride, asked);
    std::memcpy(dst, src, bytes);
  }
}
