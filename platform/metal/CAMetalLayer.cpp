#include "platform/metal/CAMetalLayer.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/base/im_assert.h"
#include "platform/metal/MTLDevice.h"
#include "platform/metal/MTLTexture.h"
#include "platform/metal/metal_block_cache.h"

CAMetalDrawable::CAMetalDrawable(std::weak_ptr<CAMetalLayer> layer,
                                 std::shared_ptr<MTLTexture> texture, uint64_t frame)
    : layer_(std::move(layer)), texture_(std::move(texture)), frame_(frame) {
  if (texture_) changed_ = MTLRegionMake2D(0, 0, texture_->width(), texture_->height());
}

void CAMetalDrawable::present() {
  if (presented_.exchange(true)) return;
  if (auto layer = layer_.lock()) layer->didPresent(texture_, changed_);
}

CAMetalLayer::CAMetalLayer() : device_(MTLCreateSystemDefaultDevice()) {}

std::shared_ptr<MTLDevice> CAMetalLayer::device() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return device_;
}
void CAMetalLayer::setDevice(std::shared_ptr<MTLDevice> device) {
  std::lock_guard<std::mutex> lock(mutex_);
  device_ = std::move(device);
}
MTLPixelFormat CAMetalLayer::pixelFormat() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return format_;
}
void CAMetalLayer::setPixelFormat(MTLPixelFormat format) {
  IM_ASSERT(format == MTLPixelFormatBGRA8Unorm || format == MTLPixelFormatBGRA8Unorm_sRGB);
  std::lock_guard<std::mutex> lock(mutex_);
  if (format != format_) {
    pool_.clear();
    changesWhole_ = true;
  }
  format_ = format;
}
bool CAMetalLayer::framebufferOnly() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return framebufferOnly_;
}
void CAMetalLayer::setFramebufferOnly(bool framebufferOnly) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (framebufferOnly != framebufferOnly_) pool_.clear();
  framebufferOnly_ = framebufferOnly;
}
size_t CAMetalLayer::drawableWidth() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return width_;
}
size_t CAMetalLayer::drawableHeight() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return height_;
}
void CAMetalLayer::setDrawableSize(size_t width, size_t height) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (width != width_ || height != height_) {
    pool_.clear();
    changesWhole_ = true;
  }
  width_ = width;
  height_ = height;
}

std::shared_ptr<CAMetalDrawable> CAMetalLayer::nextDrawable() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (width_ == 0 || height_ == 0) return nullptr;
  std::shared_ptr<MTLTexture> texture;
  // Only this thread, under the lock, copies from the pool: a count of 1
  // means no frame, presentation record or reader holds the texture. The
  // free one handed out longest ago goes first, and to the back: each
  // texture comes round every few frames, so a compositor that copies a
  // drawable only what changed since its last frame copies a few frames'
  // changes, never the whole canvas into one left out for longer than it
  // keeps changes.
  for (auto it = pool_.begin(); it != pool_.end(); ++it) {
    if (it->use_count() == 1) {
      texture = *it;
      std::rotate(it, it + 1, pool_.end());
      break;
    }
  }
  if (!texture) {
    MTLTextureDescriptor d =
        MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(format_, width_, height_, false);
    d.usage = framebufferOnly_ ? MTLTextureUsageRenderTarget
                               : MTLTextureUsageRenderTarget | MTLTextureUsageShaderRead;
    texture = device_->newTextureWithDescriptor(d);
    texture->setLabel("drawable");
    if (pool_.size() < kMaximumDrawableCount) pool_.push_back(texture);
  }
  // One a frame: its block is kept for the next (see metal_block_cache.h).
  return std::allocate_shared<CAMetalDrawable>(mtl_blocks::CachedAllocator<CAMetalDrawable>(), weak_from_this(),
                                               std::move(texture), nextFrame_++);
}

uint64_t CAMetalLayer::presentedCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return presented_;
}

std::shared_ptr<MTLTexture> CAMetalLayer::lastPresentedTexture() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_;
}

MTLRegion CAMetalLayer::lastPresentedRegion() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastRegion_;
}

namespace {

bool region_empty(const MTLRegion& r) { return r.size.width == 0 || r.size.height == 0; }

MTLRegion region_union(const MTLRegion& a, const MTLRegion& b) {
  if (region_empty(a)) return b;
  if (region_empty(b)) return a;
  const size_t x0 = std::min(a.origin.x, b.origin.x), y0 = std::min(a.origin.y, b.origin.y);
  const size_t x1 = std::max(a.origin.x + a.size.width, b.origin.x + b.size.width);
  const size_t y1 = std::max(a.origin.y + a.size.height, b.origin.y + b.size.height);
  return MTLRegionMake2D(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace

MTLRegion CAMetalLayer::takePresentedChanges() {
  std::lock_guard<std::mutex> lock(mutex_);
  MTLRegion changes = changesWhole_ ? MTLRegionMake2D(0, 0, width_, height_) : changes_;
  changes_ = MTLRegion{};
  changesWhole_ = false;
  return changes;
}

void CAMetalLayer::didPresent(const std::shared_ptr<MTLTexture>& texture, const MTLRegion& changed) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++presented_;
  last_ = texture;
  lastRegion_ = changed;
  changes_ = region_union(changes_, changed);
}

bool CAMetalLayer::saveLastPresentedPNG(const std::string& path) const {
  auto texture = lastPresentedTexture();
  return texture && MTLWriteTexturePNG(*texture, path);
}

namespace {

// Premultiplied BGRA to straight RGBA, n pixels.
void straightRGBA(const uint8_t* bgra, uint8_t* rgba, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* s = &bgra[4 * i];
    uint8_t* d = &rgba[4 * i];
    uint8_t a = s[3];
    if (a == 255) {  // most pixels of a canvas: (v * 255 + 127) / 255 == v
      d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 255;
      continue;
    }
    for (int c = 0; c < 3; ++c) {
      unsigned v = s[2 - c];
      d[c] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255u, (v * 255u + a / 2) / a));
    }
    d[3] = a;
  }
}

}  // namespace

bool MTLWriteTexturePNG(const MTLTexture& texture, const std::string& path) {
  if (texture.pixelFormat() != MTLPixelFormatBGRA8Unorm &&
      texture.pixelFormat() != MTLPixelFormatBGRA8Unorm_sRGB) {
    return false;
  }
  // Row by row: a canvas-sized copy would cost more in fresh pages than the
  // conversion itself.
  size_t w = texture.width(), h = texture.height();
  std::vector<uint8_t> bgra(w * 4), rgba(w * 4);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // One filter for every row: trying all five on each row (the default)
  // doubles the time of the whole write, for files hardly smaller.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_write_info(png, info);
  for (size_t y = 0; y < h; ++y) {
    texture.getBytes(bgra.data(), w * 4, MTLRegionMake2D(0, y, w, 1), 0);
    straightRGBA(bgra.data(), rgba.data(), w);
    png_write_row(png, rgba.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  bool ok = std::fclose(f) == 0;
  return ok;
}
