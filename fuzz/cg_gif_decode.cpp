// Fuzz target: the GIF decoder on arbitrary bytes; every pixel of a
// decoded image is read back.
#include <cstddef>
#include <cstdint>

#include "platform/cg/cg_image_codec.h"

uint32_t cg_fuzz_sink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CGImageRef image = cg_gif_decode(data, size);
  if (image) {
    uint32_t sum = 0;
    for (uint32_t p : cg_image_native_pixels(image)) sum += p;
    cg_fuzz_sink = sum;  // keeps the reads from being optimised away
  }
  return 0;
}
