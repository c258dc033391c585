// View trees drawn through Core Graphics.
#include <cstring>

#include "platform/cg/cg_bitmap_context.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UISlider.h"
#include "platform/uikit/UIViewRenderer.h"
#include "tests/support/test_support.h"
#include "tests/uikit/uikit_fixture.h"
#include "tests/uikit/view_scene.h"

using namespace inkmoor_test;

namespace {
// BGRA premultiplied pixel at (x, y) from the top-left.
std::array<uint8_t, 4> pixel(const CGImageRef& image, size_t x, size_t y) {
  const uint8_t* p = image->row(y) + 4 * x;
  return {p[2], p[1], p[0], p[3]};  // r, g, b, a
}

TEST_F(UIKitTest, RedSquareColoursExactlyItsPixels) {
  auto root = UIView::make(CGRectMake(0, 0, 30, 30));
  auto red = UIView::make(CGRectMake(5, 5, 10, 10));
  red->setBackgroundColor(UIColor::colorWithRed(1, 0, 0, 1));
  root->addSubview(red);
  auto image = UIViewRenderImage(root);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width(), 30u);
  for (size_t y = 0; y < 30; ++y) {
    for (size_t x = 0; x < 30; ++x) {
      bool inside = x >= 5 && x < 15 && y >= 5 && y < 15;
      auto p = pixel(image, x, y);
      ASSERT_EQ(p, (inside ? std::array<uint8_t, 4>{255, 0, 0, 255} : std::array<uint8_t, 4>{0, 0, 0, 0}))
          << x << "," << y;
    }
  }
}

TEST_F(UIKitTest, TransformsAlphaClippingAndScaleApply) {
  auto root = UIView::make(CGRectMake(0, 0, 40, 40));
  auto clip = UIView::make(CGRectMake(0, 0, 20, 20));
  clip->setClipsToBounds(true);
  auto big = UIView::make(CGRectMake(10, 10, 30, 30));  // clipped to 10..20
  big->setBackgroundColor(UIColor::colorWithRed(0, 0, 1, 1));
  clip->addSubview(big);
  root->addSubview(clip);
  auto half = UIView::make(CGRectMake(30, 0, 10, 10));
  half->setBackgroundColor(UIColor::whiteColor());
  half->setAlpha(0.5);
  root->addSubview(half);
  auto moved = UIView::make(CGRectMake(0, 30, 4, 4));
  moved->setBackgroundColor(UIColor::colorWithRed(0, 1, 0, 1));
  moved->setTransform(CGAffineTransformMakeTranslation(30, 0));
  root->addSubview(moved);
  auto image = UIViewRenderImage(root, 2);
  ASSERT_EQ(image->width(), 80u);
  EXPECT_EQ(pixel(image, 30, 30)[2], 255);  // blue inside the clip
  EXPECT_EQ(pixel(image, 50, 50)[3], 0);    // clipped away
  EXPECT_NEAR(pixel(image, 70, 10)[3], 128, 1);
  EXPECT_EQ(pixel(image, 64 + 2, 64 + 2)[1], 255);  // translated green at (32..36) points
}

TEST_F(UIKitTest, LayerLookCornersBorderAndGradient) {
  auto root = UIView::make(CGRectMake(0, 0, 40, 40));
  auto box = UIView::make(CGRectMake(0, 0, 40, 40));
  box->setBackgroundColor(UIColor::whiteColor());
  box->layer()->setCornerRadius(10);
  box->layer()->setBorderWidth(2);
  box->layer()->setBorderColor(UIColor::blackColor()->CGColor());
  auto gradient = CAGradientLayer::layer();
  gradient->setFrame(CGRectMake(10, 10, 20, 20));
  gradient->setColors({UIColor::colorWithRed(1, 0, 0, 1)->CGColor(), UIColor::colorWithRed(0, 0, 1, 1)->CGColor()});
  box->layer()->addSublayer(gradient);
  root->addSubview(box);
  auto image = UIViewRenderImage(root);
  EXPECT_EQ(pixel(image, 0, 0)[3], 0);                                   // rounded corner left empty
  EXPECT_EQ(pixel(image, 20, 0), (std::array<uint8_t, 4>{0, 0, 0, 255}));  // border
  auto top = pixel(image, 20, 10), bottom = pixel(image, 20, 29);
  EXPECT_GT(top[0], 200);
  EXPECT_GT(bottom[2], 200);
}

TEST_F(UIKitTest, PatternColoursTileTheirImage) {
  auto ctx = CGBitmapContextCreate(nullptr, 2, 2, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                   kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  CGContextSetRGBFillColor(ctx, 0, 0, 1, 1);
  CGContextFillRect(ctx, CGRectMake(0, 0, 2, 2));
  CGContextSetRGBFillColor(ctx, 1, 1, 0, 1);
  CGContextFillRect(ctx, CGRectMake(0, 1, 1, 1));  // top-left pixel (y up)
  auto tile = UIImage::imageWithCGImage(CGBitmapContextCreateImage(ctx));
  auto root = UIView::make(CGRectMake(0, 0, 6, 6));
  root->setBackgroundColor(UIColor::colorWithPatternImage(tile));
  auto image = UIViewRenderImage(root);
  for (size_t y = 0; y < 6; ++y) {
    for (size_t x = 0; x < 6; ++x) {
      bool yellow = x % 2 == 0 && y % 2 == 0;
      EXPECT_EQ(pixel(image, x, y), (yellow ? std::array<uint8_t, 4>{255, 255, 0, 255}
                                            : std::array<uint8_t, 4>{0, 0, 255, 255})) << x << "," << y;
    }
  }
}

TEST_F(UIKitTest, ButtonsDrawTheirStateImages) {
  auto solid = [](CGFloat r, CGFloat g, CGFloat b) {
    auto ctx = CGBitmapContextCreate(nullptr, 4, 4, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                     kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    CGContextSetRGBFillColor(ctx, r, g, b, 1);
    CGContextFillRect(ctx, CGRectMake(0, 0, 4, 4));
    return UIImage::imageWithCGImage(CGBitmapContextCreateImage(ctx));
  };
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  button->setFrame(CGRectMake(0, 0, 40, 20));
  button->setBackgroundImage(solid(0, 0, 1), UIControlStateNormal);
  button->setBackgroundImage(solid(1, 0, 0), UIControlStateHighlighted);
  button->setImage(solid(0, 1, 0), UIControlStateNormal);
  auto root = UIView::make(CGRectMake(0, 0, 40, 20));
  root->addSubview(button);
  auto normal = UIViewRenderImage(root);
  EXPECT_EQ(pixel(normal, 2, 2), (std::array<uint8_t, 4>{0, 0, 255, 255}));     // stretched background
  EXPECT_EQ(pixel(normal, 20, 10), (std::array<uint8_t, 4>{0, 255, 0, 255}));   // image centred
  button->setHighlighted(true);
  auto pressed = UIViewRenderImage(root);
  EXPECT_EQ(pixel(pressed, 2, 2), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(pressed, 20, 10), (std::array<uint8_t, 4>{0, 255, 0, 255}));  // the normal image by fallback
}

TEST_F(UIKitTest, ControlsAndImagesDrawSomething) {
  auto window = makeScene();
  auto image = UIViewRenderImage(window);
  ASSERT_TRUE(image);
  // The image view's red quadrant and the slider's blue track are where they belong.
  auto img = pixel(image, 30, 230);
  EXPECT_EQ(img, (std::array<uint8_t, 4>{255, 0, 0, 255}));
  auto track = pixel(image, 25, 167);
  EXPECT_LT(track[0], 50);
  EXPECT_GT(track[2], 200);
  // The label's text leaves dark pixels in its row.
  size_t dark = 0;
  for (size_t x = 20; x < 200; ++x) {
    for (size_t y = 20; y < 50; ++y) dark += pixel(image, x, y)[0] < 100 ? 1 : 0;
  }
  EXPECT_GT(dark, 20u);
}
}  // namespace
