// Per-pixel colouring, cropping, padding, scaling, rotating and flipping of
// images through standard bitmap contexts.
#include <cmath>

#include "platform/cg/cg_bitmap_context.h"
#include "platform/uikit/UIGraphics.h"
#include "util/UIColorAdditions.h"
#include "util/image.h"
#include "util/image_draw.h"

namespace {

uint32_t* pixels_of(const CGContextRef& c) { return static_cast<uint32_t*>(CGBitmapContextGetData(c)); }

size_t pixel_count(const CGContextRef& c) { return CGBitmapContextGetWidth(c) * CGBitmapContextGetHeight(c); }

// Each colour byte of `rgb` scaled by a / 255 (rounded down), alpha a.
uint32_t scaled_color(uint32_t rgb, uint32_t a) {
  uint32_t r = ((rgb >> 16) & 0xFF) * a / 255;
  uint32_t g = ((rgb >> 8) & 0xFF) * a / 255;
  uint32_t b = (rgb & 0xFF) * a / 255;
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// Returns whether a fully clear pixel was seen.
bool tint_pixels(uint32_t* p, size_t n, uint32_t tint) {
  bool clear_seen = false;
  for (size_t i = 0; i < n; ++i) {
    uint32_t a = p[i] >> 24;
    if (p[i] == 0) {
      clear_seen = true;
    } else if (a == 255) {
      p[i] = 0xFF000000u | tint;
    } else if (tint == 0) {
      p[i] &= 0xFF000000u;
    } else if (tint == 0xFFFFFF) {
      p[i] = a * 0x01010101u;
    } else {
      p[i] = scaled_color(tint, a);
    }
  }
  return clear_seen;
}

UIImageRef image_of(const CGContextRef& c, CGFloat scale = 1,
                    UIImageOrientation orientation = UIImageOrientationUp) {
  return UIImage::imageWithCGImage(CGBitmapContextCreateImage(c), scale, orientation);
}

}  // namespace

UIImageRef image_tinted_with_color(const UIImageRef& image, const UIColorRef& color) {
  if (!image || !color) return image;
  const CGImageRef& cg = image->CGImage();
  CGContextRef c = bitmap_context_create(uint32_t(CGImageGetWidth(cg)), uint32_t(CGImageGetHeight(cg)));
  if (!c) return image;
  CGContextDrawImage(c, CGRectMake(0, 0, CGFloat(CGImageGetWidth(cg)), CGFloat(CGImageGetHeight(cg))), cg);
  uint32_t tint = argbHex(*color) & 0xFFFFFF;
  if (!tint_pixels(pixels_of(c), pixel_count(c), tint)) return image;
  return image_of(c, image->scale(), image->imageOrientation());
}

UIImageRef image_colorized_from_gray(const UIImageRef& image, const UIColorRef& color) {
  if (!image || !color) return nullptr;
  CGSize size = image->size();
  CGContextRef c = bitmap_context_create(uint32_t(size.width), uint32_t(size.height));
  if (!c) return nullptr;
  uint32_t* p = pixels_of(c);
  size_t n = pixel_count(c);
  for (size_t i = 0; i < n; ++i) p[i] = 0xFFFFFFFFu;
  CGFloat h = CGFloat(CGBitmapContextGetHeight(c));
  image_draw_upright(c, image, CGRectMake(0, 0, CGFloat(CGBitmapContextGetWidth(c)), h), h);
  uint32_t rgb = argbHex(*color) & 0xFFFFFF;
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == 0xFFFFFFFFu) {
      p[i] = 0;
    } else if (p[i] == 0xFF000000u) {
      p[i] = 0xFF000000u | rgb;
    } else {
      p[i] = scaled_color(rgb, 255 - ((p[i] >> 8) & 0xFF));
    }
  }
  return image_of(c);
}

UIImageRef image_cropped_to_rect(const UIImageRef& image, CGRect rect) {
  if (!image || CGRectIsNull(rect)) return image;
  CGImageRef part = CGImageCreateWithImageInRect(image->CGImage(), rect);
  if (!part) return nullptr;
  return UIImage::imageWithCGImage(part, image->scale(), image->imageOrientation());
}

UIImageRef image_square_padded(const UIImageRef& image) {
  if (!image) return nullptr;
  CGSize s = image->size();
  if (s.width == s.height) return image;
  CGFloat side = std::max(s.width, s.height);
  CGContextRef c = bitmap_context_create(uint32_t(side), uint32_t(side));
  if (!c) return nullptr;
  CGRect at = CGRectMake((side - s.width) / 2, (side - s.height) / 2, s.width, s.height);
  image_draw_upright(c, image, at, CGFloat(CGBitmapContextGetHeight(c)));
  return image_of(c);
}

UIImageRef image_scaled_to_size(const UIImageRef& image, CGFloat width, CGFloat height) {
  if (!image) return nullptr;
  CGContextRef c = bitmap_context_create(uint32_t(width), uint32_t(height));
  if (!c) return nullptr;
  CGContextSetInterpolationQuality(c, kCGInterpolationHigh);
  CGFloat w = CGFloat(CGBitmapContextGetWidth(c)), h = CGFloat(CGBitmapContextGetHeight(c));
  image_draw_upright(c, image, CGRectMake(0, 0, w, h), h);
  return image_of(c);
}

UIImageRef image_rotated_by_degrees(const UIImageRef& image, float degrees) {
  if (!image || degrees == 0) return image;
  double angle = double(degrees) / 180.0 * M_PI;
  CGSize in = image->size();
  CGSize out = in;
  if (degrees == 90 || degrees == -90) {
    out = CGSizeMake(in.height, in.width);
  } else if (degrees != 180) {
    CGRect box = CGRectApplyAffineTransform(CGRectMake(0, 0, in.width, in.height),
                                            CGAffineTransformMakeRotation(angle));
    out = box.size;
  }
  UIGraphicsBeginImageContextWithOptions(out, false, 1);
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return nullptr;
  CGContextTranslateCTM(c, out.width / 2, out.height / 2);
  CGContextRotateCTM(c, angle);
  CGContextScaleCTM(c, 1, -1);
  CGContextDrawImage(c, CGRectMake(-in.width / 2, -in.height / 2, in.width, in.height), image->CGImage());
  UIImageRef result = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return result;
}

UIImageRef image_flipped_vertically(const UIImageRef& image) {
  if (!image) return nullptr;
  CGSize s = image->size();
  CGContextRef c = bitmap_context_create(uint32_t(s.width), uint32_t(s.height));
  if (!c) return nullptr;
  CGContextTranslateCTM(c, 0, s.height);
  CGContextScaleCTM(c, 1, -1);
  CGContextDrawImage(c, CGRectMake(0, 0, s.width, s.height), image->CGImage());
  return image_of(c);
}
