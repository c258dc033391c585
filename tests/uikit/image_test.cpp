// UIKit images, colours, fonts and the image-context stack.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "platform/base/im_log.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_text.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIScreen.h"
#include "tests/support/test_support.h"

namespace {

uint32_t pixelAt(const CGImageRef& image, size_t x, size_t y) {
  return cg_image_native_pixels(image)[y * image->width() + x];
}

// 3×2 pixels: top row red, green, blue; bottom row white, black, gray.
CGImageRef sixPixels() {
  std::vector<uint32_t> px = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF808080};
  return cg_image_from_native(px, 3, 2, true);
}

TEST(UIColor, ModelsComponentsAndEquality) {
  auto red = UIColor::colorWithRed(1, 0, 0, 0.5);
  CGFloat r, g, b, a, w;
  ASSERT_TRUE(red->getRed(&r, &g, &b, &a));
  EXPECT_EQ(r, 1);
  EXPECT_EQ(a, 0.5);
  EXPECT_FALSE(red->getWhite(&w, &a));
  EXPECT_EQ(red->colorModel(), UIColor::Model::RGB);

  auto white = UIColor::whiteColor();
  EXPECT_EQ(white->colorModel(), UIColor::Model::Gray);
  ASSERT_TRUE(white->getWhite(&w, &a));
  EXPECT_EQ(w, 1);
  ASSERT_TRUE(white->getRed(&r, &g, &b, &a));
  EXPECT_EQ(g, 1);
  EXPECT_TRUE(white->isEqual(*UIColor::colorWithWhite(1, 1)));
  EXPECT_FALSE(white->isEqual(*UIColor::colorWithRed(1, 1, 1, 1)));  // different models
  EXPECT_FALSE(white->isEqual(*UIColor::colorWithWhite(1, 0.99)));
  EXPECT_EQ(UIColor::clearColor()->alpha(), 0);
  EXPECT_EQ(red->colorWithAlphaComponent(1)->alpha(), 1);
  EXPECT_EQ(CGColorGetNumberOfComponents(red->CGColor()), 4u);

  auto pattern = UIColor::colorWithPatternImage(UIImage::imageWithCGImage(sixPixels()));
  ASSERT_TRUE(pattern);
  EXPECT_EQ(pattern->colorModel(), UIColor::Model::Pattern);
  EXPECT_FALSE(pattern->getRed(&r, &g, &b, &a));
}

TEST(UIFont, NamesSystemFontsAndMetrics) {
  auto f = UIFont::fontWithName("Helvetica", 24);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->fontName(), "Helvetica");
  EXPECT_EQ(f->pointSize(), 24);
  EXPECT_GT(f->lineHeight(), 24);
  EXPECT_LT(f->lineHeight(), 36);
  EXPECT_FALSE(UIFont::fontWithName("Comic Nonexistent", 24));
  auto s = UIFont::systemFontOfSize(16);
  auto b = UIFont::boldSystemFontOfSize(16);
  EXPECT_FALSE(s->isBold());
  EXPECT_TRUE(b->isBold());
  EXPECT_TRUE(UIFont::fontWithName(b->fontName(), 10));
  EXPECT_EQ(f->fontWithSize(12)->pointSize(), 12);
  // A UIFont serves as a text attribute.
  NSStringAttributes attrs{s, nullptr, {}};
  EXPECT_NEAR(sizeWithAttributes("x", attrs).height, s->lineHeight(), 1.5);
}

TEST(UIImage, SizeFollowsScaleAndOrientation) {
  auto img = UIImage::imageWithCGImage(sixPixels(), 2, UIImageOrientationRight);
  EXPECT_EQ(img->scale(), 2);
  EXPECT_DOUBLE_EQ(img->size().width, 1);
  EXPECT_DOUBLE_EQ(img->size().height, 1.5);
  EXPECT_FALSE(UIImage::imageWithCGImage(nullptr));
  EXPECT_FALSE(UIImage::imageWithContentsOfFile("/nonexistent.png"));
  EXPECT_FALSE(UIImage::imageWithData(NSAny::data({1, 2, 3})));
}

// Each orientation drawn into an image context: where the stored top-left
// (red) pixel lands and how big the result is.
TEST(UIImage, DrawingHonoursTheEightOrientations) {
  struct Case {
    UIImageOrientation o;
    size_t w, h;    // drawn size
    size_t rx, ry;  // where red lands
  } cases[] = {
      {UIImageOrientationUp, 3, 2, 0, 0},           {UIImageOrientationDown, 3, 2, 2, 1},
      {UIImageOrientationLeft, 2, 3, 0, 2},         {UIImageOrientationRight, 2, 3, 1, 0},
      {UIImageOrientationUpMirrored, 3, 2, 2, 0},   {UIImageOrientationDownMirrored, 3, 2, 0, 1},
      {UIImageOrientationLeftMirrored, 2, 3, 0, 0}, {UIImageOrientationRightMirrored, 2, 3, 1, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.o));
    auto img = UIImage::imageWithCGImage(sixPixels(), 1, k.o);
    ASSERT_EQ(size_t(img->size().width), k.w);
    UIGraphicsBeginImageContextWithOptions(img->size(), true, 1);
    CGContextSetInterpolationQuality(UIGraphicsGetCurrentContext(), kCGInterpolationNone);
    img->drawAtPoint(CGPointZero);
    auto out = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_TRUE(out);
    ASSERT_EQ(CGImageGetWidth(out->CGImage()), k.w);
    EXPECT_EQ(pixelAt(out->CGImage(), k.rx, k.ry) & 0xFFFFFF, 0xFF0000u);
  }
}

TEST(UIImage, DataRoundTripsThroughPngAndJpeg) {
  auto img = UIImage::imageWithCGImage(sixPixels());
  NSAny png = UIImagePNGRepresentation(img);
  ASSERT_TRUE(png.isData());
  auto back = UIImage::imageWithData(png, 2);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->scale(), 2);
  EXPECT_EQ(pixelAt(back->CGImage(), 2, 0), 0xFF0000FFu);
  NSAny jpg = UIImageJPEGRepresentation(img, 0.8);
  ASSERT_TRUE(jpg.isData());
  EXPECT_TRUE(UIImage::imageWithData(jpg));
  EXPECT_TRUE(UIImagePNGRepresentation(nullptr).isNil());

  inkmoor_test::TempDir dir;
  auto path = dir / "tip@2x.png";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.bytes().data()), long(png.length()));
  auto file = UIImage::imageWithContentsOfFile(path.string());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->scale(), 2);
  EXPECT_DOUBLE_EQ(file->size().width, 1.5);
}

TEST(UIGraphics, ImageContextStackIsPerThreadAndScaled) {
  EXPECT_FALSE(UIGraphicsGetCurrentContext());
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(10, 5), false, 2);
  CGContextRef outer = UIGraphicsGetCurrentContext();
  ASSERT_TRUE(outer);
  EXPECT_EQ(CGBitmapContextGetWidth(outer), 20u);
  // User space is y-down in points: (0, 0, 1, 1) is the top-left 2×2 pixels.
  UIColor::colorWithRed(0, 0, 1, 1)->setFill();
  CGContextFillRect(outer, CGRectMake(0, 0, 1, 1));

  // Another thread sees no current context.
  bool otherHasContext = true;
  std::thread([&] { otherHasContext = UIGraphicsGetCurrentContext() != nullptr; }).join();
  EXPECT_FALSE(otherHasContext);

  auto pushed = CGBitmapContextCreate(nullptr, 4, 4, 8, 0, CGColorSpaceCreateDeviceGray(), kCGImageAlphaNone);
  UIGraphicsPushContext(pushed);
  EXPECT_EQ(UIGraphicsGetCurrentContext(), pushed);
  EXPECT_FALSE(UIGraphicsGetImageFromCurrentImageContext());  // not an image context
  {
    ImLogCapture log;
    UIGraphicsEndImageContext();  // refused while a pushed context is on top
    EXPECT_EQ(log.lines().size(), 1u);
  }
  UIGraphicsPopContext();
  EXPECT_EQ(UIGraphicsGetCurrentContext(), outer);

  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  EXPECT_FALSE(UIGraphicsGetCurrentContext());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->scale(), 2);
  EXPECT_DOUBLE_EQ(image->size().width, 10);
  EXPECT_EQ(pixelAt(image->CGImage(), 1, 1), 0xFF0000FFu);
  EXPECT_EQ(pixelAt(image->CGImage(), 2, 2), 0u);

  // Scale 0 takes the main screen's.
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(3, 3), true, 0);
  EXPECT_EQ(CGBitmapContextGetWidth(UIGraphicsGetCurrentContext()), size_t(3 * UIScreen::mainScreen()->scale()));
  UIGraphicsEndImageContext();

  ImLogCapture log;
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(0, 10), false, 1);
  EXPECT_FALSE(UIGraphicsGetCurrentContext());
  EXPECT_EQ(log.lines().size(), 1u);
}

}  // namespace
