#pragma once
// What a desktop window shows of a toolkit window: its pixels, kept up to
// date a frame at a time and redrawn only where something changed. The
// canvas (the first visible Metal view) is copied from its layer's
// presented frames through the view's transform, between two cached
// paintings of the view tree: what lies below the canvas and what lies
// above it. Those are painted again only when the tree looks different
// (a view moved, shown, hidden, faded or asked to draw again); otherwise a
// frame costs the canvas's changed region alone.
//
//   UIWindowFrame frame(window);
//   CGRect changed = frame.update();   // pixels to show anew (null: none)
//   show(frame.pixels(), frame.width(), frame.height(), changed);
//
// Pixels are premultiplied BGRA in 32-bit words (0xAARRGGBB), one per
// window point. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/cg/cg_affine_transform.h"
#include "platform/cg/cg_context.h"
#include "platform/uikit/UIWindow.h"

class MTKView;

class UIWindowFrame {
 public:
  explicit UIWindowFrame(std::shared_ptr<UIWindow> window);

  // Runs pending layout, then brings the pixels up to date; returns the
  // integral rectangle that changed (CGRectNull when nothing did).
  CGRect update();
  // Every pixel is painted again at the next update (the display lost
  // what it showed).
  void invalidate() { whole_ = true; }

  const uint32_t* pixels() const { return pixels_.data(); }
  size_t width() const { return width_; }
  size_t height() const { return height_; }
  // How many updates painted the view tree again (tests and benchmarks).
  uint64_t treePaints() const { return treePaints_; }

 private:
  // A digest of everything in the tree that changes how it is painted,
  // outside the Metal view's own content.
  uint64_t treeDigest(const std::shared_ptr<UIView>& view, uint64_t h) const;
  std::shared_ptr<MTKView> findMetalView(const std::shared_ptr<UIView>& view) const;
  CGAffineTransform viewToWindow(const UIView& view) const;
  void resize();
  void paintTree();
  // Writes below, canvas and above into `rect` of the pixels.
  void compose(CGRect rect);
  void composeCanvas(CGRect rect);

  std::shared_ptr<UIWindow> window_;
  size_t width_ = 0, height_ = 0;
  std::vector<uint32_t> pixels_, below_, above_;
  std::shared_ptr<MTKView> canvas_;
  CGAffineTransform canvasToWindow_ = CGAffineTransformIdentity;
  std::vector<uint32_t> scratch_;
  uint64_t digest_ = 0;
  bool whole_ = true;
  uint64_t treePaints_ = 0;
};
