#include "platform/uikit/MTKView.h"

#include <cmath>

#include "platform/dispatch/dispatch.h"
#include "platform/metal/MTLDevice.h"
#include "platform/metal/MTLTexture.h"

MTKView::MTKView(CGRect frame, std::shared_ptr<MTLDevice> device)
    : UIView(frame), metalLayer_(std::make_shared<CAMetalLayer>()) {
  setDevice(std::move(device));
  clearNeedsDisplay();  // a Metal view draws only when asked
  followBounds();
}

void MTKView::setDevice(std::shared_ptr<MTLDevice> device) {
  device_ = std::move(device);
  if (device_) metalLayer_->setDevice(device_);
}

CGSize MTKView::drawableSize() const {
  return CGSizeMake(CGFloat(metalLayer_->drawableWidth()), CGFloat(metalLayer_->drawableHeight()));
}

void MTKView::setDrawableSize(CGSize size) {
  const size_t w = size.width > 0 ? size_t(size.width) : 0;
  const size_t h = size.height > 0 ? size_t(size.height) : 0;
  if (w == metalLayer_->drawableWidth() && h == metalLayer_->drawableHeight()) return;
  if (auto d = delegate_.lock()) d->mtkView(*this, w, h);
  metalLayer_->setDrawableSize(w, h);
}

void MTKView::setAutoResizeDrawable(bool resize) {
  autoResizeDrawable_ = resize;
  followBounds();
}

void MTKView::setFrame(CGRect frame) {
  UIView::setFrame(frame);
  followBounds();
}

void MTKView::setBounds(CGRect bounds) {
  UIView::setBounds(bounds);
  followBounds();
}

void MTKView::followBounds() {
  if (!autoResizeDrawable_) return;
  const CGSize size = bounds().size;
  const CGFloat scale = contentScaleFactor();
  setDrawableSize(CGSizeMake(std::floor(size.width * scale), std::floor(size.height * scale)));
}

void MTKView::setNeedsDisplay() {
  UIView::setNeedsDisplay();
  if (!enableSetNeedsDisplay_ || drawQueued_) return;
  std::weak_ptr<UIResponder> weak = weak_from_this();
  if (weak.expired()) return;  // still being built: the next request queues the draw
  drawQueued_ = true;
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (auto self = std::static_pointer_cast<MTKView>(weak.lock())) {
      self->drawQueued_ = false;
      self->drawIfNeeded();
    }
  });
}

void MTKView::setNeedsDisplayInRect(CGRect) { MTKView::setNeedsDisplay(); }

bool MTKView::drawIfNeeded() {
  if (!needsDisplay()) return false;
  draw();
  return true;
}

void MTKView::draw() {
  clearNeedsDisplay();
  if (auto d = delegate_.lock()) {
    d->drawInMTKView(*this);
  } else {
    drawRect(bounds());
  }
  drawable_.reset();
}

std::shared_ptr<CAMetalDrawable> MTKView::currentDrawable() {
  if (!drawable_) drawable_ = metalLayer_->nextDrawable();
  return drawable_;
}

std::shared_ptr<MTLRenderPassDescriptor> MTKView::currentRenderPassDescriptor() {
  auto drawable = currentDrawable();
  if (!drawable) return nullptr;
  auto desc = std::make_shared<MTLRenderPassDescriptor>();
  auto& c = desc->colorAttachments[0];
  c.texture = drawable->texture();
  c.loadAction = MTLLoadActionClear;
  c.storeAction = MTLStoreActionStore;
  c.clearColor = clearColor_;
  return desc;
}
