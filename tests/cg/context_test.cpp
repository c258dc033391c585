// Bitmap contexts: byte layouts, fills in colour and gray, antialiasing,
// blend modes, clips (including clips to stroked outlines), gradients and
// images.
#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numeric>
#include <thread>

#include "platform/base/im_log.h"
#include "platform/cg/cg_bitmap_context.h"

namespace {

constexpr CGBitmapInfo kBGRA = kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little;

CGContextRef bgra(size_t w, size_t h) {
  return CGBitmapContextCreate(nullptr, w, h, 8, 0, CGColorSpaceCreateDeviceRGB(), kBGRA);
}
CGContextRef gray(size_t w, size_t h) {
  return CGBitmapContextCreate(nullptr, w, h, 8, 0, CGColorSpaceCreateDeviceGray(), kCGImageAlphaNone);
}
const uint8_t* bytes(const CGContextRef& c) { return static_cast<const uint8_t*>(CGBitmapContextGetData(c)); }
uint8_t grayAt(const CGContextRef& c, size_t x, size_t row) { return bytes(c)[row * c->bytesPerRow() + x]; }
size_t countNonZero(const CGContextRef& c) {
  size_t n = 0;
  for (size_t y = 0; y < c->height(); ++y)
    for (size_t x = 0; x < c->width(); ++x) n += grayAt(c, x, y) != 0;
  return n;
}

TEST(CGBitmapContext, LayoutsAndRejectedCombinations) {
  auto c = bgra(3, 2);
  ASSERT_TRUE(c);
  EXPECT_EQ(CGBitmapContextGetBytesPerRow(c), 12u);
  EXPECT_EQ(CGBitmapContextGetBitsPerPixel(c), 32u);
  auto g16 = CGBitmapContextCreate(nullptr, 5, 5, 16, 0, CGColorSpaceCreateDeviceGray(), kCGImageAlphaNone);
  ASSERT_TRUE(g16);
  EXPECT_EQ(CGBitmapContextGetBitsPerPixel(g16), 16u);
  // Non-premultiplied alpha, alpha in gray and a too-short row are refused.
  EXPECT_FALSE(CGBitmapContextCreate(nullptr, 4, 4, 8, 0, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaLast));
  EXPECT_FALSE(
      CGBitmapContextCreate(nullptr, 4, 4, 8, 0, CGColorSpaceCreateDeviceGray(), kCGImageAlphaPremultipliedLast));
  std::vector<uint8_t> mem(64);
  EXPECT_FALSE(CGBitmapContextCreate(mem.data(), 4, 4, 8, 8, CGColorSpaceCreateDeviceRGB(), kBGRA));
  EXPECT_FALSE(CGBitmapContextCreate(nullptr, 0, 4, 8, 0, CGColorSpaceCreateDeviceRGB(), kBGRA));
}

TEST(CGBitmapContext, HalfRedIsPremultipliedBGRA) {
  auto c = bgra(4, 4);
  CGContextSetRGBFillColor(c, 1, 0, 0, 0.5);
  CGContextFillRect(c, CGRectMake(0, 0, 4, 4));
  const uint8_t* p = bytes(c);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 128);
  EXPECT_EQ(p[3], 128);
}

TEST(CGBitmapContext, OtherColourLayoutsHoldTheirByteOrder) {
  struct Case {
    const char* name;
    CGBitmapInfo info;
    uint8_t expect[4];
  } cases[] = {
      {"RGBA premultiplied last", kCGImageAlphaPremultipliedLast, {128, 0, 64, 128}},
      {"ARGB premultiplied first big", kCGImageAlphaPremultipliedFirst, {128, 128, 0, 64}},
      {"RGBX no alpha", kCGImageAlphaNoneSkipLast, {128, 0, 64, 255}},
      {"BGRA premultiplied first little", kBGRA, {64, 0, 128, 128}},
      {"XRGB little (native)", kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Little, {64, 0, 128, 255}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto c = CGBitmapContextCreate(nullptr, 2, 2, 8, 0, CGColorSpaceCreateDeviceRGB(), k.info);
    ASSERT_TRUE(c);
    CGContextSetRGBFillColor(c, 1, 0, 0.5, 0.5);
    CGContextFillRect(c, CGRectMake(0, 0, 2, 2));
    const uint8_t* p = bytes(c);
    // Without alpha the colour lands premultiplied (over black); the
    // skipped byte holds nothing of interest.
    for (int i = 0; i < 4; ++i) {
      if (k.expect[i] != 255) {
        EXPECT_NEAR(p[i], k.expect[i], 1) << i;
      }
    }
  }
}

TEST(CGBitmapContext, NonAntialiasedSquareSetsExactly100GrayBytes) {
  auto c = gray(32, 32);
  CGContextSetShouldAntialias(c, false);
  CGContextSetGrayFillColor(c, 1, 1);
  CGContextMoveToPoint(c, 5, 5);
  CGContextAddLineToPoint(c, 15, 5);
  CGContextAddLineToPoint(c, 15, 15);
  CGContextAddLineToPoint(c, 5, 15);
  CGContextClosePath(c);
  CGContextFillPath(c);
  EXPECT_EQ(countNonZero(c), 100u);
  EXPECT_EQ(grayAt(c, 5, 31 - 5), 255);  // y-up: user row 5 is memory row 26
  EXPECT_EQ(grayAt(c, 4, 31 - 5), 0);
  EXPECT_TRUE(CGContextIsPathEmpty(c));
}

TEST(CGBitmapContext, GrayDrawingMixesByAlpha) {
  auto c = gray(8, 8);
  CGContextSetGrayFillColor(c, 1, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 8, 8));
  CGContextSetGrayFillColor(c, 0, 0.5);
  CGContextFillRect(c, CGRectMake(0, 0, 8, 8));
  EXPECT_NEAR(grayAt(c, 3, 3), 128, 1);
  // g·a + dst·(1 − a) for g = 0.8, a = 0.25 over 128: 51 + 96 = 147.
  CGContextSetGrayFillColor(c, 0.8, 0.25);
  CGContextFillRect(c, CGRectMake(0, 0, 8, 8));
  EXPECT_NEAR(grayAt(c, 3, 3), 147, 1);
  // Clear makes a gray bitmap black.
  CGContextClearRect(c, CGRectMake(0, 0, 4, 8));
  EXPECT_EQ(grayAt(c, 0, 0), 0);
  EXPECT_NEAR(grayAt(c, 5, 0), 147, 1);
}

TEST(CGBitmapContext, Gray16KeepsUntouchedPrecision) {
  std::vector<uint16_t> mem(16 * 16, 1000);
  auto c = CGBitmapContextCreate(mem.data(), 16, 16, 16, 32, CGColorSpaceCreateDeviceGray(), kCGImageAlphaNone);
  ASSERT_TRUE(c);
  CGContextSetGrayFillColor(c, 1, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 4, 16));
  EXPECT_EQ(mem[0], 65535);
  EXPECT_EQ(mem[8], 1000);
}

TEST(CGBitmapContext, LinearGrayGradientWithBothExtends) {
  auto c = gray(100, 4);
  CGFloat comps[] = {1, 1, 1, 0};
  CGFloat locs[] = {0, 1};
  auto g = CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceGray(), comps, locs, 2);
  CGContextDrawLinearGradient(c, g, CGPointMake(20, 0), CGPointMake(80, 0),
                              kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
  for (size_t x = 0; x < 20; ++x) EXPECT_EQ(grayAt(c, x, 1), 255) << x;
  for (size_t x = 81; x < 100; ++x) EXPECT_EQ(grayAt(c, x, 1), 0) << x;
  for (size_t x = 1; x < 100; ++x) EXPECT_LE(grayAt(c, x, 1), grayAt(c, x - 1, 1)) << x;
  EXPECT_NEAR(grayAt(c, 50, 1), 128, 3);

  auto d = gray(100, 4);
  CGContextDrawLinearGradient(d, g, CGPointMake(20, 0), CGPointMake(80, 0), 0);
  EXPECT_EQ(grayAt(d, 10, 1), 0);  // nothing before the start
  EXPECT_GT(grayAt(d, 25, 1), 200);
}

TEST(CGBitmapContext, CTMSaveRestoreAndClip) {
  auto c = gray(20, 20);
  CGContextSaveGState(c);
  CGContextTranslateCTM(c, 10, 10);
  CGContextClipToRect(c, CGRectMake(0, 0, 5, 5));
  CGContextSetGrayFillColor(c, 1, 1);
  CGContextFillRect(c, CGRectMake(-10, -10, 40, 40));
  CGContextRestoreGState(c);
  EXPECT_EQ(countNonZero(c), 25u);
  EXPECT_TRUE(CGAffineTransformIsIdentity(CGContextGetCTM(c)));
  // After restore the clip is gone (and so is the fill colour).
  CGContextSetGrayFillColor(c, 1, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 2, 2));
  EXPECT_EQ(countNonZero(c), 29u);
  CGContextRestoreGState(c);  // unbalanced: ignored
}

TEST(CGBitmapContext, StrokedOutlineFillsAndClips) {
  auto line = CGPathCreateMutable();
  CGPathMoveToPoint(line, nullptr, 10, 50);
  CGPathAddLineToPoint(line, nullptr, 90, 50);
  auto outline = CGPathCreateCopyByStrokingPath(line, nullptr, 10, kCGLineCapButt, kCGLineJoinRound, 0);
  CGRect box = CGPathGetBoundingBox(outline);
  EXPECT_NEAR(CGRectGetMinY(box), 45, 1e-9);
  EXPECT_NEAR(CGRectGetMaxY(box), 55, 1e-9);

  auto c = gray(100, 100);
  CGContextSetShouldAntialias(c, false);
  CGContextSetGrayFillColor(c, 1, 1);
  CGContextAddPath(c, outline);
  CGContextFillPath(c);
  EXPECT_EQ(countNonZero(c), 80u * 10u);

  // Clip to the outline, then a gradient: only the stroke's area changes.
  auto d = gray(100, 100);
  CGContextSetShouldAntialias(d, false);
  CGContextAddPath(d, outline);
  CGContextClip(d);
  CGFloat comps[] = {1, 1, 1, 1};
  auto g = CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceGray(), comps, nullptr, 2);
  CGContextDrawLinearGradient(d, g, CGPointMake(0, 0), CGPointMake(100, 0), 3);
  EXPECT_EQ(countNonZero(d), 800u);
  EXPECT_EQ(grayAt(d, 50, 50), 255);
}

TEST(CGBitmapContext, EvenOddAndCopyAndSourceIn) {
  auto c = gray(30, 30);
  CGContextSetShouldAntialias(c, false);
  CGContextSetGrayFillColor(c, 1, 1);
  CGContextAddRect(c, CGRectMake(0, 0, 30, 30));
  CGContextAddRect(c, CGRectMake(10, 10, 10, 10));
  CGContextEOFillPath(c);
  EXPECT_EQ(countNonZero(c), 900u - 100u);

  auto d = bgra(4, 4);
  CGContextSetRGBFillColor(d, 0, 0, 1, 1);
  CGContextFillRect(d, CGRectMake(0, 0, 4, 4));
  CGContextSetBlendMode(d, kCGBlendModeCopy);
  CGContextSetRGBFillColor(d, 0, 1, 0, 0.5);
  CGContextFillRect(d, CGRectMake(0, 0, 2, 4));
  const uint8_t* p = bytes(d);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 128);
  EXPECT_EQ(p[3], 128);
  EXPECT_EQ(p[8], 255);  // right half untouched

  // Source-in tints what is there and leaves the rest alone.
  auto e = bgra(4, 1);
  CGContextSetRGBFillColor(e, 1, 1, 1, 1);
  CGContextFillRect(e, CGRectMake(0, 0, 2, 1));
  CGContextSetBlendMode(e, kCGBlendModeSourceIn);
  CGContextSetRGBFillColor(e, 1, 0, 0, 1);
  CGContextFillRect(e, CGRectMake(0, 0, 4, 1));
  const uint8_t* q = bytes(e);
  EXPECT_EQ(q[2], 255);
  EXPECT_EQ(q[1], 0);
  EXPECT_EQ(q[3], 255);
  EXPECT_EQ(q[11], 0);  // was clear, stays clear
}

TEST(CGBitmapContext, DashedStrokeLeavesGaps) {
  auto c = gray(40, 10);
  CGContextSetShouldAntialias(c, false);
  CGContextSetGrayStrokeColor(c, 1, 1);
  CGContextSetLineWidth(c, 2);
  CGFloat dash[] = {4, 4};
  CGContextSetLineDash(c, 0, dash, 2);
  CGContextMoveToPoint(c, 0, 5);
  CGContextAddLineToPoint(c, 40, 5);
  CGContextStrokePath(c);
  EXPECT_EQ(countNonZero(c), 20u * 2u);
  EXPECT_NE(grayAt(c, 1, 4), 0);
  EXPECT_EQ(grayAt(c, 5, 4), 0);
}

TEST(CGBitmapContext, DrawImageUprightScaledAndCropped) {
  // A 2×2 image: top row white, bottom row black.
  auto src = gray(2, 2);
  CGContextSetGrayFillColor(src, 1, 1);
  CGContextFillRect(src, CGRectMake(0, 1, 2, 1));  // user y-up: y 1..2 is the top row
  auto img = CGBitmapContextCreateImage(src);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->row(0)[0], 255);

  auto c = gray(4, 4);
  CGContextSetInterpolationQuality(c, kCGInterpolationNone);
  CGContextDrawImage(c, CGRectMake(0, 0, 4, 4), img);
  EXPECT_EQ(grayAt(c, 0, 0), 255);
  EXPECT_EQ(grayAt(c, 3, 1), 255);
  EXPECT_EQ(grayAt(c, 0, 2), 0);

  auto top = CGImageCreateWithImageInRect(img, CGRectMake(0, 0, 2, 1));
  ASSERT_TRUE(top);
  EXPECT_EQ(CGImageGetWidth(top), 2u);
  EXPECT_EQ(CGImageGetHeight(top), 1u);
  EXPECT_EQ(top->row(0)[1], 255);
  auto bottom = CGImageCreateWithImageInRect(img, CGRectMake(0.5, 1.5, 0.2, 0.2));
  ASSERT_TRUE(bottom);
  EXPECT_EQ(bottom->row(0)[0], 0);
  EXPECT_FALSE(CGImageCreateWithImageInRect(img, CGRectMake(5, 5, 1, 1)));
  EXPECT_FALSE(CGImageCreateWithImageInRect(img, CGRectNull));
}

TEST(CGBitmapContext, TiledImageRepeatsFromTheRect) {
  // 2×2 pattern with one white pixel at the top-left.
  std::vector<uint8_t> px = {255, 0, 0, 0};
  auto img = CGImageCreate(2, 2, 8, 8, 2, CGColorSpaceCreateDeviceGray(), kCGImageAlphaNone,
                           CGDataProviderCreateWithBytes(px), nullptr, false, kCGRenderingIntentDefault);
  auto c = gray(6, 6);
  // Flip so that user space runs top-down like memory.
  CGContextTranslateCTM(c, 0, 6);
  CGContextScaleCTM(c, 1, -1);
  CGContextDrawTiledImage(c, CGRectMake(0, 0, 2, 2), img);
  EXPECT_EQ(countNonZero(c), 9u);
  // Drawn in the flipped space, the image appears upside down per tile.
  EXPECT_EQ(grayAt(c, 0, 1), 255);
  EXPECT_EQ(grayAt(c, 2, 3), 255);
}

TEST(CGBitmapContext, ExternalMemoryWithStride) {
  std::vector<uint32_t> mem(8 * 3, 0xDEADBEEF);  // 8 pixels per row, 3 used
  auto c = CGBitmapContextCreate(mem.data(), 3, 3, 8, 32, CGColorSpaceCreateDeviceRGB(), kBGRA);
  ASSERT_TRUE(c);
  CGContextSetRGBFillColor(c, 0, 1, 0, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 3, 3));
  EXPECT_EQ(mem[0], 0xFF00FF00u);
  EXPECT_EQ(mem[2], 0xFF00FF00u);
  EXPECT_EQ(mem[3], 0xDEADBEEFu);
  auto img = CGBitmapContextCreateImage(c);
  mem[0] = 0;
  EXPECT_EQ(cg_image_native_pixels(img)[0], 0xFF00FF00u);  // the image is a copy
}

TEST(CGBitmapContext, PatternColourTilesAnImage) {
  std::vector<uint8_t> px = {255, 0};
  auto img = CGImageCreate(2, 1, 8, 8, 2, CGColorSpaceCreateDeviceGray(), kCGImageAlphaNone,
                           CGDataProviderCreateWithBytes(px), nullptr, false, kCGRenderingIntentDefault);
  auto c = gray(6, 2);
  CGContextSetFillColorWithColor(c, CGColorCreateWithPatternImage(img));
  CGContextFillRect(c, CGRectMake(0, 0, 6, 2));
  EXPECT_EQ(grayAt(c, 0, 0), 255);
  EXPECT_EQ(grayAt(c, 1, 0), 0);
  EXPECT_EQ(grayAt(c, 4, 1), 255);
}

TEST(CGBitmapContext, NullContextCallsDoNothing) {
  CGContextRef none;
  ImLogCapture log;
  CGContextSaveGState(none);
  CGContextSetRGBFillColor(none, 1, 0, 0, 1);
  CGContextFillRect(none, CGRectMake(0, 0, 1, 1));
  EXPECT_TRUE(CGAffineTransformIsIdentity(CGContextGetCTM(none)));
  EXPECT_TRUE(CGRectIsNull(CGContextGetClipBoundingBox(none)));
  EXPECT_EQ(log.lines().size(), 5u);
  EXPECT_TRUE(log.contains("CGContextFillRect: invalid context 0x0"));
}

TEST(CGBitmapContext, OneImageDrawnFromManyThreadsGivesTheSamePixels) {
  auto src = bgra(16, 16);
  CGContextSetRGBFillColor(src, 1, 0.5, 0, 0.75);
  CGContextFillEllipseInRect(src, CGRectMake(2, 3, 11, 9));
  CGImageRef image = CGBitmapContextCreateImage(src);
  auto drawTile = [&](const CGContextRef& c) {
    CGContextTranslateCTM(c, 0, 64);
    CGContextScaleCTM(c, 1, -1);
    CGContextDrawTiledImage(c, CGRectMake(0, 0, 16, 16), image);
    CGContextDrawImage(c, CGRectMake(5, 5, 40, 30), image);
  };
  auto reference = bgra(64, 64);
  drawTile(reference);
  constexpr int kThreads = 8, kRounds = 10;
  std::vector<std::vector<CGContextRef>> results(kThreads);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready < kThreads) std::this_thread::yield();
      for (int i = 0; i < kRounds; ++i) {
        auto c = bgra(64, 64);
        drawTile(c);
        results[size_t(t)].push_back(c);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (const auto& list : results)
    for (const auto& c : list)
      EXPECT_EQ(0, std::memcmp(CGBitmapContextGetData(c), CGBitmapContextGetData(reference), 64 * 64 * 4));
}

// Inputs that would put Cairo into its permanent error state must not stop
// the context from drawing afterwards.
TEST(CGBitmapContext, DegenerateInputsLeaveTheContextWorking) {
  auto c = gray(10, 10);
  CGContextSetGrayFillColor(c, 1, 1);
  CGContextSetGrayStrokeColor(c, 1, 1);
  CGContextSaveGState(c);
  CGContextScaleCTM(c, 0, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 10, 10));  // flattened: nothing
  CGContextRestoreGState(c);
  EXPECT_EQ(countNonZero(c), 0u);
  CGContextFillRect(c, CGRectMake(NAN, 0, 5, 5));
  CGContextDrawImage(c, CGRectMake(0, 0, NAN, 3), CGBitmapContextCreateImage(c));
  CGFloat zeros[] = {0, 0};
  CGContextSetLineDash(c, 0, zeros, 2);  // draws solid
  CGContextSetShouldAntialias(c, false);
  CGContextMoveToPoint(c, 0, 5);
  CGContextAddLineToPoint(c, 10, 5);
  CGContextStrokePath(c);
  EXPECT_GE(countNonZero(c), 10u);
  CGContextFillRect(c, CGRectMake(0, 0, 10, 10));
  EXPECT_EQ(countNonZero(c), 100u);

  // Should Cairo still fail, the context starts a fresh drawing state.
  auto d = gray(4, 4);
  cairo_restore(d->cairo());  // an error Cairo never forgets
  ImLogCapture log;
  CGContextSetGrayFillColor(d, 1, 1);
  CGContextFillRect(d, CGRectMake(0, 0, 4, 4));
  CGContextFillRect(d, CGRectMake(0, 0, 4, 4));
  EXPECT_EQ(countNonZero(d), 16u);
  EXPECT_EQ(log.lines().size(), 1u);
}

}  // namespace

namespace {

// Pixel (x, y) of a BGRA context as B, G, R, A bytes; y counts from the top row in memory.
std::array<uint8_t, 4> bgraAt(const CGContextRef& c, size_t x, size_t row) {
  const uint8_t* p = bytes(c) + row * c->bytesPerRow() + x * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST(CGBitmapContext, ArcsRadialGradientsAndTheLightBlendModes) {
  // A half disc by an arc: the left half of a circle about (10, 10).
  auto c = bgra(20, 20);
  CGContextSetRGBFillColor(c, 1, 0, 0, 1);
  CGContextMoveToPoint(c, 10, 10);
  CGContextAddArc(c, 10, 10, 8, M_PI / 2, 3 * M_PI / 2, 0);
  CGContextClosePath(c);
  CGContextFillPath(c);
  EXPECT_EQ(bgraAt(c, 4, 10)[3], 255);   // left of the centre: filled
  EXPECT_EQ(bgraAt(c, 16, 10)[3], 0);    // right: not
  EXPECT_EQ(bgraAt(c, 10, 0)[3], 0);     // beyond the radius

  // A radial fade: opaque white at the centre, nothing at the end circle and past it.
  auto r = bgra(40, 40);
  const CGFloat stops[] = {1, 1, 1, 1, 1, 1, 1, 0};
  CGContextDrawRadialGradient(r, CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceRGB(), stops, nullptr, 2),
                              CGPointMake(20, 20), 0, CGPointMake(20, 20), 10, 0);
  EXPECT_GT(bgraAt(r, 20, 20)[3], 225);  // the pixel centre is half a point off
  EXPECT_NEAR(bgraAt(r, 25, 20)[3], 128, 16);
  EXPECT_EQ(bgraAt(r, 35, 20)[3], 0);

  // Each mode over mid grey (128): screen and plus-lighter brighten,
  // multiply darkens, source-atop keeps the destination's alpha.
  struct Case {
    CGBlendMode mode;
    CGFloat source, alpha;
    int red, destAlpha;
  };
  const Case cases[] = {{kCGBlendModeScreen, 0.5, 1, 191, 255},
                        {kCGBlendModePlusLighter, 0.5, 1, 255, 255},
                        {kCGBlendModeMultiply, 0.5, 1, 64, 255},
                        {kCGBlendModeSourceAtop, 1, 1, 255, 255}};
  for (const Case& k : cases) {
    auto d = bgra(2, 2);
    CGContextSetRGBFillColor(d, 0.5, 0.5, 0.5, 1);
    CGContextFillRect(d, CGRectMake(0, 0, 1, 2));  // the right column stays clear
    CGContextSetBlendMode(d, k.mode);
    CGContextSetRGBFillColor(d, k.source, k.source, k.source, k.alpha);
    CGContextFillRect(d, CGRectMake(0, 0, 2, 2));
    SCOPED_TRACE(int(k.mode));
    EXPECT_NEAR(bgraAt(d, 0, 0)[2], k.red, 2);
    EXPECT_EQ(bgraAt(d, 0, 0)[3], k.destAlpha);
    if (k.mode == kCGBlendModeSourceAtop) {
      EXPECT_EQ(bgraAt(d, 1, 0)[3], 0);  // nothing where nothing was
    }
  }
}


TEST(CGBitmapContext, ShadowsFallBeneathThroughTheCTMAndGoWithTheState) {
  // A hard black shadow of an opaque red square 10 px wide at (10, 10)
  // (y-up); `under` is a pixel the shadow alone covers (row from the top),
  // `clear` one it must not reach.
  struct Case {
    const char* name;
    CGAffineTransform ctm;
    CGSize offset;
    size_t underX, underRow, clearX, clearRow;
  };
  const CGAffineTransform flip2x{2, 0, 0, -2, 0, 40};  // a view's context at 2x
  const Case cases[] = {
      {"y-up context: positive height casts upwards", CGAffineTransformIdentity, {4, 4}, 22, 18, 22, 32},
      {"flipped 2x context: positive height casts downwards", flip2x, {0, 3}, 25, 23, 25, 6},
  };
  for (const Case& k : cases) {
   for (bool clip : {false, true}) {
    SCOPED_TRACE(std::string(k.name) + (clip ? ", clipped to the bitmap" : ""));
    auto c = bgra(40, 40);
    if (clip) CGContextClipToRect(c, CGRectMake(0, 0, 40, 40));
    CGContextConcatCTM(c, k.ctm);
    CGContextSetShadowWithColor(c, k.offset, 0, CGColorCreateGenericRGB(0, 0, 0, 1));
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGRect square = CGAffineTransformIsIdentity(k.ctm) ? CGRectMake(10, 10, 10, 10) : CGRectMake(10, 5, 10, 5);
    CGContextFillRect(c, square);
    auto under = bgraAt(c, k.underX, k.underRow);
    EXPECT_EQ(under[3], 255);
    EXPECT_EQ(under[2], 0);  // black, not red
    EXPECT_EQ(bgraAt(c, k.clearX, k.clearRow)[3], 0);
    const bool upright = CGAffineTransformIsIdentity(k.ctm);
    EXPECT_EQ(bgraAt(c, upright ? 15 : 30, upright ? 25 : 15)[2], 255);  // the shape itself
   }
  }

  // The shape stays on top of its own shadow; restoring the state, or a
  // null colour, stops the shadow.
  auto c = bgra(40, 40);
  CGContextSaveGState(c);
  CGContextSetShadow(c, CGSizeMake(2, 0), 0);
  CGContextSetRGBFillColor(c, 1, 0, 0, 1);
  CGContextFillRect(c, CGRectMake(0, 30, 10, 10));
  EXPECT_EQ(bgraAt(c, 5, 5)[2], 255);
  EXPECT_NEAR(bgraAt(c, 11, 5)[3], 85, 1);  // black at a third
  CGContextRestoreGState(c);
  CGContextFillRect(c, CGRectMake(0, 0, 10, 10));
  EXPECT_EQ(bgraAt(c, 11, 35)[3], 0);
  CGContextSetShadowWithColor(c, CGSizeMake(2, 0), 4, nullptr);
  CGContextFillRect(c, CGRectMake(20, 0, 10, 10));
  EXPECT_EQ(bgraAt(c, 31, 35)[3], 0);
}

TEST(CGBitmapContext, ABlurredShadowSpreadsItsInkAndKeepsItsCentre) {
  // A 10 px square's shadow 20 px away, blurred: the ink beyond the square
  // is conserved, its middle stays nearly opaque and the soft edge is
  // half-covered where the hard edge was.
  auto c = bgra(60, 60);
  CGContextSetShadowWithColor(c, CGSizeMake(20, 0), 4, CGColorCreateGenericRGB(0, 0, 0, 1));
  CGContextSetRGBFillColor(c, 1, 0, 0, 1);
  CGContextFillRect(c, CGRectMake(5, 25, 10, 10));
  double ink = 0;
  for (size_t row = 0; row < 60; ++row)
    for (size_t x = 20; x < 60; ++x) ink += bgraAt(c, x, row)[3] / 255.0;
  EXPECT_NEAR(ink, 100, 3);
  EXPECT_GT(bgraAt(c, 30, 30)[3], 200);
  EXPECT_NEAR(bgraAt(c, 25, 30)[3], 128, 30);
  EXPECT_GT(bgraAt(c, 22, 30)[3], 0);  // the blur reaches past the hard edge
}

}  // namespace
