// Image decoding and encoding round trips, type detection, bad input, and
// the vImage reflections and turns.
#include <gtest/gtest.h>

#include "platform/base/im_log.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_image_codec.h"
#include "platform/cg/cg_image_source.h"
#include "platform/cg/vimage.h"
#include "tests/support/test_support.h"

namespace {

// Feeds generated, damaged and hand-written images to the codecs and checks the decoded pixels,
// detected type, properties and log output. The round trips draw a small bitmap, encode it,
// identify the bytes and decode them again, with exact comparison where the path is lossless and a
// tolerance where it rounds. The image source tests reach the same formats through data or a path.
// The last test checks vImage on numbered pixels, so a misplaced pixel shows up by its value. This
// CRC-32 lets a test edit a PNG header and still give it a valid checksum.
uint32_t crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// A 16×8 premultiplied image: left half opaque red, right half half-transparent green.
CGImageRef sample() {
  // Native pixels read as 0xAARRGGBB: the left half is 0xFFFF0000, and the right about 0x80008000,
  // because green is stored already multiplied by its alpha of one half.
  auto c = CGBitmapContextCreate(nullptr, 16, 8, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                 kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  CGContextSetRGBFillColor(c, 1, 0, 0, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 8, 8));
  CGContextSetRGBFillColor(c, 0, 1, 0, 0.5);
  CGContextFillRect(c, CGRectMake(8, 0, 8, 8));
  return CGBitmapContextCreateImage(c);
}

TEST(CGImageCodec, PngRoundTripKeepsPremultipliedPixels) {
  std::vector<uint8_t> png;
  ASSERT_TRUE(cg_png_encode(sample(), png));
  EXPECT_EQ(cg_image_type_of(png.data(), png.size()), "public.png");
  CGImageRef back = cg_png_decode(png.data(), png.size());
  ASSERT_TRUE(back);
  EXPECT_EQ(CGImageGetWidth(back), 16u);
  auto px = cg_image_native_pixels(back);
  EXPECT_EQ(px[0], 0xFFFF0000u);
  // PNG stores straight alpha, so the pixel is divided by its alpha on encoding and multiplied
  // again on decoding. Half of 255 is 127.5 as well, hence the tolerance of one step.
  EXPECT_NEAR(int(px[15] >> 24), 128, 1);
  EXPECT_NEAR(int((px[15] >> 8) & 255), 128, 1);
}

TEST(CGImageCodec, GrayStaysGrayThroughPngAndJpeg) {
  std::vector<uint8_t> bytes(32 * 16);
  // A horizontal ramp, the same in each row: column x holds x * 8, from 0 to 248. Column 5 is
  // therefore 40, the value checked below in row 3.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i % 32 * 8);
  CGImageRef gray = cg_image_from_gray8(bytes, 32, 16);
  std::vector<uint8_t> png, jpg;
  ASSERT_TRUE(cg_png_encode(gray, png));
  CGImageRef p = cg_png_decode(png.data(), png.size());
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->format().isGray());
  EXPECT_EQ(p->row(3)[5], 40);
  ASSERT_TRUE(cg_jpeg_encode(gray, 0.9, jpg));
  EXPECT_EQ(cg_image_type_of(jpg.data(), jpg.size()), "public.jpeg");
  // Starts at 0, which is no valid orientation, so the 1 expected below shows that the decoder
  // reports upright for a file without a tag.
  int orientation = 0;
  CGImageRef j = cg_jpeg_decode(jpg.data(), jpg.size(), &orientation);
  ASSERT_TRUE(j);
  EXPECT_EQ(orientation, 1);
  EXPECT_TRUE(j->format().isGray());
  // JPEG is lossy, so the ramp comes back near 40, while the PNG above must match exactly.
  EXPECT_NEAR(j->row(3)[5], 40, 6);
}

TEST(CGImageCodec, JpegQualityChangesSize) {
  auto c = CGBitmapContextCreate(nullptr, 64, 64, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                 kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Little);
  // Sixteen overlapping discs in changing colours give the encoder edges and detail to discard; a
  // flat image could come out at nearly the same size for both qualities.
  for (int i = 0; i < 64; i += 4) {
    CGContextSetRGBFillColor(c, i / 64.0, 1 - i / 64.0, 0.5, 1);
    CGContextFillEllipseInRect(c, CGRectMake(i, 64 - i, 20, 20));
  }
  CGImageRef img = CGBitmapContextCreateImage(c);
  std::vector<uint8_t> low, high;
  ASSERT_TRUE(cg_jpeg_encode(img, 0.1, low));
  ASSERT_TRUE(cg_jpeg_encode(img, 1.0, high));
  EXPECT_LT(low.size(), high.size());
}

// The PNG with the checksum of its header chunk flipped.
std::vector<uint8_t> wrongChecksum(std::vector<uint8_t> png) {
  // Offset 29 is the first checksum byte of IHDR: 8 bytes of signature, 4 of length, 4 of type and
  // 13 of data come before it. The vector is taken by value, so the caller's PNG stays intact.
  png[29] ^= 0xFF;
  return png;
}

TEST(CGImageCodec, BadInputGivesNothingAndALogLine) {
  std::vector<uint8_t> png, jpg;
  ASSERT_TRUE(cg_png_encode(sample(), png));
  ASSERT_TRUE(cg_jpeg_encode(sample(), 0.8, jpg));
  // The inputs fail at different depths, from an unknown type to damaged pixel data. Dropping the
  // last 12 bytes of the JPEG removes its 2-byte end marker and the tail of the scan, so the
  // headers still parse and the loss has to be noticed while decoding pixels.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"truncated png", std::vector<uint8_t>(png.begin(), png.begin() + long(png.size() / 2))},
      {"png signature only", std::vector<uint8_t>(png.begin(), png.begin() + 8)},
      {"png with a wrong header checksum", wrongChecksum(png)},
      {"truncated jpeg", std::vector<uint8_t>(jpg.begin(), jpg.begin() + 40)},
      {"jpeg cut in its scan data", std::vector<uint8_t>(jpg.begin(), jpg.end() - 12)},
      {"gif header only", {'G', 'I', 'F', '8', '9', 'a', 10, 0}},
      {"random", {1, 2, 3, 4, 5}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ImLogCapture log;
    auto src = CGImageSourceCreateWithData(NSAny::data(k.bytes));
    // Creating a source succeeds even for undecodable bytes; the failure appears when the image or
    // its properties are requested.
    ASSERT_TRUE(src);
    EXPECT_FALSE(CGImageSourceCreateImageAtIndex(src, 0));
    EXPECT_FALSE(CGImageSourceCopyPropertiesAtIndex(src, 0));
    // Both requests fail, yet together they log one line, so a bad file isn't reported twice. The
    // capture is made inside the loop to keep the count to one case.
    EXPECT_EQ(log.lines().size(), 1u);
  }
  // A header promising far more pixels than the file could hold.
  std::vector<uint8_t> huge = png;
  huge[16] = 0x00, huge[17] = 0x00, huge[18] = 0x40, huge[19] = 0x00;  // width 16384
  huge[20] = 0x00, huge[21] = 0x00, huge[22] = 0x40, huge[23] = 0x00;  // height 16384
  // Without a fresh checksum the decoder could reject the header for that reason, and the size
  // check would go untested. The sum covers 4 type bytes and 13 data bytes from offset 12, leaving
  // out the length.
  uint32_t crc = crc32(&huge[12], 17);                                 // chunk type and data of IHDR
  // PNG integers are big-endian, so the shifts run 24, 16, 8, 0.
  for (int i = 0; i < 4; ++i) huge[29 + i] = uint8_t(crc >> (24 - 8 * i));
  {
    ImLogCapture log;
    EXPECT_FALSE(cg_png_decode(huge.data(), huge.size()));
    EXPECT_TRUE(log.contains("larger than its data")) << (log.lines().empty() ? "" : log.lines()[0]);
  }
  // Missing data, a value that isn't data and an unreadable path give no source at all, unlike the
  // damaged bytes above.
  EXPECT_FALSE(CGImageSourceCreateWithData(NSAny::data()));
  EXPECT_FALSE(CGImageSourceCreateWithData(NSAny("not data")));
  EXPECT_FALSE(CGImageSourceCreateWithURL("/nonexistent/file.png"));
}

TEST(CGImageSource, DecodesByContentAndReportsProperties) {
  std::vector<uint8_t> png;
  ASSERT_TRUE(cg_png_encode(sample(), png));
  auto src = CGImageSourceCreateWithData(NSAny::data(png));
  EXPECT_EQ(CGImageSourceGetType(src), "public.png");
  EXPECT_EQ(CGImageSourceGetCount(src), 1u);
  CGImageRef a = CGImageSourceCreateImageAtIndex(src, 0);
  EXPECT_EQ(a, CGImageSourceCreateImageAtIndex(src, 0));  // decoded once
  // The count is 1, so index 1 is just past the end and gives a null image.
  EXPECT_FALSE(CGImageSourceCreateImageAtIndex(src, 1));
  NSAny props = CGImageSourceCopyPropertiesAtIndex(src, 0);
  EXPECT_EQ(props[kCGImagePropertyPixelWidth].intValue(), 16);
  EXPECT_EQ(props[kCGImagePropertyPixelHeight].intValue(), 8);
  EXPECT_TRUE(props[kCGImagePropertyHasAlpha].boolValue());
  EXPECT_EQ(props[kCGImagePropertyColorModel].string(), "RGB");
}

TEST(CGImageSource, JpegOrientationTag) {
  auto path = inkmoor_test::sourceDir() / "fuzz/corpus/cg_jpeg_decode/oriented.jpg";
  auto src = CGImageSourceCreateWithURL(path.string());
  ASSERT_TRUE(src);
  EXPECT_EQ(CGImageSourceGetType(src), "public.jpeg");
  NSAny props = CGImageSourceCopyPropertiesAtIndex(src, 0);
  // In EXIF, 6 means the stored pixels need a quarter turn clockwise for display.
  EXPECT_EQ(props[kCGImagePropertyOrientation].intValue(), 6);
  EXPECT_EQ(props[kCGImagePropertyPixelWidth].intValue(), 9);
}

TEST(CGImageCodec, GifFirstFrameWithTransparency) {
  // 2×2 GIF89a (written by PIL): colours black and white, transparent
  // index 0, pixels 1 0 / 0 1.
  const uint8_t gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x02, 0x00, 0x02, 0x00, 0x81, 0x00, 0x00, 0x00,
                         0x00, 0x00, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04,
                         0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00,
                         0x00, 0x08, 0x07, 0x00, 0x03, 0x00, 0x00, 0x10, 0x20, 0x20, 0x00, 0x3b};
  CGImageRef img = cg_gif_decode(gif, sizeof gif);
  ASSERT_TRUE(img);
  auto px = cg_image_native_pixels(img);
  ASSERT_EQ(px.size(), 4u);
  EXPECT_EQ(px[0], 0xFFFFFFFFu);
  // Transparent pixels must be zero in colour as well as alpha, as premultiplied storage requires.
  EXPECT_EQ(px[1], 0u);
  EXPECT_EQ(px[2], 0u);
  EXPECT_EQ(px[3], 0xFFFFFFFFu);
}

TEST(VImage, ReflectionsAndQuarterTurns) {
  // 3×2 pixels numbered by position.
  uint32_t src[6] = {1, 2, 3, 4, 5, 6};
  // The fields are data, height, width and row bytes: 2 rows of 3 pixels, at 3 * 4 = 12 bytes a
  // row.
  vImage_Buffer s{src, 2, 3, 12};
  uint32_t v[6];
  vImage_Buffer vb{v, 2, 3, 12};
  ASSERT_EQ(vImageVerticalReflect_ARGB8888(&s, &vb, kvImageNoFlags), kvImageNoError);
  EXPECT_EQ(std::vector<uint32_t>(v, v + 6), (std::vector<uint32_t>{4, 5, 6, 1, 2, 3}));
  uint32_t inplace[6] = {1, 2, 3, 4, 5, 6};
  vImage_Buffer ib{inplace, 2, 3, 12};
  // Source and destination are the same buffer, so the reflection must swap pixels without
  // overwriting one it still has to read.
  ASSERT_EQ(vImageHorizontalReflect_ARGB8888(&ib, &ib, kvImageNoFlags), kvImageNoError);
  EXPECT_EQ(std::vector<uint32_t>(inplace, inplace + 6), (std::vector<uint32_t>{3, 2, 1, 6, 5, 4}));

  uint32_t r[6];
  // A quarter turn swaps the sides, so this buffer has 3 rows of 2 pixels and 8 bytes a row.
  vImage_Buffer rb{r, 3, 2, 8};
  uint8_t back[4] = {};
  // A counter-clockwise quarter turn brings the right column to the top.
  ASSERT_EQ(vImageRotate90_ARGB8888(&s, &rb, kRotate90DegreesCounterClockwise, back, kvImageNoFlags), kvImageNoError);
  EXPECT_EQ(std::vector<uint32_t>(r, r + 6), (std::vector<uint32_t>{3, 6, 2, 5, 1, 4}));
  // Three quarter turns counter-clockwise equal one clockwise: the left column, read from the
  // bottom up, becomes the top row 4 1.
  ASSERT_EQ(vImageRotate90_ARGB8888(&s, &rb, kRotate270DegreesCounterClockwise, back, kvImageNoFlags), kvImageNoError);
  EXPECT_EQ(std::vector<uint32_t>(r, r + 6), (std::vector<uint32_t>{4, 1, 5, 2, 6, 3}));
  // Rotation 1 is a quarter turn, but the destination still has the source's 2 by 3 shape.
  EXPECT_EQ(vImageRotate90_ARGB8888(&s, &vb, 1, back, kvImageNoFlags), kvImageBufferSizeMismatch);
  // Rotation 2 is a half turn, for which the sizes do fit; what is refused here is rotating a
  // buffer onto itself, which the horizontal reflection allows.
  EXPECT_EQ(vImageRotate90_ARGB8888(&s, &s, 2, back, kvImageNoFlags), kvImageInvalidParameter);
}

}  // namespace
