#include "platform/cg/cg_image.h"

#include <cairo.h>

#include <cstring>

CGDataProvider::CGDataProvider(std::vector<uint8_t> bytes)
    : owned_(std::move(bytes)), data_(owned_.data()), size_(owned_.size()) {}

CGDataProvider::CGDataProvider(void* info, const void* data, size_t size, ReleaseCallback release)
    : data_(static_cast<const uint8_t*>(data)), size_(size), info_(info), release_(std::move(release)) {}

CGDataProvider::~CGDataProvider() {
  if (release_) release_(info_, data_, size_);
}

CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, size_t size,
                                               CGDataProvider::ReleaseCallback release) {
  if (!data && size) return nullptr;
  return std::make_shared<CGDataProvider>(info, data, size, std::move(release));
}
CGDataProviderRef CGDataProviderCreateWithBytes(std::vector<uint8_t> bytes) {
  return std::make_shared<CGDataProvider>(std::move(bytes));
}
std::vector<uint8_t> CGDataProviderCopyData(const CGDataProviderRef& p) {
  if (!p) return {};
  return std::vector<uint8_t>(p->bytes(), p->bytes() + p->size());
}

CGImage::CGImage(size_t width, size_t height, size_t bpc, size_t bpp, size_t bytesPerRow, CGColorSpaceRef space,
                 CGBitmapInfo info, CGPixelFormat format, CGDataProviderRef provider, size_t offset,
                 bool shouldInterpolate)
    : width_(width),
      height_(height),
      bpc_(bpc),
      bpp_(bpp),
      bytesPerRow_(bytesPerRow),
      space_(std::move(space)),
      info_(info),
      format_(format),
      provider_(std::move(provider)),
      offset_(offset),
      interpolate_(shouldInterpolate) {}

CGImage::~CGImage() {
  if (surface_) cairo_surface_destroy(surface_);
}

cairo_surface_t* CGImage::cairoSurface() const {
  std::call_once(surfaceOnce_, [this] {
    int stride = int(width_ * 4);
    cairo_format_t fmt = format_.hasAlpha() ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
    if (format_.isNativeARGB() || format_.isNativeXRGB()) {
      if (bytesPerRow_ % 4 == 0 && (reinterpret_cast<uintptr_t>(row(0)) % 4) == 0) {
        surface_ = cairo_image_surface_create_for_data(const_cast<uint8_t*>(row(0)), fmt, int(width_), int(height_),
                                                       int(bytesPerRow_));
        return;
      }
    }
    surfacePixels_.resize(width_ * height_);
    for (size_t y = 0; y < height_; ++y) format_.toNative(row(y), surfacePixels_.data() + y * width_, width_);
    surface_ = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(surfacePixels_.data()), fmt,
                                                   int(width_), int(height_), stride);
  });
  return surface_;
}

CGImageRef CGImageCreate(size_t width, size_t height, size_t bpc, size_t bpp, size_t bytesPerRow,
                         const CGColorSpaceRef& space, CGBitmapInfo info, const CGDataProviderRef& provider,
                         const CGFloat* /*decode*/, bool shouldInterpolate, CGColorRenderingIntent /*intent*/) {
  if (!provider || !space || width == 0 || height == 0 || width > (1u << 20) || height > (1u << 20)) return nullptr;
  auto format = CGPixelFormat::from(space->model(), bpc, bpp, info);
  if (!format || bytesPerRow < width * size_t(format->bytesPerPixel)) return nullptr;
  if (provider->size() < (height - 1) * bytesPerRow + width * size_t(format->bytesPerPixel)) return nullptr;
  return std::make_shared<CGImage>(width, height, bpc, bpp, bytesPerRow, space, info, *format, provider, 0,
                                   shouldInterpolate);
}

CGImageRef CGImageCreateWithImageInRect(const CGImageRef& image, CGRect rect) {
  if (!image) return nullptr;
  CGRect bounds = CGRectMake(0, 0, CGFloat(image->width()), CGFloat(image->height()));
  CGRect r = CGRectIntersection(CGRectIntegral(rect), bounds);
  if (CGRectIsEmpty(r)) return nullptr;
  size_t x = size_t(r.origin.x), y = size_t(r.origin.y);
  size_t offset = image->offset() + y * image->bytesPerRow() + x * size_t(image->format().bytesPerPixel);
  return std::make_shared<CGImage>(size_t(r.size.width), size_t(r.size.height), image->bitsPerComponent(),
                                   image->bitsPerPixel(), image->bytesPerRow(), image->colorSpace(),
                                   image->bitmapInfo(), image->format(), image->dataProvider(), offset,
                                   image->shouldInterpolate());
}

CGImageRef CGImageCreateCopy(const CGImageRef& image) { return image; }
size_t CGImageGetWidth(const CGImageRef& image) { return image ? image->width() : 0; }
size_t CGImageGetHeight(const CGImageRef& image) { return image ? image->height() : 0; }
size_t CGImageGetBitsPerComponent(const CGImageRef& image) { return image ? image->bitsPerComponent() : 0; }
size_t CGImageGetBitsPerPixel(const CGImageRef& image) { return image ? image->bitsPerPixel() : 0; }
size_t CGImageGetBytesPerRow(const CGImageRef& image) { return image ? image->bytesPerRow() : 0; }
CGColorSpaceRef CGImageGetColorSpace(const CGImageRef& image) { return image ? image->colorSpace() : nullptr; }
CGBitmapInfo CGImageGetBitmapInfo(const CGImageRef& image) { return image ? image->bitmapInfo() : 0; }
CGImageAlphaInfo CGImageGetAlphaInfo(const CGImageRef& image) {
  return image ? CGImageAlphaInfo(image->bitmapInfo() & kCGBitmapAlphaInfoMask) : kCGImageAlphaNone;
}
CGDataProviderRef CGImageGetDataProvider(const CGImageRef& image) { return image ? image->dataProvider() : nullptr; }

std::vector<uint32_t> cg_image_native_pixels(const CGImageRef& image) {
  if (!image) return {};
  std::vector<uint32_t> out(image->width() * image->height());
  for (size_t y = 0; y < image->height(); ++y)
    image->format().toNative(image->row(y), out.data() + y * image->width(), image->width());
  return out;
}

CGImageRef cg_image_from_native(std::vector<uint32_t> pixels, size_t width, size_t height, bool opaque) {
  std::vector<uint8_t> bytes(pixels.size() * 4);
  std::memcpy(bytes.data(), pixels.data(), bytes.size());
  return cg_image_from_native_bytes(std::move(bytes), width, height, opaque);
}

CGImageRef cg_image_from_native_bytes(std::vector<uint8_t> bytes, size_t width, size_t height, bool opaque) {
  CGBitmapInfo info =
      kCGBitmapByteOrder32Little | (opaque ? kCGImageAlphaNoneSkipFirst : kCGImageAlphaPremultipliedFirst);
  return CGImageCreate(width, height, 8, 32, width * 4, CGColorSpaceCreateDeviceRGB(), info,
                       CGDataProviderCreateWithBytes(std::move(bytes)), nullptr, true, kCGRenderingIntentDefault);
}

CGImageRef cg_image_from_gray8(std::vector<uint8_t> bytes, size_t width, size_t height) {
  return CGImageCreate(width, height, 8, 8, width, CGColorSpaceCreateDeviceGray(), kCGImageAlphaNone,
                       CGDataProviderCreateWithBytes(std::move(bytes)), nullptr, true, kCGRenderingIntentDefault);
}
