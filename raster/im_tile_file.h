#pragma once
// The content of one tiled-autosave tile file: tileSize² pixels of 8-bit
// premultiplied RGBA, rows top-down, stored raw (mode 0 and any unknown
// mode), as raw snappy (mode 1) or as one LZ4 block without header (mode 2).
#include <cstddef>
#include <cstdint>
#include <vector>

enum : uint64_t { im_tile_file_raw = 0, im_tile_file_snappy = 1, im_tile_file_lz4 = 2 };

// The file bytes of `length` content bytes in the given mode (snappy falls
// back to the raw bytes when it cannot compress).
std::vector<uint8_t> im_tile_file_encode(const uint8_t* content, size_t length, uint64_t mode);

// Decodes a file into exactly `capacity` content bytes. Snappy files that do
// not decode are tried as raw bytes and as an LZ4 block. Anything that does
// not give exactly `capacity` bytes zeroes `out` and returns false.
bool im_tile_file_decode(const uint8_t* file, size_t length, uint64_t mode, uint8_t* out, size_t capacity);
