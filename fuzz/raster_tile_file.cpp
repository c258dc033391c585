// Tiled-autosave tile files: any bytes (the first selects the mode) decode
// to exactly one tile of content or to a zeroed tile, never past it; what
// decodes encodes and decodes again to the same content.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/base/im_assert.h"
#include "raster/im_tile_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint64_t mode = data[0] % 3;
  constexpr size_t kTile = 256 * 256 * 4;
  static std::vector<uint8_t> out(kTile), again(kTile);
  if (!im_tile_file_decode(data + 1, size - 1, mode, out.data(), kTile)) {
    for (uint8_t b : out) IM_ASSERT(b == 0);
    return 0;
  }
  const std::vector<uint8_t> file = im_tile_file_encode(out.data(), kTile, mode);
  IM_ASSERT(im_tile_file_decode(file.data(), file.size(), mode, again.data(), kTile));
  IM_ASSERT(std::memcmp(out.data(), again.data(), kTile) == 0);
  return 0;
}
