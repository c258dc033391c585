#include "raster/im_tile_file.h"

#include <lz4.h>
#include <snappy-c.h>

#include <climits>
#include <cstring>

namespace {

bool decodeSnappy(const uint8_t* file, size_t length, uint8_t* out, size_t capacity) {
  const char* in = reinterpret_cast<const char*>(file);
  size_t size = 0;
  if (snappy_uncompressed_length(in, length, &size) != SNAPPY_OK || size != capacity) return false;
  size = capacity;
  return snappy_uncompress(in, length, reinterpret_cast<char*>(out), &size) == SNAPPY_OK && size == capacity;
}

bool decodeLz4(const uint8_t* file, size_t length, uint8_t* out, size_t capacity) {
  if (length > size_t(INT_MAX) || capacity > size_t(INT_MAX)) return false;
  const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(file), reinterpret_cast<char*>(out),
                                    int(length), int(capacity));
  return n >= 0 && size_t(n) == capacity;
}

bool decodeRaw(const uint8_t* file, size_t length, uint8_t* out, size_t capacity) {
  if (length != capacity) return false;
  std::memcpy(out, file, capacity);
  return true;
}

}  // namespace

std::vector<uint8_t> im_tile_file_encode(const uint8_t* content, size_t length, uint64_t mode) {
  if (mode == im_tile_file_snappy) {
    std::vector<uint8_t> out(snappy_max_compressed_length(length));
    size_t size = out.size();
    if (snappy_compress(reinterpret_cast<const char*>(content), length, reinterpret_cast<char*>(out.data()),
                        &size) == SNAPPY_OK) {
      out.resize(size);
      return out;
    }
  } else if (mode == im_tile_file_lz4 && length <= size_t(LZ4_MAX_INPUT_SIZE)) {
    std::vector<uint8_t> out(static_cast<size_t>(LZ4_compressBound(int(length))));
    const int n = LZ4_compress_default(reinterpret_cast<const char*>(content), reinterpret_cast<char*>(out.data()),
                                       int(length), int(out.size()));
    if (n > 0) {
      out.resize(size_t(n));
      return out;
    }
  }
  return std::vector<uint8_t>(content, content + length);
}

bool im_tile_file_decode(const uint8_t* file, size_t length, uint64_t mode, uint8_t* out, size_t capacity) {
  bool ok;
  if (mode == im_tile_file_snappy) {
    ok = decodeSnappy(file, length, out, capacity) || decodeRaw(file, length, out, capacity) ||
         decodeLz4(file, length, out, capacity);
  } else if (mode == im_tile_file_lz4) {
    ok = decodeLz4(file, length, out, capacity);
  } else {
    ok = decodeRaw(file, length, out, capacity);
  }
  if (!ok) std::memset(out, 0, capacity);
  return ok;
}
