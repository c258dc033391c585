#include "platform/uikit/UIGraphics.h"

#include <cmath>
#include <vector>

#include "platform/base/im_log.h"
#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_current_context.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIScreen.h"

namespace {

struct ImageContext {
  CGContextRef context;
  CGFloat scale;
};

std::vector<ImageContext>& imageContexts() {
  thread_local std::vector<ImageContext> s;
  return s;
}

const ImageContext* currentImageContext() {
  CGContextRef current = cg_current_context();
  auto& s = imageContexts();
  if (!current || s.empty() || s.back().context != current) return nullptr;
  return &s.back();
}

}  // namespace

void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale) {
  if (scale <= 0) {
    auto screen = UIScreen::mainScreen();
    scale = screen && screen->scale() > 0 ? screen->scale() : 1;
  }
  double w = std::ceil(size.width * scale), h = std::ceil(size.height * scale);
  CGContextRef c;
  if (w >= 1 && h >= 1 && w <= 32768 && h <= 32768) {
    CGBitmapInfo info =
        kCGBitmapByteOrder32Little | (opaque ? kCGImageAlphaNoneSkipFirst : kCGImageAlphaPremultipliedFirst);
    c = CGBitmapContextCreate(nullptr, size_t(w), size_t(h), 8, 0, CGColorSpaceCreateDeviceRGB(), info);
  }
  if (!c) {
    im_log("UIGraphicsBeginImageContext() failed to allocate a bitmap context: size={%g, %g}, scale=%g", size.width,
           size.height, scale);
    return;
  }
  CGContextTranslateCTM(c, 0, h);
  CGContextScaleCTM(c, scale, -scale);
  imageContexts().push_back({c, scale});
  cg_push_context(c);
}

void UIGraphicsBeginImageContext(CGSize size) { UIGraphicsBeginImageContextWithOptions(size, false, 1); }

CGContextRef UIGraphicsGetCurrentContext() { return cg_current_context(); }
void UIGraphicsPushContext(CGContextRef context) {
  if (context) cg_push_context(std::move(context));
}
void UIGraphicsPopContext() { cg_pop_context(); }

std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext() {
  const ImageContext* ic = currentImageContext();
  if (!ic) return nullptr;
  return UIImage::imageWithCGImage(CGBitmapContextCreateImage(ic->context), ic->scale);
}

void UIGraphicsEndImageContext() {
  if (!currentImageContext()) {
    im_log("UIGraphicsEndImageContext: the current context is not an image context");
    return;
  }
  imageContexts().pop_back();
  cg_pop_context();
}
