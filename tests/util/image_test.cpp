// Image and bitmap helpers: pixels read back from the images they make.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/cg/cg_bitmap_context.h"
#include "tests/support/test_support.h"
#include "util/UIColorAdditions.h"
#include "util/image.h"

namespace {

using inkmoor_test::TempDir;

// An image of native premultiplied ARGB pixels (0xAARRGGBB), rows top first.
UIImageRef image_of(std::vector<uint32_t> pixels, size_t w, size_t h, CGFloat scale = 1) {
  return UIImage::imageWithCGImage(cg_image_from_native(std::move(pixels), w, h, false), scale);
}

UIImageRef solid(uint32_t argb, size_t w, size_t h) { return image_of(std::vector<uint32_t>(w * h, argb), w, h); }

std::vector<uint32_t> pixels(const UIImageRef& image) { return cg_image_native_pixels(image->CGImage()); }

uint32_t pixel(const UIImageRef& image, size_t x, size_t y) {
  return pixels(image)[y * CGImageGetWidth(image->CGImage()) + x];
}

TEST(ImageHelpers, StandardContextIsZeroedBgra) {
  CGContextRef c = bitmap_context_create(3, 2);
  ASSERT_TRUE(c);
  EXPECT_EQ(CGBitmapContextGetBytesPerRow(c), 12u);
  const auto* p = static_cast<const uint8_t*>(CGBitmapContextGetData(c));
  for (int i = 0; i < 24; ++i) EXPECT_EQ(p[i], 0);
  CGContextSetRGBFillColor(c, 1, 0, 0, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 3, 2));
  EXPECT_EQ(p[0], 0);    // blue
  EXPECT_EQ(p[2], 255);  // red
  EXPECT_EQ(p[3], 255);  // alpha
  EXPECT_FALSE(bitmap_context_create(0, 5));
}

TEST(ImageHelpers, CheckerboardSquaresAreEightPixels) {
  CGImageRef board = checkerboard_image_create(16, 16);
  ASSERT_TRUE(board);
  struct Case {
    size_t x, y;
    uint8_t value;
  } cases[] = {{0, 0, 240}, {8, 8, 240}, {7, 7, 240}, {8, 0, 255}, {0, 8, 255}, {15, 0, 255}};
  for (const Case& c : cases) {
    const uint8_t* p = board->row(c.y) + c.x * 4;
    EXPECT_EQ(p[0], c.value) << c.x << "," << c.y;
    EXPECT_EQ(p[1], c.value);
    EXPECT_EQ(p[2], c.value);
    EXPECT_EQ(p[3], 255);
  }
}

TEST(ImageHelpers, SquarePaddingCentresTheImage) {
  UIImageRef wide = solid(0xFFFF0000, 100, 50);
  UIImageRef square = image_square_padded(wide);
  ASSERT_EQ(CGImageGetWidth(square->CGImage()), 100u);
  ASSERT_EQ(CGImageGetHeight(square->CGImage()), 100u);
  std::vector<uint32_t> p = pixels(square);
  for (size_t y = 0; y < 100; ++y) {
    uint32_t expected = (y >= 25 && y <= 74) ? 0xFFFF0000 : 0;
    EXPECT_EQ(p[y * 100 + 50], expected) << "row " << y;
  }
  UIImageRef already = solid(0xFF00FF00, 8, 8);
  EXPECT_EQ(image_square_padded(already), already);
}

TEST(ImageHelpers, TintingFollowsThePixelRules) {
  // A clear pixel, a half-transparent red one and an opaque blue one.
  UIImageRef icon = image_of({0, 0x80800000, 0xFF0000FF}, 3, 1);
  struct Case {
    uint32_t tint;
    uint32_t half, opaque;
  } cases[] = {
      {0xFFFFFF, 0x80808080, 0xFFFFFFFF},  // white: premultiplied white
      {0x000000, 0x80000000, 0xFF000000},  // black: only alpha kept
      {0x00FF00, 0x80008000, 0xFF00FF00},  // green: colour scaled by alpha
      {0xFF8000, 0x80804000, 0xFFFF8000},
  };
  for (const Case& c : cases) {
    UIImageRef tinted = image_tinted_with_color(icon, color_from_rgb_hex(c.tint));
    ASSERT_NE(tinted, icon);
    std::vector<uint32_t> p = pixels(tinted);
    EXPECT_EQ(p[0], 0u);
    EXPECT_EQ(p[1], c.half) << std::hex << c.tint;
    EXPECT_EQ(p[2], c.opaque) << std::hex << c.tint;
  }
  UIImageRef photo = image_of({0xFF102030, 0x01010101}, 2, 1);
  EXPECT_EQ(image_tinted_with_color(photo, UIColor::whiteColor()), photo);
}

TEST(ImageHelpers, ColorizedGrayMapsBlackToColourAndWhiteToClear) {
  UIImageRef art = image_of({0xFF000000, 0xFFFFFFFF, 0xFF808080, 0x00000000}, 4, 1);
  UIImageRef out = image_colorized_from_gray(art, UIColor::colorWithRed(1, 0, 0, 1));
  std::vector<uint32_t> p = pixels(out);
  EXPECT_EQ(p[0], 0xFFFF0000u);
  EXPECT_EQ(p[1], 0u);
  EXPECT_EQ(p[2], 0x7F7F0000u);  // alpha 255 − 128, red 255 · 127 / 255
  EXPECT_EQ(p[3], 0u);           // clear over white is white
}

TEST(ImageHelpers, OrientationCodeTables) {
  const int degrees[] = {0, 180, -90, 90, 0, 180, -90, 90, 0};
  const bool swaps[] = {false, false, true, true, false, false, true, true};
  for (int code = 0; code <= 8; ++code) EXPECT_EQ(orientation_code_value(code), degrees[code]) << code;
  for (int code = 0; code < 8; ++code) EXPECT_EQ(orientation_swaps_axes(code), swaps[code]) << code;
  EXPECT_EQ(orientation_code_value(-1), 0);
}

TEST(ImageHelpers, TransformOrientationCodeRoundsToQuarterTurns) {
  const double rad = M_PI / 180;
  struct Case {
    CGAffineTransform t;
    int code;
  } cases[] = {
      {CGAffineTransformMakeRotation(44 * rad), 0},
      {CGAffineTransformMakeRotation(46 * rad), 3},
      {CGAffineTransformMakeRotation(-135 * rad), 1},
      {CGAffineTransformMakeRotation(-90 * rad), 2},
      {CGAffineTransformMakeScale(-1, 1), 4},
      {CGAffineTransformIdentity, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(transform_orientation_code(c.t), c.code) << c.t.a << " " << c.t.b;
}

TEST(ImageHelpers, OrientationTransformsMapTheCorners) {
  struct Case {
    int code;
    CGPoint origin_to;
  } cases[] = {{0, {0, 0}}, {1, {30, 20}}, {2, {30, 0}}, {3, {0, 20}}, {4, {30, 0}}, {5, {0, 20}}, {9, {0, 0}}};
  for (const Case& c : cases) {
    CGPoint p = CGPointApplyAffineTransform(CGPointMake(0, 0), orientation_transform(c.code, 30, 20));
    EXPECT_NEAR(p.x, c.origin_to.x, 1e-9) << c.code;
    EXPECT_NEAR(p.y, c.origin_to.y, 1e-9) << c.code;
  }
}

// A 3 × 2 context whose pixel (x, y) holds 0xFF000000 | (10 · y + x).
CGContextRef numbered_context() {
  CGContextRef c = bitmap_context_create(3, 2);
  auto* p = static_cast<uint32_t*>(CGBitmapContextGetData(c));
  for (uint32_t y = 0; y < 2; ++y) {
    for (uint32_t x = 0; x < 3; ++x) p[y * 3 + x] = 0xFF000000u | (10 * y + x);
  }
  return c;
}

TEST(ImageHelpers, BitmapOrientationTurnsAndReflects) {
  struct Case {
    int code;
    size_t w, h;
    std::vector<uint32_t> values;  // low bytes, rows top first
  } cases[] = {
      {0, 3, 2, {0, 1, 2, 10, 11, 12}},
      {1, 3, 2, {12, 11, 10, 2, 1, 0}},
      {4, 3, 2, {2, 1, 0, 12, 11, 10}},
      {5, 3, 2, {10, 11, 12, 0, 1, 2}},
      {2, 2, 3, {2, 12, 1, 11, 0, 10}},  // a quarter turn counter-clockwise
      {3, 2, 3, {10, 0, 11, 1, 12, 2}},  // three quarter turns counter-clockwise
      {6, 2, 3, {0, 10, 1, 11, 2, 12}},
      {7, 2, 3, {12, 2, 11, 1, 10, 0}},
  };
  for (const Case& c : cases) {
    UIImageRef out = bitmap_context_oriented(numbered_context(), c.code);
    ASSERT_TRUE(out) << c.code;
    ASSERT_EQ(CGImageGetWidth(out->CGImage()), c.w) << c.code;
    ASSERT_EQ(CGImageGetHeight(out->CGImage()), c.h) << c.code;
    std::vector<uint32_t> p = pixels(out);
    for (size_t i = 0; i < p.size(); ++i) EXPECT_EQ(p[i] & 0xFF, c.values[i]) << "code " << c.code << " at " << i;
  }
  EXPECT_FALSE(bitmap_context_oriented(numbered_context(), 8));
}

TEST(ImageHelpers, FlipCropScaleRotate) {
  UIImageRef two_rows = image_of({0xFFFF0000, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF}, 2, 2);
  EXPECT_EQ(pixel(image_flipped_vertically(two_rows), 0, 0), 0xFF0000FFu);
  EXPECT_EQ(pixel(image_flipped_vertically(two_rows), 0, 1), 0xFFFF0000u);

  UIImageRef cropped = image_cropped_to_rect(two_rows, CGRectMake(0, 1, 2, 1));
  ASSERT_EQ(CGImageGetHeight(cropped->CGImage()), 1u);
  EXPECT_EQ(pixel(cropped, 1, 0), 0xFF0000FFu);
  EXPECT_EQ(image_cropped_to_rect(two_rows, CGRectNull), two_rows);
  EXPECT_EQ(image_cropped_to_rect(nullptr, CGRectMake(0, 0, 1, 1)), nullptr);

  UIImageRef scaled = image_scaled_to_size(solid(0xFF00FF00, 10, 10), 7, 3);
  EXPECT_EQ(CGImageGetWidth(scaled->CGImage()), 7u);
  EXPECT_EQ(CGImageGetHeight(scaled->CGImage()), 3u);
  EXPECT_EQ(pixel(scaled, 3, 1), 0xFF00FF00u);

  UIImageRef tall = image_of({0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}, 4, 1);
  EXPECT_EQ(image_rotated_by_degrees(tall, 0), tall);
  UIImageRef turned = image_rotated_by_degrees(tall, 90);
  ASSERT_EQ(CGImageGetWidth(turned->CGImage()), 1u);
  ASSERT_EQ(CGImageGetHeight(turned->CGImage()), 4u);
  UIImageRef half = image_rotated_by_degrees(solid(0xFFFFFFFF, 10, 10), 45);
  EXPECT_NEAR(double(CGImageGetWidth(half->CGImage())), 10 * std::sqrt(2.0), 1.0);
  UIImageRef upside = image_rotated_by_degrees(tall, 180);
  EXPECT_EQ(pixel(upside, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(pixel(upside, 3, 0), 0xFFFF0000u);
}

TEST(ImageHelpers, GrayBytesBecomeAGrayImage) {
  const uint8_t bytes[6] = {0, 50, 100, 150, 200, 250};
  UIImageRef img = image_from_gray_bytes(bytes, 3, 2);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->scale(), 1);
  EXPECT_EQ(CGImageGetBitsPerPixel(img->CGImage()), 8u);
  EXPECT_EQ(img->CGImage()->row(1)[2], 250);
}

TEST(ImageHelpers, GrayWritersReportFailedWrites) {
  TempDir dir;
  UIImageRef img = solid(0x80800000, 6, 4);
  std::string missing = (dir / "no-such-folder" / "x.jpg").string();
  EXPECT_EQ(image_save_gray_jpeg(img, missing, 0.8f), nullptr);
  EXPECT_EQ(image_write_png(img, (dir / "no-such-folder" / "x.png").string()), nullptr);

  std::string jpg = (dir / "gray.jpg").string();
  UIImageRef gray = image_save_gray_jpeg(img, jpg, 0.8f);
  ASSERT_TRUE(gray);
  EXPECT_EQ(CGImageGetBitsPerPixel(gray->CGImage()), 8u);
  EXPECT_TRUE(image_file_is_jpeg(jpg));
  std::string png = (dir / "gray.png").string();
  ASSERT_TRUE(image_write_png(img, png));
  EXPECT_FALSE(image_file_is_jpeg(png));
  EXPECT_FALSE(image_file_is_jpeg((dir / "missing.jpg").string()));
  // Half-transparent red over white: 0.5 · luma(red) + 0.5 · 255.
  EXPECT_NEAR(gray->CGImage()->row(0)[0], 0.5 * 76 + 127.5, 2);
}

}  // namespace
