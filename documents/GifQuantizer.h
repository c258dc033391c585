#pragma once
// Median-cut reduction of a frame to at most 256 colours, giving entry for
// entry and index for index what giflib's GifQuantizeBuffer gives for a
// 256-entry map (the files written before this quantiser existed stay the
// files written now), with no state shared between calls, so frames can be
// reduced on several threads at once.
//
// Colours are kept at 5 bits a channel: a pixel's key is its red, green and
// blue cut to 5 bits each, red highest (0 … 32,767). The frame is read as
// keys, made once from the drawing surface, so no red, green and blue
// planes are ever written.
#include <gif_lib.h>

#include <array>
#include <cstddef>
#include <cstdint>

class GifQuantizer {
 public:
  static constexpr int kColors = 256;
  using ColorTable = std::array<GifColorType, kColors>;

  // The keys of `count` native pixels (0xAARRGGBB words; alpha is ignored).
  static void keys(const uint32_t* pixels, size_t count, uint16_t* out);

  // Reduces the frame's keys: `indices` gets each pixel's table entry (it
  // may be the keys' own memory: entry i is written once key i is read) and
  // `table` the colours, entries past the ones used set to black. Returns
  // the number of entries used (1 … 256), or 0 when `count` is 0.
  static int quantize(const uint16_t* keys, size_t count, uint8_t* indices, ColorTable& table);
};
