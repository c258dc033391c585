#pragma once
// MTKView: a view whose content is drawn with Metal into the drawables of
// its CAMetalLayer. With enableSetNeedsDisplay (the mode the canvas runs
// in, paused), it draws on demand: setNeedsDisplay queues one draw on the
// main run loop's next turn, and further requests before that turn are
// served by the same draw. A draw asks the delegate (drawInMTKView) or,
// without one, the view's own drawRect. The layer records the presented
// frames, which tests read (CAMetalLayer::lastPresentedTexture).
//
//   auto view = std::make_shared<MyMetalView>(CGRectMake(0, 0, 320, 240), MTLCreateSystemDefaultDevice());
//   view->setPaused(true);
//   view->setEnableSetNeedsDisplay(true);
//   view->setNeedsDisplay();        // drawRect runs at the next run-loop turn
//
// There is no display link: a view that is not paused does not draw by
// itself. The tree renderer does not draw Metal content (drawsContent is
// false). Main thread only.
#include <memory>

#include "platform/metal/CAMetalLayer.h"
#include "platform/metal/MTLRenderPass.h"
#include "platform/uikit/UIView.h"

class MTKView;

class MTKViewDelegate {
 public:
  virtual ~MTKViewDelegate() = default;
  virtual void drawInMTKView(MTKView& view) = 0;
  // The drawable size is about to change to width x height.
  virtual void mtkView(MTKView& view, size_t width, size_t height) = 0;
};

class MTKView : public UIView {
 public:
  MTKView(CGRect frame, std::shared_ptr<MTLDevice> device);
  // A view without a frame, for an owner that draws through it and sets
  // the drawable size itself.
  explicit MTKView(std::shared_ptr<MTLDevice> device) : MTKView(CGRectZero, std::move(device)) {}
  std::string className() const override { return "MTKView"; }

  const std::shared_ptr<MTLDevice>& device() const { return device_; }
  void setDevice(std::shared_ptr<MTLDevice> device);
  const std::shared_ptr<CAMetalLayer>& metalLayer() const { return metalLayer_; }
  std::weak_ptr<MTKViewDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<MTKViewDelegate> delegate) { delegate_ = std::move(delegate); }

  MTLPixelFormat colorPixelFormat() const { return metalLayer_->pixelFormat(); }
  void setColorPixelFormat(MTLPixelFormat format) { metalLayer_->setPixelFormat(format); }
  MTLClearColor clearColor() const { return clearColor_; }
  void setClearColor(MTLClearColor color) { clearColor_ = color; }
  bool framebufferOnly() const { return metalLayer_->framebufferOnly(); }
  void setFramebufferOnly(bool only) { metalLayer_->setFramebufferOnly(only); }

  // Pixels of the drawables. Setting a new size tells the delegate first.
  CGSize drawableSize() const;
  void setDrawableSize(CGSize size);
  void setDrawableSize(size_t width, size_t height) {
    setDrawableSize(CGSizeMake(CGFloat(width), CGFloat(height)));
  }
  // While set (the default), the drawable size follows the bounds times
  // the content scale.
  bool autoResizeDrawable() const { return autoResizeDrawable_; }
  void setAutoResizeDrawable(bool resize);
  void setFrame(CGRect frame) override;
  void setBounds(CGRect bounds) override;

  bool isPaused() const { return paused_; }
  void setPaused(bool paused) { paused_ = paused; }
  bool enableSetNeedsDisplay() const { return enableSetNeedsDisplay_; }
  void setEnableSetNeedsDisplay(bool enable) { enableSetNeedsDisplay_ = enable; }
  // Kept for the platform's frame pacing; nothing here reads it.
  long preferredFramesPerSecond() const { return preferredFramesPerSecond_; }
  void setPreferredFramesPerSecond(long fps) { preferredFramesPerSecond_ = fps; }

  // With enableSetNeedsDisplay: marks the view and queues a draw (once per
  // run-loop turn); otherwise only marks it.
  void setNeedsDisplay() override;
  void setNeedsDisplayInRect(CGRect rect) override;
  // Draws once if the view was marked since its last draw.
  bool drawIfNeeded();
  // Draws now; the current drawable is released afterwards.
  void draw();

  // The drawable of the draw in progress (taken from the layer on first
  // use), and a pass over it: load Clear with the clear colour, store
  // Store. nullptr while the drawable size is zero.
  std::shared_ptr<CAMetalDrawable> currentDrawable();
  std::shared_ptr<MTLRenderPassDescriptor> currentRenderPassDescriptor();

 private:
  void followBounds();

  std::shared_ptr<MTLDevice> device_;
  std::shared_ptr<CAMetalLayer> metalLayer_;
  std::weak_ptr<MTKViewDelegate> delegate_;
  MTLClearColor clearColor_{0, 0, 0, 1};
  bool autoResizeDrawable_ = true;
  bool paused_ = false;
  bool enableSetNeedsDisplay_ = false;
  long preferredFramesPerSecond_ = 60;
  bool drawQueued_ = false;
  std::shared_ptr<CAMetalDrawable> drawable_;
};
