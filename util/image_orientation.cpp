// Orientation codes: degrees of turn, bitmaps put into an orientation, the
// code nearest to a transform and the transform that draws a picture in one.
#include <cmath>

#include "platform/cg/cg_bitmap_context.h"
#include "platform/cg/vimage.h"
#include "util/image.h"
#include "util/transform.h"

namespace {

vImage_Buffer buffer_of(const CGContextRef& c) {
  vImage_Buffer b;
  b.data = CGBitmapContextGetData(c);
  b.width = CGBitmapContextGetWidth(c);
  b.height = CGBitmapContextGetHeight(c);
  b.rowBytes = CGBitmapContextGetBytesPerRow(c);
  return b;
}

// A new h × w standard context holding the pixels of `c` turned by
// `quarters` quarter turns counter-clockwise (1 or 3), reflected top to
// bottom when `mirror`.
CGContextRef turned(const CGContextRef& c, uint8_t quarters, bool mirror) {
  vImage_Buffer src = buffer_of(c);
  CGContextRef out = bitmap_context_create(uint32_t(src.height), uint32_t(src.width));
  if (!out) return nullptr;
  vImage_Buffer dst = buffer_of(out);
  const uint8_t back[4] = {0, 0, 0, 0};
  vImageRotate90_ARGB8888(&src, &dst, quarters, back, kvImageNoFlags);
  if (mirror) vImageVerticalReflect_ARGB8888(&dst, &dst, kvImageNoFlags);
  return out;
}

}  // namespace

int orientation_code_value(int code) {
  switch (code) {
    case 1: case 5: return 180;
    case 2: case 6: return -90;
    case 3: case 7: return 90;
    default: return 0;
  }
}

UIImageRef bitmap_context_oriented(const CGContextRef& context, int code) {
  if (!context || code < 0 || code > 7) return nullptr;
  CGContextRef result = context;
  vImage_Buffer b = buffer_of(context);
  switch (code) {
    case 1:
      vImageVerticalReflect_ARGB8888(&b, &b, kvImageNoFlags);
      vImageHorizontalReflect_ARGB8888(&b, &b, kvImageNoFlags);
      break;
    case 5: vImageVerticalReflect_ARGB8888(&b, &b, kvImageNoFlags); break;
    case 4: vImageHorizontalReflect_ARGB8888(&b, &b, kvImageNoFlags); break;
    case 2: case 6: result = turned(context, kRotate90DegreesCounterClockwise, code == 6); break;
    case 3: case 7: result = turned(context, kRotate270DegreesCounterClockwise, code == 7); break;
    default: break;
  }
  if (!result) return nullptr;
  return UIImage::imageWithCGImage(CGBitmapContextCreateImage(result), 1);
}

int transform_orientation_code(CGAffineTransform transform) {
  float translation[2], scale[2], rotation = 0, shear = 0;
  transform_decompose(CATransform3DMakeAffineTransform(transform), translation, scale, &rotation, &shear);
  double degrees = double(rotation) / M_PI * 180.0;
  degrees = std::round(degrees / 90.0) * 90.0;
  while (degrees < -90) degrees += 360;
  while (degrees >= 270) degrees -= 360;
  int code = 0;
  if (degrees == -90) code = 2;
  else if (degrees == 90) code = 3;
  else if (degrees == 180) code = 1;
  if (scale[0] < 0 || scale[1] < 0) code += 4;
  return code;
}

bool orientation_swaps_axes(int code) { return code == 2 || code == 3 || code == 6 || code == 7; }

CGAffineTransform orientation_transform(int code, CGFloat w, CGFloat h) {
  CGAffineTransform t = CGAffineTransformIdentity;
  auto mirror = [&](CGFloat width) {
    t = CGAffineTransformTranslate(t, width, 0);
    t = CGAffineTransformScale(t, -1, 1);
  };
  switch (code) {
    case 1: case 5:
      t = CGAffineTransformTranslate(t, w, h);
      t = CGAffineTransformRotate(t, M_PI);
      if (code == 5) mirror(w);
      break;
    case 2: case 6:
      t = CGAffineTransformTranslate(t, w, 0);
      t = CGAffineTransformRotate(t, -M_PI / 2);
      if (code == 6) mirror(h);
      break;
    case 3: case 7:
      t = CGAffineTransformTranslate(t, 0, h);
      t = CGAffineTransformRotate(t, M_PI / 2);
      if (code == 7) mirror(h);
      break;
    case 4: mirror(w); break;
    default: break;
  }
  return t;
}
