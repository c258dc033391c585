#pragma once
// Immutable bitmap images over a data provider, in the layouts of
// cg_pixel_format.h. Cropping shares the pixels of the source image.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/cg/cg_color.h"
#include "platform/cg/cg_pixel_format.h"

typedef struct _cairo_surface cairo_surface_t;

// Bytes an image reads from: an owned copy, or memory of the caller's
// released through a callback when the last user goes away.
class CGDataProvider {
 public:
  using ReleaseCallback = std::function<void(void* info, const void* data, size_t size)>;
  explicit CGDataProvider(std::vector<uint8_t> bytes);
  CGDataProvider(void* info, const void* data, size_t size, ReleaseCallback release);
  ~CGDataProvider();
  CGDataProvider(const CGDataProvider&) = delete;
  CGDataProvider& operator=(const CGDataProvider&) = delete;

  const uint8_t* bytes() const { return data_; }
  size_t size() const { return size_; }

 private:
  std::vector<uint8_t> owned_;
  const uint8_t* data_;
  size_t size_;
  void* info_ = nullptr;
  ReleaseCallback release_;
};
using CGDataProviderRef = std::shared_ptr<const CGDataProvider>;

CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, size_t size,
                                               CGDataProvider::ReleaseCallback release);
// Provider over a copy of (or the moved) bytes.
CGDataProviderRef CGDataProviderCreateWithBytes(std::vector<uint8_t> bytes);
std::vector<uint8_t> CGDataProviderCopyData(const CGDataProviderRef& provider);

enum CGColorRenderingIntent { kCGRenderingIntentDefault = 0 };

class CGImage {
 public:
  CGImage(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel, size_t bytesPerRow,
          CGColorSpaceRef space, CGBitmapInfo info, CGPixelFormat format, CGDataProviderRef provider, size_t offset,
          bool shouldInterpolate);
  ~CGImage();
  CGImage(const CGImage&) = delete;
  CGImage& operator=(const CGImage&) = delete;

  size_t width() const { return width_; }
  size_t height() const { return height_; }
  size_t bitsPerComponent() const { return bpc_; }
  size_t bitsPerPixel() const { return bpp_; }
  size_t bytesPerRow() const { return bytesPerRow_; }
  const CGColorSpaceRef& colorSpace() const { return space_; }
  CGBitmapInfo bitmapInfo() const { return info_; }
  const CGPixelFormat& format() const { return format_; }
  const CGDataProviderRef& dataProvider() const { return provider_; }
  size_t offset() const { return offset_; }
  bool shouldInterpolate() const { return interpolate_; }
  // First byte of row `y`.
  const uint8_t* row(size_t y) const { return provider_->bytes() + offset_ + y * bytesPerRow_; }

  // The pixels as a Cairo image surface in native ARGB (made once and kept;
  // safe to call from several threads). Owned by the image.
  cairo_surface_t* cairoSurface() const;

 private:
  size_t width_, height_, bpc_, bpp_, bytesPerRow_;
  CGColorSpaceRef space_;
  CGBitmapInfo info_;
  CGPixelFormat format_;
  CGDataProviderRef provider_;
  size_t offset_;
  bool interpolate_;
  mutable std::once_flag surfaceOnce_;
  mutable cairo_surface_t* surface_ = nullptr;
  mutable std::vector<uint32_t> surfacePixels_;
};

// Nullptr when the layout is not supported or the provider holds too few bytes.
CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel, size_t bytesPerRow,
                         const CGColorSpaceRef& space, CGBitmapInfo bitmapInfo, const CGDataProviderRef& provider,
                         const CGFloat* decode, bool shouldInterpolate, CGColorRenderingIntent intent);
// The part of `image` inside `rect` (made integral, clipped to the image;
// pixel rows counted from the top). Nullptr when nothing is left.
CGImageRef CGImageCreateWithImageInRect(const CGImageRef& image, CGRect rect);
CGImageRef CGImageCreateCopy(const CGImageRef& image);
size_t CGImageGetWidth(const CGImageRef& image);
size_t CGImageGetHeight(const CGImageRef& image);
size_t CGImageGetBitsPerComponent(const CGImageRef& image);
size_t CGImageGetBitsPerPixel(const CGImageRef& image);
size_t CGImageGetBytesPerRow(const CGImageRef& image);
CGColorSpaceRef CGImageGetColorSpace(const CGImageRef& image);
CGBitmapInfo CGImageGetBitmapInfo(const CGImageRef& image);
CGImageAlphaInfo CGImageGetAlphaInfo(const CGImageRef& image);
CGDataProviderRef CGImageGetDataProvider(const CGImageRef& image);

// The image's pixels converted to native premultiplied ARGB, rows of
// width pixels, top row first.
std::vector<uint32_t> cg_image_native_pixels(const CGImageRef& image);
// An image owning `pixels` (native premultiplied ARGB, width × height).
CGImageRef cg_image_from_native(std::vector<uint32_t> pixels, size_t width, size_t height, bool opaque);
// The same from bytes already in native order (4 per pixel).
CGImageRef cg_image_from_native_bytes(std::vector<uint8_t> bytes, size_t width, size_t height, bool opaque);
// An 8-bit gray image owning `bytes` (width × height, no padding).
CGImageRef cg_image_from_gray8(std::vector<uint8_t> bytes, size_t width, size_t height);
