#include "platform/cg/cg_pixel_format.h"

#include <cstring>

namespace {

std::optional<CGPixelFormat> rgb32(CGImageAlphaInfo alpha, CGBitmapInfo order) {
  CGPixelFormat f;
  bool first =
      alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaFirst || alpha == kCGImageAlphaNoneSkipFirst;
  bool little = order == kCGBitmapByteOrder32Little;
  // Positions in a big-endian view: first = A R G B, last = R G B A.
  int pa = first ? 0 : 3, pr = first ? 1 : 0, pg = first ? 2 : 1, pb = first ? 3 : 2;
  if (little) {
    pa = 3 - pa;
    pr = 3 - pr;
    pg = 3 - pg;
    pb = 3 - pb;
  }
  f.r = pr;
  f.g = pg;
  f.b = pb;
  bool none = alpha == kCGImageAlphaNoneSkipFirst || alpha == kCGImageAlphaNoneSkipLast;
  f.a = none ? -1 : pa;
  f.premultiplied = alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaPremultipliedLast;
  return f;
}

uint8_t premul(unsigned c, unsigned a) { return uint8_t((c * a + 127) / 255); }
uint8_t unpremul(unsigned c, unsigned a) { return a ? uint8_t(std::min(255u, (c * 255 + a / 2) / a)) : 0; }

}  // namespace

std::optional<CGPixelFormat> CGPixelFormat::from(CGColorSpaceModel model, size_t bpc, size_t bpp, CGBitmapInfo info) {
  auto alpha = static_cast<CGImageAlphaInfo>(info & kCGBitmapAlphaInfoMask);
  CGBitmapInfo order = info & kCGBitmapByteOrderMask;
  if (model == kCGColorSpaceModelRGB && bpc == 8 && bpp == 32) {
    if (alpha == kCGImageAlphaNone || alpha == kCGImageAlphaOnly) return std::nullopt;
    if (order != kCGBitmapByteOrderDefault && order != kCGBitmapByteOrder32Little && order != kCGBitmapByteOrder32Big)
      return std::nullopt;
    return rgb32(alpha, order);
  }
  if (model == kCGColorSpaceModelRGB && bpc == 8 && bpp == 24 && alpha == kCGImageAlphaNone) {
    CGPixelFormat f;
    f.kind = kRGB24;
    f.bytesPerPixel = 3;
    f.r = 0, f.g = 1, f.b = 2, f.a = -1;
    return f;
  }
  if (model == kCGColorSpaceModelMonochrome && bpc == 8 && bpp == 8 && alpha == kCGImageAlphaNone) {
    CGPixelFormat f;
    f.kind = kGray8;
    f.bytesPerPixel = 1;
    f.r = f.g = f.b = 0, f.a = -1;
    return f;
  }
  if (model == kCGColorSpaceModelMonochrome && bpc == 8 && bpp == 16 &&
      (alpha == kCGImageAlphaLast || alpha == kCGImageAlphaPremultipliedLast)) {
    CGPixelFormat f;
    f.kind = kGrayAlpha8;
    f.bytesPerPixel = 2;
    f.r = f.g = f.b = 0, f.a = 1;
    f.premultiplied = alpha == kCGImageAlphaPremultipliedLast;
    return f;
  }
  if (model == kCGColorSpaceModelMonochrome && bpc == 16 && bpp == 16 && alpha == kCGImageAlphaNone) {
    CGPixelFormat f;
    f.kind = kGray16;
    f.bytesPerPixel = 2;
    f.r = f.g = f.b = 0, f.a = -1;
    f.bigEndian16 = order == kCGBitmapByteOrder16Big;
    return f;
  }
  return std::nullopt;
}

void CGPixelFormat::toNative(const uint8_t* src, uint32_t* dst, size_t count) const {
  if (kind == kGray8) {  // the common case of coverage tiles
    for (size_t i = 0; i < count; ++i) dst[i] = 0xFF000000u | src[i] * 0x010101u;
    return;
  }
  for (size_t i = 0; i < count; ++i, src += bytesPerPixel) {
    unsigned r, g, b, al = 255;
    if (kind == kGray16) {
      r = g = b = bigEndian16 ? src[0] : src[1];
    } else {
      r = src[this->r];
      g = src[this->g];
      b = src[this->b];
      if (a >= 0) al = src[a];
    }
    if (a >= 0 && !premultiplied) {
      r = premul(r, al);
      g = premul(g, al);
      b = premul(b, al);
    }
    dst[i] = (al << 24) | (r << 16) | (g << 8) | b;
  }
}

void CGPixelFormat::fromNative(const uint32_t* src, uint8_t* dst, size_t count) const {
  if (kind == kGray8) {
    for (size_t i = 0; i < count; ++i) {
      uint32_t p = src[i];
      dst[i] = cg_luma8((p >> 16) & 255, (p >> 8) & 255, p & 255);
    }
    return;
  }
  for (size_t i = 0; i < count; ++i, dst += bytesPerPixel) {
    uint32_t p = src[i];
    unsigned al = p >> 24, r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    if (isGray()) {
      uint8_t v = cg_luma8(r, g, b);
      if (kind == kGray16) {
        uint16_t w = uint16_t(v * 257);
        if (bigEndian16) {
          dst[0] = uint8_t(w >> 8);
          dst[1] = uint8_t(w);
        } else {
          std::memcpy(dst, &w, 2);
        }
      } else {
        dst[0] = (kind == kGrayAlpha8 && !premultiplied) ? unpremul(v, al) : v;
        if (kind == kGrayAlpha8) dst[1] = uint8_t(al);
      }
      continue;
    }
    if (a >= 0 && !premultiplied) {
      r = unpremul(r, al);
      g = unpremul(g, al);
      b = unpremul(b, al);
    }
    dst[this->r] = uint8_t(r);
    dst[this->g] = uint8_t(g);
    dst[this->b] = uint8_t(b);
    if (a >= 0)
      dst[a] = uint8_t(al);
    else if (kind == kRGB32)
      dst[6 - this->r - this->g - this->b] = 0xFF;
  }
}
