/*
 * Palette requests funnel into getColorMap, which gives the quantiser one unbroken run of
 * four-byte pixels. That run is the bitmap's own memory when readsDirectly accepts its layout,
 * otherwise a buffer that pixelBytes fills by redrawing. The remaining calls are layered on top: a
 * palette from the map, UIColor objects from the palette, and a single colour from the palette's
 * front. A nullopt from a lower step is passed up unchanged, so a caller needs to test only the
 * final result.
 */
#include "colorlayers/ColorThief.h"

#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/cg_context.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"

namespace {

// Device RGB, 8 bits a channel, a filler byte last, 32-bit little-endian:
// the bytes of a pixel read X, B, G, R.
constexpr CGBitmapInfo kRedrawInfo = kCGImageAlphaNoneSkipLast | kCGBitmapByteOrder32Little;

}  // namespace

// The row-length test rules out padded rows, because the callers treat the pixels as one block of
// 4 × width × height bytes. A bitmap 10 pixels wide with 48-byte rows therefore fails and is
// redrawn, as does one with premultiplied alpha.
bool ColorThief::readsDirectly(const CGImageRef& image) {
  const CGBitmapInfo info = CGImageGetBitmapInfo(image);
  const auto alpha = CGImageAlphaInfo(info & kCGBitmapAlphaInfoMask);
  const auto space = CGImageGetColorSpace(image);
  return space && CGColorSpaceGetModel(space) == kCGColorSpaceModelRGB &&
         (alpha == kCGImageAlphaLast || alpha == kCGImageAlphaNoneSkipLast) &&
         (info & kCGBitmapByteOrderMask) == kCGBitmapByteOrder32Little && CGImageGetBitsPerComponent(image) == 8 &&
         CGImageGetBitsPerPixel(image) == 32 && CGImageGetBytesPerRow(image) == 4 * CGImageGetWidth(image);
}

std::optional<std::vector<uint8_t>> ColorThief::pixelBytes(const CGImageRef& image) {
  if (!image) return std::nullopt;
  const size_t width = CGImageGetWidth(image), height = CGImageGetHeight(image);
  if (readsDirectly(image)) {
    // Missing pixel data ends the call here; it does not fall back to drawing.
    const auto& provider = CGImageGetDataProvider(image);
    if (!provider || !provider->bytes()) return std::nullopt;
    const uint8_t* first = image->row(0);
    return std::vector<uint8_t>(first, first + 4 * width * height);
  }
  std::vector<uint8_t> bytes(width * height * 4, 0);
  // The context draws straight into the vector's storage, so the vector must not be resized while
  // the context lives. Rows are packed to match the direct case: a 3 × 2 image takes 12 bytes a
  // row and 24 in all.
  auto context = CGBitmapContextCreate(bytes.data(), width, height, 8, 4 * width, CGColorSpaceCreateDeviceRGB(),
                                       kRedrawInfo);
  if (!context) return std::nullopt;
  CGContextDrawImage(context, CGRectMake(0, 0, CGFloat(width), CGFloat(height)), image);
  context.reset();  // the drawing is in `bytes` once the context lets go
  return bytes;
}

std::optional<MMCQ::ColorMap> ColorThief::getColorMap(const std::shared_ptr<UIImage>& image, int colorCount,
                                                      int quality, bool ignoreWhite) {
  if (!image) return std::nullopt;
  const CGImageRef& bitmap = image->CGImage();
  // Bytes already in the quantiser's layout are read where they lie.
  if (bitmap && readsDirectly(bitmap)) {
    const auto& provider = CGImageGetDataProvider(bitmap);
    if (!provider || !provider->bytes()) return std::nullopt;
    return MMCQ::quantize({bitmap->row(0), 4 * CGImageGetWidth(bitmap) * CGImageGetHeight(bitmap)}, quality,
                          ignoreWhite, colorCount);
  }
  // A null bitmap also lands here, and pixelBytes turns it into nullopt.
  const auto bytes = pixelBytes(bitmap);
  if (!bytes) return std::nullopt;
  return MMCQ::quantize(*bytes, quality, ignoreWhite, colorCount);
}

std::optional<std::vector<MMCQ::Color>> ColorThief::getPalette(const std::shared_ptr<UIImage>& image,
                                                               int colorCount, int quality, bool ignoreWhite) {
  const auto map = getColorMap(image, colorCount, quality, ignoreWhite);
  if (!map) return std::nullopt;
  return map->palette();
}

std::optional<std::vector<std::shared_ptr<UIColor>>> ColorThief::getPaletteColors(
    const std::shared_ptr<UIImage>& image, int colorCount, int quality, bool ignoreWhite) {
  const auto palette = getPalette(image, colorCount, quality, ignoreWhite);
  if (!palette) return std::nullopt;
  std::vector<std::shared_ptr<UIColor>> colors;
  colors.reserve(palette->size());
  // Dividing by 255.0 keeps the division in floating point, so a component of 51 becomes 0.2.
  for (const MMCQ::Color& c : *palette) colors.push_back(UIColor::colorWithRed(c.r / 255.0, c.g / 255.0, c.b / 255.0, 1));
  return colors;
}

std::optional<std::vector<std::shared_ptr<UIColor>>> ColorThief::getPaletteColorsFrom(
    const std::shared_ptr<UIImage>& image, int colorCount, int quality, bool ignoreWhite) {
  return getPaletteColors(image, colorCount, quality, ignoreWhite);
}

std::optional<MMCQ::Color> ColorThief::getColor(const std::shared_ptr<UIImage>& image, int quality,
                                                bool ignoreWhite) {
  const auto palette = getPalette(image, 5, quality, ignoreWhite);
  // The empty test must come before front(), which is undefined on an empty vector.
  if (!palette || palette->empty()) return std::nullopt;
  return palette->front();
}
