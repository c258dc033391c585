#pragma once
// LZW compression of a GIF image's 8-bit indices, code for code what
// giflib's EGifPutLine writes for an image with a 256-entry colour table,
// with a dictionary small enough to stay in the first-level cache.
#include <cstddef>
#include <cstdint>
#include <vector>

class GifLzw {
 public:
  // Appends the image data that follows the code size byte (8): sub-blocks
  // of at most 255 bytes and the empty block that ends them. The stream
  // opens with a clear code; after code 4094 is made the dictionary starts
  // again behind a clear code; it ends with the end code.
  static void encode(const uint8_t* indices, size_t count, std::vector<uint8_t>& out);
};
