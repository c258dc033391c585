#pragma once
// A window holding a label, a button, a slider and an image, shared by the
// rendering tests.
#include "platform/cg/cg_bitmap_context.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UISlider.h"
#include "platform/uikit/UIWindow.h"

// A 40×40 image: red top-left quadrant, the rest green.
inline std::shared_ptr<UIImage> makeQuadrantImage() {
  auto ctx = CGBitmapContextCreate(nullptr, 40, 40, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                   kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  CGContextSetRGBFillColor(ctx, 0, 0.6, 0, 1);
  CGContextFillRect(ctx, CGRectMake(0, 0, 40, 40));
  CGContextSetRGBFillColor(ctx, 1, 0, 0, 1);
  CGContextFillRect(ctx, CGRectMake(0, 20, 20, 20));  // y-up: the top half
  return UIImage::imageWithCGImage(CGBitmapContextCreateImage(ctx));
}

inline std::shared_ptr<UIWindow> makeScene() {
  auto window = UIWindow::make(CGRectMake(0, 0, 240, 320));
  window->setBackgroundColor(UIColor::colorWithWhite(0.8, 1));
  auto label = UILabel::make(CGRectMake(20, 20, 200, 30));
  label->setText("Hello, canvas");
  label->setFont(UIFont::boldSystemFontOfSize(20));
  window->addSubview(label);
  auto button = UIButton::buttonWithType(UIButtonTypeSystem);
  button->setFrame(CGRectMake(20, 70, 200, 44));
  button->setTitle("Press me", UIControlStateNormal);
  button->setBackgroundColor(UIColor::colorWithWhite(0.85, 1));
  button->layer()->setCornerRadius(8);
  window->addSubview(button);
  auto slider = UISlider::make(CGRectMake(20, 150, 200, 34));
  slider->setValue(0.6f);
  window->addSubview(slider);
  auto imageView = UIImageView::make(CGRectMake(20, 210, 80, 80));
  imageView->setContentMode(UIViewContentModeScaleAspectFit);
  imageView->setImage(makeQuadrantImage());
  window->addSubview(imageView);
  return window;
}
