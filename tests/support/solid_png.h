#pragma once
// PNG bytes of a filled rectangle, for tests that serve or store images
// (header only: it needs the UIKit stand-in, which not every test links).
#include <cstdint>
#include <vector>

#include "platform/cg/cg_context.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"

namespace inkmoor_test {

inline std::vector<uint8_t> solidPng(int width, int height, uint32_t rgb) {
  UIGraphicsBeginImageContext(CGSizeMake(width, height));
  CGContextRef ctx = UIGraphicsGetCurrentContext();
  CGContextSetFillColorWithColor(ctx, UIColor::colorWithRed(((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0,
                                                            (rgb & 255) / 255.0, 1)
                                          ->CGColor());
  CGContextFillRect(ctx, CGRectMake(0, 0, width, height));
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return UIImagePNGRepresentation(image).bytes();
}

}  // namespace inkmoor_test
