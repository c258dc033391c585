#include "platform/uikit/UIWindowFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_color.h"
#include "platform/metal/MTLTexture.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/MTKView.h"
#include "platform/uikit/UIViewRenderer.h"

namespace {

constexpr uint64_t kDigestBasis = 14695981039346656037ull, kDigestPrime = 1099511628211ull;

// FNV-style, a word at a time (the tree is hashed every frame).
uint64_t digestMix(uint64_t h, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (; size >= 8; size -= 8, p += 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    h = (h ^ word) * kDigestPrime;
  }
  for (; size > 0; size--, p++) h = (h ^ *p) * kDigestPrime;
  return h;
}
template <class T>
uint64_t digestMixValue(uint64_t h, const T& value) {
  return digestMix(h, &value, sizeof value);
}

// `top` over `bottom`, both premultiplied 0xAARRGGBB.
uint32_t pixelOver(uint32_t top, uint32_t bottom) {
  const uint32_t a = top >> 24;
  if (a == 255) return top;
  if (a == 0) return bottom;
  const uint32_t k = 255 - a;
  const uint32_t rb = ((bottom & 0x00ff00ffu) * k + 0x00800080u) >> 8 & 0x00ff00ffu;
  const uint32_t ag = ((bottom >> 8 & 0x00ff00ffu) * k + 0x00800080u) & 0xff00ff00u;
  return top + (rb | ag);
}

// The integral rectangle covering `r`, within `w` x `h`.
CGRect pixelRect(CGRect r, size_t w, size_t h) {
  if (CGRectIsNull(r) || CGRectIsEmpty(r)) return CGRectNull;
  const CGFloat x0 = std::max<CGFloat>(0, std::floor(r.origin.x)), y0 = std::max<CGFloat>(0, std::floor(r.origin.y));
  const CGFloat x1 = std::min<CGFloat>(CGFloat(w), std::ceil(r.origin.x + r.size.width));
  const CGFloat y1 = std::min<CGFloat>(CGFloat(h), std::ceil(r.origin.y + r.size.height));
  if (x1 <= x0 || y1 <= y0) return CGRectNull;
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace

UIWindowFrame::UIWindowFrame(std::shared_ptr<UIWindow> window) : window_(std::move(window)) {}

uint64_t UIWindowFrame::treeDigest(const std::shared_ptr<UIView>& view, uint64_t h) const {
  const CALayer& layer = *view->layer();
  h = digestMixValue(h, view.get());
  h = digestMixValue(h, view->center());
  h = digestMixValue(h, view->bounds());
  h = digestMixValue(h, view->transform());
  h = digestMixValue(h, view->isHidden());
  h = digestMixValue(h, view->alpha());
  h = digestMixValue(h, view->backgroundColor().get());
  h = digestMixValue(h, layer.backgroundColor().get());
  h = digestMixValue(h, layer.contents().get());
  if (!dynamic_cast<const MTKView*>(view.get())) h = digestMixValue(h, view->needsDisplay());
  for (const auto& sub : layer.sublayers()) {
    h = digestMixValue(h, sub.get());
    h = digestMixValue(h, sub->isHidden());
    h = digestMixValue(h, sub->contents().get());
    h = digestMixValue(h, sub->affineTransformToSuperlayer());
  }
  h = digestMixValue(h, view->subviews().size());
  // The window itself is shown even while hidden, as the renderer does.
  if (view->isHidden() && view != window_) return h;
  for (const auto& sub : view->subviews()) h = treeDigest(sub, h);
  return h;
}

std::shared_ptr<MTKView> UIWindowFrame::findMetalView(const std::shared_ptr<UIView>& view) const {
  if (!view || (view->isHidden() && view != window_) || view->alpha() <= 0) return nullptr;
  if (auto metal = std::dynamic_pointer_cast<MTKView>(view)) return metal;
  for (const auto& sub : view->subviews())
    if (auto metal = findMetalView(sub)) return metal;
  return nullptr;
}

CGAffineTransform UIWindowFrame::viewToWindow(const UIView& view) const {
  CGAffineTransform t = CGAffineTransformIdentity;
  for (const UIView* v = &view; v && v != window_.get(); v = v->superview().get())
    t = CGAffineTransformConcat(t, v->layer()->affineTransformToSuperlayer());
  return CGAffineTransformConcat(t, CGAffineTransformMakeTranslation(-window_->bounds().origin.x,
                                                                     -window_->bounds().origin.y));
}

void UIWindowFrame::resize() {
  const CGSize size = window_->bounds().size;
  const size_t w = size_t(std::max<CGFloat>(1, std::ceil(size.width)));
  const size_t h = size_t(std::max<CGFloat>(1, std::ceil(size.height)));
  if (w == width_ && h == height_) return;
  width_ = w;
  height_ = h;
  pixels_.assign(w * h, 0xff000000u);
  below_.assign(w * h, 0);
  above_.assign(w * h, 0);
  whole_ = true;
}

void UIWindowFrame::paintTree() {
  const auto paint = [this](std::vector<uint32_t>& into, UIViewRenderPart part, uint32_t ground) {
    std::fill(into.begin(), into.end(), ground);
    auto ctx = CGBitmapContextCreate(into.data(), width_, height_, 8, width_ * 4, CGColorSpaceCreateDeviceRGB(),
                                     kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    if (!ctx) return;
    CGContextTranslateCTM(ctx, 0, CGFloat(height_));
    CGContextScaleCTM(ctx, 1, -1);
    if (canvas_) {
      UIViewRenderAroundView(window_, canvas_.get(), part, ctx);
    } else if (part == UIViewRenderPart::kBelow) {
      UIViewRenderInContext(window_, ctx, true);
    }
  };
  // The desktop under a window that paints nothing is black.
  paint(below_, UIViewRenderPart::kBelow, 0xff000000u);
  paint(above_, UIViewRenderPart::kAbove, 0);
  treePaints_++;
}

CGRect UIWindowFrame::update() {
  window_->layoutIfNeeded();
  resize();
  canvas_ = findMetalView(window_);
  const uint64_t digest = treeDigest(window_, kDigestBasis);
  CGRect changed = CGRectNull;
  if (canvas_) {
    canvasToWindow_ = viewToWindow(*canvas_);
    const MTLRegion r = canvas_->metalLayer()->takePresentedChanges();
    const CGSize drawable = canvas_->drawableSize();
    const CGRect b = canvas_->bounds();
    if (r.size.width > 0 && r.size.height > 0 && drawable.width > 0 && drawable.height > 0) {
      const CGFloat sx = b.size.width / drawable.width, sy = b.size.height / drawable.height;
      const CGRect inView = CGRectMake(b.origin.x + r.origin.x * sx, b.origin.y + r.origin.y * sy,
                                       r.size.width * sx, r.size.height * sy);
      changed = CGRectInset(CGRectApplyAffineTransform(inView, canvasToWindow_), -1, -1);
    }
  }
  if (whole_ || digest != digest_) {
    whole_ = false;
    paintTree();
    // Painting clears the views' requests to draw again.
    digest_ = treeDigest(window_, kDigestBasis);
    changed = CGRectMake(0, 0, CGFloat(width_), CGFloat(height_));
  }
  changed = pixelRect(changed, width_, height_);
  if (!CGRectIsNull(changed)) compose(changed);
  return changed;
}

void UIWindowFrame::compose(CGRect rect) {
  const size_t x0 = size_t(rect.origin.x), y0 = size_t(rect.origin.y);
  const size_t w = size_t(rect.size.width), h = size_t(rect.size.height);
  for (size_t y = y0; y < y0 + h; y++)
    std::memcpy(&pixels_[y * width_ + x0], &below_[y * width_ + x0], w * 4);
  if (canvas_) composeCanvas(rect);
  for (size_t y = y0; y < y0 + h; y++) {
    uint32_t* out = &pixels_[y * width_];
    const uint32_t* top = &above_[y * width_];
    for (size_t x = x0; x < x0 + w; x++)
      if (top[x]) out[x] = pixelOver(top[x], out[x]);
  }
}

// Nearest drawable pixel under each window pixel's centre.
void UIWindowFrame::composeCanvas(CGRect rect) {
  const auto texture = canvas_->metalLayer()->lastPresentedTexture();
  const CGSize drawable = canvas_->drawableSize();
  const CGRect b = canvas_->bounds();
  if (!texture || drawable.width <= 0 || drawable.height <= 0 || b.size.width <= 0 || b.size.height <= 0) return;
  const size_t dw = std::min<size_t>(size_t(drawable.width), texture->width());
  const size_t dh = std::min<size_t>(size_t(drawable.height), texture->height());
  // Window points to drawable pixels.
  CGAffineTransform toPixels = CGAffineTransformConcat(
      CGAffineTransformInvert(canvasToWindow_),
      CGAffineTransformConcat(CGAffineTransformMakeTranslation(-b.origin.x, -b.origin.y),
                              CGAffineTransformMakeScale(drawable.width / b.size.width, drawable.height / b.size.height)));
  const CGRect source = pixelRect(CGRectInset(CGRectApplyAffineTransform(rect, toPixels), -1, -1), dw, dh);
  if (CGRectIsNull(source)) return;
  const size_t sx0 = size_t(source.origin.x), sy0 = size_t(source.origin.y);
  const size_t sw = size_t(source.size.width), sh = size_t(source.size.height);
  scratch_.resize(sw * sh);
  texture->getBytes(scratch_.data(), sw * 4, MTLRegionMake2D(sx0, sy0, sw, sh), 0);
  const size_t x0 = size_t(rect.origin.x), y0 = size_t(rect.origin.y);
  const size_t x1 = x0 + size_t(rect.size.width), y1 = y0 + size_t(rect.size.height);
  // Along a row the source point moves by the transform's first column.
  const CGFloat stepX = toPixels.a, stepY = toPixels.b;
  for (size_t y = y0; y < y1; y++) {
    uint32_t* out = &pixels_[y * width_];
    CGPoint p = CGPointApplyAffineTransform(CGPointMake(x0 + 0.5, y + 0.5), toPixels);
    for (size_t x = x0; x < x1; x++, p.x += stepX, p.y += stepY) {
      if (!(p.x >= CGFloat(sx0) && p.y >= CGFloat(sy0) && p.x < CGFloat(sx0 + sw) && p.y < CGFloat(sy0 + sh)))
        continue;
      const uint32_t c = scratch_[(size_t(p.y) - sy0) * sw + (size_t(p.x) - sx0)];
      out[x] = c >> 24 == 255 ? c : pixelOver(c, out[x]);
    }
  }
}
