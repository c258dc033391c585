#pragma once
// Pixel layouts of bitmaps and images (how the platform's bitmap info and
// colour space describe them) and conversion of rows to and from the
// native layout: 32-bit premultiplied ARGB in native (little-endian) byte
// order, bytes B, G, R, A.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/cg/cg_color.h"

using CGBitmapInfo = uint32_t;

enum CGImageAlphaInfo : uint32_t {
  kCGImageAlphaNone = 0,
  kCGImageAlphaPremultipliedLast = 1,
  kCGImageAlphaPremultipliedFirst = 2,
  kCGImageAlphaLast = 3,
  kCGImageAlphaFirst = 4,
  kCGImageAlphaNoneSkipLast = 5,
  kCGImageAlphaNoneSkipFirst = 6,
  kCGImageAlphaOnly = 7,
};

inline constexpr CGBitmapInfo kCGBitmapAlphaInfoMask = 0x1F;
inline constexpr CGBitmapInfo kCGBitmapByteOrderMask = 0x7000;
inline constexpr CGBitmapInfo kCGBitmapByteOrderDefault = 0;
inline constexpr CGBitmapInfo kCGBitmapByteOrder16Little = 1 << 12;
inline constexpr CGBitmapInfo kCGBitmapByteOrder32Little = 2 << 12;
inline constexpr CGBitmapInfo kCGBitmapByteOrder16Big = 3 << 12;
inline constexpr CGBitmapInfo kCGBitmapByteOrder32Big = 4 << 12;

struct CGPixelFormat {
  enum Kind { kRGB32, kRGB24, kGray8, kGray16, kGrayAlpha8 };
  Kind kind = kRGB32;
  int bytesPerPixel = 4;
  // Byte offsets of the channels within a pixel (alpha -1 when absent).
  int r = 2, g = 1, b = 0, a = 3;
  bool premultiplied = true;
  bool bigEndian16 = false;  // gray 16 stored high byte first

  // The layout described by a colour model, bits per component, bits per
  // pixel and bitmap info; nothing when this system cannot handle it.
  static std::optional<CGPixelFormat> from(CGColorSpaceModel model, size_t bitsPerComponent, size_t bitsPerPixel,
                                           CGBitmapInfo info);
  bool isNativeARGB() const { return kind == kRGB32 && b == 0 && g == 1 && r == 2 && a == 3 && premultiplied; }
  bool isNativeXRGB() const { return kind == kRGB32 && b == 0 && g == 1 && r == 2 && a < 0; }
  bool isGray() const { return kind == kGray8 || kind == kGray16 || kind == kGrayAlpha8; }
  bool hasAlpha() const { return a >= 0; }

  // Converts `count` pixels to native premultiplied ARGB (opaque when the
  // layout has no alpha; gray becomes equal R, G and B).
  void toNative(const uint8_t* src, uint32_t* dst, size_t count) const;
  // Converts native pixels back: colour formats keep the premultiplied
  // colour, gray formats take the luma (0.299 R + 0.587 G + 0.114 B) of
  // the premultiplied colour, which is exact for gray input.
  void fromNative(const uint32_t* src, uint8_t* dst, size_t count) const;
};

// Rec. 601 luma of 8-bit premultiplied channels, rounded.
inline uint8_t cg_luma8(unsigned r, unsigned g, unsigned b) { return uint8_t((77 * r + 150 * g + 29 * b + 128) >> 8); }
