#pragma once
// The image adapter of the palette quantiser: it turns an image into the
// byte layout MMCQ reads (A, B, G, R a pixel), runs it and converts the
// result. An image already in that layout (RGB, alpha or a filler byte
// last, 32-bit little-endian, 8 bits a channel, rows of exactly 4 × width
// bytes) is read as it is, in place; any other is drawn into such a bitmap
// first.
//
//   auto colors = ColorThief::getPaletteColorsFrom(image, 17, 10, true);  // nullopt: no palette
//
// Class-level and stateless: safe on any thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "colorlayers/MMCQ.h"
#include "platform/cg/cg_image.h"

class UIColor;
class UIImage;

class ColorThief {
 public:
  static constexpr int kDefaultQuality = 10;
  static constexpr bool kDefaultIgnoreWhite = true;

  // Opaque colours (component / 255), in palette order; nullopt for no
  // bitmap, no pixel data, no drawing context or a count outside 2..256.
  static std::optional<std::vector<std::shared_ptr<UIColor>>> getPaletteColors(
      const std::shared_ptr<UIImage>& image, int colorCount, int quality = kDefaultQuality,
      bool ignoreWhite = kDefaultIgnoreWhite);
  // The entry point the screens call; the same as getPaletteColors.
  static std::optional<std::vector<std::shared_ptr<UIColor>>> getPaletteColorsFrom(
      const std::shared_ptr<UIImage>& image, int colorCount, int quality, bool ignoreWhite);
  static std::optional<std::vector<MMCQ::Color>> getPalette(const std::shared_ptr<UIImage>& image, int colorCount,
                                                            int quality = kDefaultQuality,
                                                            bool ignoreWhite = kDefaultIgnoreWhite);
  static std::optional<MMCQ::ColorMap> getColorMap(const std::shared_ptr<UIImage>& image, int colorCount,
                                                   int quality = kDefaultQuality,
                                                   bool ignoreWhite = kDefaultIgnoreWhite);
  // The first entry of a 5-colour palette.
  static std::optional<MMCQ::Color> getColor(const std::shared_ptr<UIImage>& image, int quality = kDefaultQuality,
                                             bool ignoreWhite = kDefaultIgnoreWhite);

  // The bitmap's pixels as A, B, G, R bytes: copied when the layout is
  // already that, else drawn (transparent parts as the drawing leaves them).
  static std::optional<std::vector<uint8_t>> pixelBytes(const CGImageRef& image);
  // Whether the bitmap's own bytes are in the quantiser's layout.
  static bool readsDirectly(const CGImageRef& image);
};
