#include "util/view_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/cg/cg_bitmap_context.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewRenderer.h"

std::shared_ptr<UIResponder> tr_activeResponder(const std::shared_ptr<UIResponder>& responder) {
  if (!responder) return nullptr;
  if (responder->isFirstResponder()) return responder;
  auto view = std::dynamic_pointer_cast<UIView>(responder);
  if (!view) return nullptr;
  for (auto& sub : view->subviews()) {
    if (auto found = tr_activeResponder(sub)) return found;
  }
  return nullptr;
}

std::shared_ptr<UIView> huntedSubviewWithClassName(const std::shared_ptr<UIView>& view, const std::string& name) {
  if (!view) return nullptr;
  if (view->className() == name) return view;
  for (auto& sub : view->subviews()) {
    if (auto found = huntedSubviewWithClassName(sub, name)) return found;
  }
  return nullptr;
}

void debugSubviews(const std::shared_ptr<UIView>& view, int depth) {
  if (!view) return;
  if (depth == 0) std::printf("\n\n\n");
  std::string dashes;
  for (int i = 0; i <= depth; ++i) dashes += "--";
  std::printf("%s %s\n", dashes.c_str(), view->className().c_str());
  for (auto& sub : view->subviews()) debugSubviews(sub, depth + 1);
  if (depth == 0) std::printf("\n\n\n");
  std::fflush(stdout);
}

std::shared_ptr<UIImage> snapshotImageWithClearedRect(const std::shared_ptr<UIView>& view, CGRect cleared) {
  if (!view) return nullptr;
  CGFloat scale = UIScreen::mainScreen()->scale() == 2 ? 2 : 1;
  CGSize size = view->bounds().size;
  size_t w = static_cast<size_t>(std::max<CGFloat>(1, std::ceil(size.width * scale)));
  size_t h = static_cast<size_t>(std::max<CGFloat>(1, std::ceil(size.height * scale)));
  auto ctx = CGBitmapContextCreate(nullptr, w, h, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                   kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  if (!ctx) return nullptr;
  CGContextTranslateCTM(ctx, 0, static_cast<CGFloat>(h));
  CGContextScaleCTM(ctx, scale, -scale);
  view->layoutIfNeeded();
  UIViewRenderInContext(view, ctx, true);
  if (!CGRectIsNull(cleared)) CGContextClearRect(ctx, cleared);
  return UIImage::imageWithCGImage(CGBitmapContextCreateImage(ctx), scale);
}

std::shared_ptr<UIImage> snapshotImage(const std::shared_ptr<UIView>& view) {
  return snapshotImageWithClearedRect(view, CGRectNull);
}
