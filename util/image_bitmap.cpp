// Standard bitmap contexts, the current UIKit context, and images made from
// raw bytes.
#include <cstring>
#include <vector>

#include "platform/cg/cg_bitmap_context.h"
#include "platform/uikit/UIGraphics.h"
#include "util/image.h"
#include "util/image_draw.h"

CGContextRef bitmap_context_create(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return nullptr;
  return CGBitmapContextCreate(nullptr, width, height, 8, size_t(width) * 4, CGColorSpaceCreateDeviceRGB(),
                               kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
}

void bitmap_context_release(CGContextRef& context) { context.reset(); }

CGContextRef graphics_get_current_context() { return UIGraphicsGetCurrentContext(); }

void graphics_push_context(CGContextRef context) { UIGraphicsPushContext(std::move(context)); }

void graphics_pop_context() { UIGraphicsPopContext(); }

void image_draw_upright(const CGContextRef& context, const UIImageRef& image, CGRect rect, CGFloat height) {
  if (!context || !image) return;
  CGContextSaveGState(context);
  CGContextTranslateCTM(context, 0, height);
  CGContextScaleCTM(context, 1, -1);
  UIGraphicsPushContext(context);
  image->drawInRect(rect);
  UIGraphicsPopContext();
  CGContextRestoreGState(context);
}

CGContextRef image_gray_over_white(const UIImageRef& image) {
  if (!image) return nullptr;
  CGSize size = image->size();
  auto w = size_t(size.width), h = size_t(size.height);
  if (w == 0 || h == 0) return nullptr;
  CGContextRef gray = CGBitmapContextCreate(nullptr, w, h, 8, w, CGColorSpaceCreateDeviceGray(), kCGImageAlphaNone);
  if (!gray) return nullptr;
  auto* bytes = static_cast<uint8_t*>(CGBitmapContextGetData(gray));
  for (size_t y = 0; y < h; ++y) std::memset(bytes + y * CGBitmapContextGetBytesPerRow(gray), 255, w);
  image_draw_upright(gray, image, CGRectMake(0, 0, CGFloat(w), CGFloat(h)), CGFloat(h));
  return gray;
}

UIImageRef image_from_gray_bytes(const uint8_t* bytes, uint32_t width, uint32_t height) {
  if (!bytes || width == 0 || height == 0) return nullptr;
  CGContextRef c = CGBitmapContextCreate(const_cast<uint8_t*>(bytes), width, height, 8, width,
                                         CGColorSpaceCreateDeviceGray(), kCGImageAlphaNone);
  if (!c) return nullptr;
  return UIImage::imageWithCGImage(CGBitmapContextCreateImage(c), 1);
}

CGImageRef checkerboard_image_create(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return nullptr;
  std::vector<uint8_t> bytes(size_t(width) * height * 4);
  uint8_t* p = bytes.data();
  for (uint32_t i = 0; i < height; ++i) {
    for (uint32_t j = 0; j < width; ++j, p += 4) {
      uint8_t v = ((i ^ j) & 8) ? 255 : 240;
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  }
  CGDataProviderRef provider = CGDataProviderCreateWithBytes(std::move(bytes));
  return CGImageCreate(width, height, 8, 32, size_t(width) * 4, CGColorSpaceCreateDeviceRGB(),
                       kCGImageAlphaPremultipliedLast, provider, nullptr, false, kCGRenderingIntentDefault);
}
