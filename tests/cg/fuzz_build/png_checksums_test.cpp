// In the fuzz build the PNG decoder ignores chunk checksums, so fuzzed
// inputs reach the image decoder instead of stopping at the first CRC.
#include <gtest/gtest.h>

#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_image_codec.h"

namespace {

TEST(CGPngFuzzBuild, WrongChunkChecksumsAreIgnored) {
  auto c = CGBitmapContextCreate(nullptr, 8, 4, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                 kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst);
  CGContextSetRGBFillColor(c, 0.2, 0.6, 1, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 8, 4));
  CGImageRef image = CGBitmapContextCreateImage(c);
  std::vector<uint8_t> png;
  ASSERT_TRUE(cg_png_encode(image, png));
  // Every chunk's CRC flipped: length(4) type(4) data(length) crc(4).
  for (size_t at = 8; at + 12 <= png.size();) {
    size_t length = size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 | size_t(png[at + 2]) << 8 | png[at + 3];
    png[at + 8 + length] ^= 0xFF;
    at += 12 + length;
  }
  CGImageRef back = cg_png_decode(png.data(), png.size());
  ASSERT_TRUE(back);
  EXPECT_EQ(cg_image_native_pixels(back), cg_image_native_pixels(image));
}

}  // namespace
