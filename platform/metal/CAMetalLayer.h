#pragma once
// The headless drawable surface: a layer hands out one texture per frame
// (BGRA8 or its sRGB variant); presenting a drawable records it as the
// layer's last presented frame, which tests and screenshots read or save
// as PNG. Like the platform's layer it keeps a small pool of drawable
// textures and hands out one that nobody else holds any more (its pixels
// are those of an older frame); only when every pooled texture is still
// held does it make a new one, so a frame never waits for a drawable.
// A drawer that brought only part of a drawable up to date says which part
// changed since the frame presented before it, and the layer keeps the
// union of those regions for the screen that shows its frames.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/metal/metal_types.h"

class MTLDevice;
class MTLTexture;
class CAMetalLayer;

class CAMetalDrawable : public std::enable_shared_from_this<CAMetalDrawable> {
 public:
  CAMetalDrawable(std::weak_ptr<CAMetalLayer> layer, std::shared_ptr<MTLTexture> texture,
                  uint64_t frame);
  const std::shared_ptr<MTLTexture>& texture() const { return texture_; }
  std::shared_ptr<CAMetalLayer> layer() const { return layer_.lock(); }
  // The same without taking a reference (to compare owners).
  const std::weak_ptr<CAMetalLayer>& weakLayer() const { return layer_; }
  uint64_t drawableID() const { return frame_; }
  // Presents now (command buffers call this when they complete).
  void present();
  bool isPresented() const { return presented_.load(); }
  // The part of the texture that differs from the frame presented before
  // this one; the whole texture unless the drawer says less. Before present.
  void setChangedRegion(const MTLRegion& region) { changed_ = region; }
  const MTLRegion& changedRegion() const { return changed_; }

 private:
  std::weak_ptr<CAMetalLayer> layer_;
  std::shared_ptr<MTLTexture> texture_;
  uint64_t frame_;
  MTLRegion changed_;
  std::atomic<bool> presented_{false};
};

class CAMetalLayer : public std::enable_shared_from_this<CAMetalLayer> {
 public:
  CAMetalLayer();
  std::shared_ptr<MTLDevice> device() const;
  void setDevice(std::shared_ptr<MTLDevice> device);
  MTLPixelFormat pixelFormat() const;
  // BGRA8Unorm or BGRA8Unorm_sRGB.
  void setPixelFormat(MTLPixelFormat format);
  size_t drawableWidth() const;
  size_t drawableHeight() const;
  void setDrawableSize(size_t width, size_t height);
  // Drawable textures are only rendered to (not sampled): true by default.
  bool framebufferOnly() const;
  void setFramebufferOnly(bool framebufferOnly);
  // Textures kept for reuse.
  static constexpr size_t kMaximumDrawableCount = 3;

  // A render-target texture of the drawable size and format: a pooled one
  // that nobody holds, else a new one; nullptr while a side is 0.
  std::shared_ptr<CAMetalDrawable> nextDrawable();

  // ---- presentation record ----
  uint64_t presentedCount() const;
  std::shared_ptr<MTLTexture> lastPresentedTexture() const;
  // The changed region of the last presented frame.
  MTLRegion lastPresentedRegion() const;
  // The union of the changed regions presented since the last call (the
  // whole drawable at first and after a change of size or format): what a
  // screen showing the frames must copy anew. Empty when nothing changed.
  MTLRegion takePresentedChanges();
  // Writes the last presented frame as an 8-bit RGBA PNG (straight alpha);
  // false when nothing was presented or the file cannot be written.
  bool saveLastPresentedPNG(const std::string& path) const;

  void didPresent(const std::shared_ptr<MTLTexture>& texture, const MTLRegion& changed);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<MTLDevice> device_;
  MTLPixelFormat format_ = MTLPixelFormatBGRA8Unorm;
  size_t width_ = 0, height_ = 0;
  bool framebufferOnly_ = true;
  // Drawable textures of the current size and format; one is free while
  // the pool holds its only reference.
  std::vector<std::shared_ptr<MTLTexture>> pool_;
  uint64_t nextFrame_ = 1;
  uint64_t presented_ = 0;
  std::shared_ptr<MTLTexture> last_;
  MTLRegion lastRegion_;
  MTLRegion changes_;  // presented since takePresentedChanges
  bool changesWhole_ = true;
};

// Writes a BGRA8 (or sRGB) texture's level 0 as an RGBA PNG with straight
// alpha; false on failure.
bool MTLWriteTexturePNG(const MTLTexture& texture, const std::string& path);
