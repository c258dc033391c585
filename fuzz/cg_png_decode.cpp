// Fuzz target: the PNG decoder on arbitrary bytes; a decoded image is
// also drawn, so its pixels are read in full.
#include <cstddef>
#include <cstdint>

#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  [[maybe_unused]] int orientation = 0;
  CGImageRef image = cg_png_decode(data, size);
  if (image && image->width() * image->height() <= 4096 * 4096) {
    auto c = CGBitmapContextCreate(nullptr, 8, 8, 8, 0, CGColorSpaceCreateDeviceGray(), kCGImageAlphaNone);
    CGContextDrawImage(c, CGRectMake(0, 0, 8, 8), image);
  }
  return 0;
}
