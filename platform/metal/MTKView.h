#pragma once
// The headless Metal view: a drawable surface that draws on demand through
// its delegate. It holds no window: the view toolkit places it and calls
// drawIfNeeded() once per run-loop pass (several setNeedsDisplay() calls
// coalesce into one draw). Drawable size is set by the owner (bounds x
// screen scale).
#include <memory>

#include "platform/metal/CAMetalLayer.h"
#include "platform/metal/MTLRenderPass.h"

class MTKView;

class MTKViewDelegate {
 public:
  virtual ~MTKViewDelegate() = default;
  virtual void drawInMTKView(MTKView& view) = 0;
  virtual void mtkView(MTKView& view, size_t width,
                       size_t height) = 0;  // drawable size will change
};

class MTKView {
 public:
  explicit MTKView(std::shared_ptr<MTLDevice> device);

  const std::shared_ptr<MTLDevice>& device() const { return device_; }
  const std::shared_ptr<CAMetalLayer>& layer() const { return layer_; }
  std::weak_ptr<MTKViewDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<MTKViewDelegate> delegate) { delegate_ = std::move(delegate); }

  MTLPixelFormat colorPixelFormat() const { return layer_->pixelFormat(); }
  void setColorPixelFormat(MTLPixelFormat format) { layer_->setPixelFormat(format); }
  MTLClearColor clearColor() const { return clearColor_; }
  void setClearColor(MTLClearColor color) { clearColor_ = color; }
  size_t drawableWidth() const { return layer_->drawableWidth(); }
  size_t drawableHeight() const { return layer_->drawableHeight(); }
  // Tells the delegate first when the size changes.
  void setDrawableSize(size_t width, size_t height);

  bool enableSetNeedsDisplay() const { return enableSetNeedsDisplay_; }
  void setEnableSetNeedsDisplay(bool enable) { enableSetNeedsDisplay_ = enable; }
  void setNeedsDisplay() { needsDisplay_ = true; }
  bool needsDisplay() const { return needsDisplay_; }
  // Draws once if setNeedsDisplay() was called since the last draw.
  bool drawIfNeeded();
  // Asks the delegate to draw now; the current drawable is released after.
  void draw();

  // The drawable of the draw in progress (made on first use), and a pass
  // descriptor over it: load Clear with clearColor, store Store. nullptr
  // while the drawable size is zero.
  std::shared_ptr<CAMetalDrawable> currentDrawable();
  std::shared_ptr<MTLRenderPassDescriptor> currentRenderPassDescriptor();

 private:
  std::shared_ptr<MTLDevice> device_;
  std::shared_ptr<CAMetalLayer> layer_;
  std::weak_ptr<MTKViewDelegate> delegate_;
  MTLClearColor clearColor_{0, 0, 0, 1};
  bool enableSetNeedsDisplay_ = false;
  bool needsDisplay_ = false;
  std::shared_ptr<CAMetalDrawable> drawable_;
};
