#include "platform/metal/MTKView.h"

#include "platform/metal/MTLDevice.h"
#include "platform/metal/MTLTexture.h"

MTKView::MTKView(std::shared_ptr<MTLDevice> device)
    : device_(std::move(device)), layer_(std::make_shared<CAMetalLayer>()) {
  layer_->setDevice(device_);
}

void MTKView::setDrawableSize(size_t width, size_t height) {
  if (width == layer_->drawableWidth() && height == layer_->drawableHeight()) return;
  if (auto d = delegate_.lock()) d->mtkView(*this, width, height);
  layer_->setDrawableSize(width, height);
}

bool MTKView::drawIfNeeded() {
  if (!needsDisplay_) return false;
  draw();
  return true;
}

void MTKView::draw() {
  needsDisplay_ = false;
  if (auto d = delegate_.lock()) d->drawInMTKView(*this);
  drawable_.reset();
}

std::shared_ptr<CAMetalDrawable> MTKView::currentDrawable() {
  if (!drawable_) drawable_ = layer_->nextDrawable();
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
