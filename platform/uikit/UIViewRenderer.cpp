#include "platform/uikit/UIViewRenderer.h"

#include <algorithm>
#include <array>

#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_current_context.h"
#include "platform/cg/cg_image_codec.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIWindow.h"

namespace {
// Bounds outline with the layer's corner radius on its masked corners.
CGPathRef roundedPath(CGRect r, CGFloat radius, unsigned corners) {
  auto path = CGPathCreateMutable();
  radius = std::min({radius, r.size.width / 2, r.size.height / 2});
  if (radius <= 0) {
    CGPathAddRect(path, nullptr, r);
    return path;
  }
  const CGFloat k = 0.5522847498 * radius;
  CGFloat x0 = CGRectGetMinX(r), y0 = CGRectGetMinY(r), x1 = CGRectGetMaxX(r), y1 = CGRectGetMaxY(r);
  auto rad = [&](unsigned bit) { return (corners & bit) ? radius : 0.0; };
  CGFloat tl = rad(kCALayerMinXMinYCorner), tr = rad(kCALayerMaxXMinYCorner);
  CGFloat bl = rad(kCALayerMinXMaxYCorner), br = rad(kCALayerMaxXMaxYCorner);
  auto kk = [&](CGFloat c) { return c > 0 ? k : 0.0; };
  CGPathMoveToPoint(path, nullptr, x0 + tl, y0);
  CGPathAddLineToPoint(path, nullptr, x1 - tr, y0);
  if (tr > 0) CGPathAddCurveToPoint(path, nullptr, x1 - tr + kk(tr), y0, x1, y0 + tr - kk(tr), x1, y0 + tr);
  CGPathAddLineToPoint(path, nullptr, x1, y1 - br);
  if (br > 0) CGPathAddCurveToPoint(path, nullptr, x1, y1 - br + kk(br), x1 - br + kk(br), y1, x1 - br, y1);
  CGPathAddLineToPoint(path, nullptr, x0 + bl, y1);
  if (bl > 0) CGPathAddCurveToPoint(path, nullptr, x0 + bl - kk(bl), y1, x0, y1 - bl + kk(bl), x0, y1 - bl);
  CGPathAddLineToPoint(path, nullptr, x0, y0 + tl);
  if (tl > 0) CGPathAddCurveToPoint(path, nullptr, x0, y0 + tl - kk(tl), x0 + tl - kk(tl), y0, x0 + tl, y0);
  CGPathCloseSubpath(path);
  return path;
}

void fillPath(const CGContextRef& ctx, const CGPathRef& path, const CGColorRef& color) {
  CGContextSaveGState(ctx);
  CGContextSetFillColorWithColor(ctx, color);
  CGContextBeginPath(ctx);
  CGContextAddPath(ctx, path);
  CGContextFillPath(ctx);
  CGContextRestoreGState(ctx);
}

void drawShadow(const CGContextRef& ctx, const CALayer& layer, const CGPathRef& outline) {
  if (layer.shadowOpacity() <= 0 || !layer.shadowColor()) return;
  CGPathRef shape = layer.shadowPath() ? layer.shadowPath() : outline;
  CGContextSaveGState(ctx);
  CGContextTranslateCTM(ctx, layer.shadowOffset().width, layer.shadowOffset().height);
  fillPath(ctx, shape, CGColorCreateCopyWithAlpha(layer.shadowColor(),
                                                  layer.shadowColor()->alpha() * layer.shadowOpacity()));
  CGContextRestoreGState(ctx);
}

void drawBorder(const CGContextRef& ctx, const CALayer& layer) {
  CGFloat w = layer.borderWidth();
  if (w <= 0 || !layer.borderColor()) return;
  CGRect inner = CGRectInset(layer.bounds(), w / 2, w / 2);
  if (CGRectIsNull(inner)) return;
  CGContextSaveGState(ctx);
  CGContextSetStrokeColorWithColor(ctx, layer.borderColor());
  CGContextSetLineWidth(ctx, w);
  CGContextBeginPath(ctx);
  CGContextAddPath(ctx, roundedPath(inner, std::max<CGFloat>(0, layer.cornerRadius() - w / 2), layer.maskedCorners()));
  CGContextStrokePath(ctx);
  CGContextRestoreGState(ctx);
}

// The look a layer gives its bounds, before any content.
void drawLayerBackground(const CGContextRef& ctx, const CALayer& layer, const CGPathRef& outline) {
  drawShadow(ctx, layer, outline);
  if (layer.backgroundColor()) fillPath(ctx, outline, layer.backgroundColor());
}

void drawFreeLayer(const CGContextRef& ctx, const std::shared_ptr<CALayer>& layer) {
  if (layer->isHidden() || layer->opacity() <= 0) return;
  CGContextSaveGState(ctx);
  CGContextConcatCTM(ctx, layer->affineTransformToSuperlayer());
  CGContextSetAlpha(ctx, ctx->gstate().alpha * layer->opacity());
  auto outline = roundedPath(layer->bounds(), layer->cornerRadius(), layer->maskedCorners());
  drawLayerBackground(ctx, *layer, outline);
  if (layer->masksToBounds()) {
    CGContextBeginPath(ctx);
    CGContextAddPath(ctx, outline);
    CGContextClip(ctx);
  }
  if (layer->contents()) UIDrawImageInRect(ctx, layer->contents(), layer->bounds());
  layer->drawInContext(ctx);
  for (auto& sub : layer->sublayers()) drawFreeLayer(ctx, sub);
  drawBorder(ctx, *layer);
  CGContextRestoreGState(ctx);
}
}  // namespace

void UIDrawImageInRect(const CGContextRef& ctx, const CGImageRef& image, CGRect rect) {
  if (!ctx || !image) return;
  CGContextSaveGState(ctx);
  CGContextTranslateCTM(ctx, rect.origin.x, rect.origin.y + rect.size.height);
  CGContextScaleCTM(ctx, 1, -1);
  CGContextDrawImage(ctx, CGRectMake(0, 0, rect.size.width, rect.size.height), image);
  CGContextRestoreGState(ctx);
}

void UIDrawResizableImageInRect(const CGContextRef& ctx, const UIImage& image, CGRect rect) {
  const CGImageRef& cg = image.CGImage();
  UIEdgeInsets caps = image.capInsets();
  if (!ctx || !cg) return;
  if (caps.top == 0 && caps.left == 0 && caps.bottom == 0 && caps.right == 0) {
    UIDrawImageInRect(ctx, cg, rect);
    return;
  }
  const CGFloat scale = image.scale() > 0 ? image.scale() : 1;
  const CGFloat pw = static_cast<CGFloat>(CGImageGetWidth(cg)), ph = static_cast<CGFloat>(CGImageGetHeight(cg));
  // Source edges in pixels and target edges in points, each clamped so the
  // caps never overlap (a rectangle smaller than the caps shrinks them).
  auto cuts = [](CGFloat a, CGFloat b, CGFloat total) {
    a = std::clamp<CGFloat>(a, 0, total);
    b = std::clamp<CGFloat>(b, 0, total - a);
    return std::array<CGFloat, 4>{0, a, total - b, total};
  };
  auto sx = cuts(caps.left * scale, caps.right * scale, pw), sy = cuts(caps.top * scale, caps.bottom * scale, ph);
  CGFloat l = std::min(caps.left, rect.size.width / 2), r = std::min(caps.right, rect.size.width / 2);
  CGFloat t = std::min(caps.top, rect.size.height / 2), b = std::min(caps.bottom, rect.size.height / 2);
  auto dx = cuts(l, r, rect.size.width), dy = cuts(t, b, rect.size.height);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      CGRect src = CGRectMake(sx[j], sy[i], sx[j + 1] - sx[j], sy[i + 1] - sy[i]);
      // Caps that meet leave no middle: the pixels where they meet stretch.
      if (j == 1 && src.size.width <= 0) src = CGRectMake(std::min(sx[1], pw - 1), src.origin.y, 1, src.size.height);
      if (i == 1 && src.size.height <= 0) src = CGRectMake(src.origin.x, std::min(sy[1], ph - 1), src.size.width, 1);
      CGRect dst = CGRectMake(rect.origin.x + dx[j], rect.origin.y + dy[i], dx[j + 1] - dx[j], dy[i + 1] - dy[i]);
      if (src.size.width <= 0 || src.size.height <= 0 || dst.size.width <= 0 || dst.size.height <= 0) continue;
      UIDrawImageInRect(ctx, CGImageCreateWithImageInRect(cg, src), dst);
    }
  }
}

namespace {

// Saves the context's state and moves it into the view's coordinates with the
// view's opacity; a root is drawn from its bounds' origin.
void enterView(const CGContextRef& ctx, UIView& view, bool asRoot) {
  CGContextSaveGState(ctx);
  if (asRoot) {
    CGContextTranslateCTM(ctx, -view.bounds().origin.x, -view.bounds().origin.y);
  } else {
    CGContextConcatCTM(ctx, view.layer()->affineTransformToSuperlayer());
  }
  CGContextSetAlpha(ctx, ctx->gstate().alpha * view.alpha());
  view.layoutSublayersOfLayer(view.layer());
}

void clipToOutline(const CGContextRef& ctx, const CALayer& layer, const CGPathRef& outline) {
  if (!layer.masksToBounds()) return;
  CGContextBeginPath(ctx);
  CGContextAddPath(ctx, outline);
  CGContextClip(ctx);
}

// What the view paints itself: its layer's contents, its drawRect and the
// layers added to it without views.
void paintOwnContent(const CGContextRef& ctx, UIView& view, CGRect bounds) {
  const CALayer& layer = *view.layer();
  if (layer.contents()) UIDrawImageInRect(ctx, layer.contents(), bounds);
  if (view.drawsContent()) {
    cg_push_context(ctx);
    view.drawRect(bounds);
    cg_pop_context();
  }
  view.clearNeedsDisplay();
  for (auto& sub : layer.sublayers()) drawFreeLayer(ctx, sub);
}

}  // namespace

void UIViewRenderInContext(const std::shared_ptr<UIView>& view, const CGContextRef& ctx, bool asRoot) {
  // A root is drawn when asked even if hidden (a window not yet shown).
  if (!view || !ctx || (view->isHidden() && !asRoot) || view->alpha() <= 0) return;
  const CALayer& layer = *view->layer();
  enterView(ctx, *view, asRoot);
  CGRect bounds = view->bounds();
  auto outline = roundedPath(bounds, layer.cornerRadius(), layer.maskedCorners());
  drawLayerBackground(ctx, layer, outline);
  clipToOutline(ctx, layer, outline);
  paintOwnContent(ctx, *view, bounds);
  auto subviews = view->subviews();
  for (auto& sub : subviews) UIViewRenderInContext(sub, ctx, false);
  drawBorder(ctx, layer);
  CGContextRestoreGState(ctx);
}

namespace {

// Where a painting around a cut view stands: it paints only on its own side
// of the cut.
struct RenderCut {
  const UIView* cut;
  bool above;
  bool passed = false;
  bool paints() const { return above == passed; }
};

void renderAroundCut(const std::shared_ptr<UIView>& view, const CGContextRef& ctx, bool asRoot, RenderCut& cut) {
  if (!view || (view->isHidden() && !asRoot) || view->alpha() <= 0) return;
  if (view.get() == cut.cut) {
    cut.passed = true;
    return;
  }
  if (cut.passed && !cut.above) return;
  const CALayer& layer = *view->layer();
  enterView(ctx, *view, asRoot);
  const CGRect bounds = view->bounds();
  auto outline = roundedPath(bounds, layer.cornerRadius(), layer.maskedCorners());
  if (cut.paints()) drawLayerBackground(ctx, layer, outline);
  clipToOutline(ctx, layer, outline);
  if (cut.paints()) paintOwnContent(ctx, *view, bounds);
  auto subviews = view->subviews();
  for (auto& sub : subviews) renderAroundCut(sub, ctx, false, cut);
  if (cut.paints()) drawBorder(ctx, layer);
  CGContextRestoreGState(ctx);
}

}  // namespace

void UIViewRenderAroundView(const std::shared_ptr<UIView>& root, const UIView* cut, UIViewRenderPart part,
                            const CGContextRef& ctx) {
  if (!root || !ctx) return;
  RenderCut state{cut, part == UIViewRenderPart::kAbove};
  renderAroundCut(root, ctx, true, state);
}

CGImageRef UIViewRenderImage(const std::shared_ptr<UIView>& view, CGFloat scale, bool opaque) {
  if (!view) return nullptr;
  view->layoutIfNeeded();
  CGSize size = view->bounds().size;
  size_t w = static_cast<size_t>(std::max<CGFloat>(1, std::ceil(size.width * scale)));
  size_t h = static_cast<size_t>(std::max<CGFloat>(1, std::ceil(size.height * scale)));
  auto ctx = CGBitmapContextCreate(nullptr, w, h, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                   kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  if (!ctx) return nullptr;
  if (opaque) {
    CGContextSetRGBFillColor(ctx, 1, 1, 1, 1);
    CGContextFillRect(ctx, CGRectMake(0, 0, w, h));
  }
  // y-down points over the y-up bitmap.
  CGContextTranslateCTM(ctx, 0, static_cast<CGFloat>(h));
  CGContextScaleCTM(ctx, scale, -scale);
  UIViewRenderInContext(view, ctx, true);
  return CGBitmapContextCreateImage(ctx);
}

bool UIViewWritePNG(const std::shared_ptr<UIView>& view, const std::string& path, CGFloat scale) {
  auto image = UIViewRenderImage(view, scale);
  NSBytes bytes;
  return image && cg_png_encode(image, bytes) && ns_data_write_to_file(bytes, path, /*atomically=*/false);
}

std::shared_ptr<UIView> UIView::snapshotViewAfterScreenUpdates(bool) {
  auto self = sharedView();
  auto snapshot = UIView::make(frame());
  snapshot->setBounds(CGRectMake(0, 0, bounds().size.width, bounds().size.height));
  auto screenScale = window() ? window()->screen()->scale() : 1.0;
  snapshot->layer()->setContents(UIViewRenderImage(self, screenScale));
  return snapshot;
}

bool UIView::drawViewHierarchyInRect(CGRect rect, bool) {
  auto ctx = cg_current_context();
  CGSize size = bounds().size;
  if (!ctx || size.width <= 0 || size.height <= 0) return false;
  layoutIfNeeded();
  CGContextSaveGState(ctx);
  CGContextTranslateCTM(ctx, rect.origin.x, rect.origin.y);
  CGContextScaleCTM(ctx, rect.size.width / size.width, rect.size.height / size.height);
  UIViewRenderInContext(sharedView(), ctx, true);
  CGContextRestoreGState(ctx);
  return true;
}
