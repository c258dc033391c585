// "CIAffineClamp": the input under inputTransform, its border pixels
// extended without end (an infinite extent). Each output pixel centre p is
// taken back through the inverse transform, clamped to the input's outermost
// pixel centres and sampled bilinearly; with the identity transform every
// pixel is copied exactly and the edges repeat.
#include <algorithm>

#include "platform/coreimage/CIVector.h"
#include "platform/coreimage/ci_builtins.h"

namespace ci_affine_clamp {

// args: inverse transform a, b, c, d, tx, ty; then the input's pixel
// rectangle x0, y0, x1, y1.
struct mapping {
  double a, b, c, d, tx, ty, x0, y0, x1, y1;
  explicit mapping(const CIKernelArguments& k)
      : a(k[0]), b(k[1]), c(k[2]), d(k[3]), tx(k[4]), ty(k[5]), x0(k[6]), y0(k[7]), x1(k[8]), y1(k[9]) {}
  // Source position (in pixel-centre units: 0 is the centre of pixel 0).
  void source(double px, double py, double* sx, double* sy) const {
    *sx = std::clamp(a * px + c * py + tx, x0 + 0.5, x1 - 0.5) - 0.5;
    *sy = std::clamp(b * px + d * py + ty, y0 + 0.5, y1 - 0.5) - 0.5;
  }
};

CIPixelRect clamp_roi(const CIPixelRect& out, const CIPixelRect& input, const CIKernelArguments& args) {
  const mapping m(args);
  double lx = 1e300, ly = 1e300, hx = -1e300, hy = -1e300;
  for (double px : {double(out.x) + 0.5, double(out.maxX()) - 0.5})
    for (double py : {double(out.y) + 0.5, double(out.maxY()) - 0.5}) {
      double sx, sy;
      m.source(px, py, &sx, &sy);
      lx = std::min(lx, sx), hx = std::max(hx, sx), ly = std::min(ly, sy), hy = std::max(hy, sy);
    }
  const int64_t x0 = int64_t(std::floor(lx)), y0 = int64_t(std::floor(ly));
  const int64_t x1 = int64_t(std::floor(hx)) + 2, y1 = int64_t(std::floor(hy)) + 2;
  return ci_rect_intersection({x0, y0, x1 - x0, y1 - y0}, input);
}

// The identity transform: each output pixel copies the nearest input pixel
// (the edges repeat), a row at a time.
void clamp_copy_region(const CIRegion& in, const CIRegion& out) {
  const int64_t lastX = in.rect.maxX() - 1, lastY = in.rect.maxY() - 1;
  const int64_t inner0 = std::clamp(out.rect.x, in.rect.x, lastX + 1), inner1 = std::clamp(out.rect.maxX(), in.rect.x, lastX + 1);
  for (int64_t y = out.rect.y; y < out.rect.maxY(); ++y) {
    const ci_float4* src = in.row(std::clamp(y, in.rect.y, lastY));
    ci_float4* dst = out.row(y);
    const ci_float4 left = src[0], right = src[lastX - in.rect.x];
    for (int64_t x = out.rect.x; x < inner0; ++x) dst[x - out.rect.x] = left;
    std::copy(src + (inner0 - in.rect.x), src + (inner1 - in.rect.x), dst + (inner0 - out.rect.x));
    for (int64_t x = std::max(inner1, out.rect.x); x < out.rect.maxX(); ++x) dst[x - out.rect.x] = right;
  }
}

void clamp_region(const CIRegion& in, const CIRegion& out, const CIKernelArguments& args) {
  const mapping m(args);
  if (m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.tx == 0 && m.ty == 0) return clamp_copy_region(in, out);
  const int64_t lastX = in.rect.maxX() - 1, lastY = in.rect.maxY() - 1;
  for (int64_t y = out.rect.y; y < out.rect.maxY(); ++y) {
    ci_float4* dst = out.row(y);
    for (int64_t x = out.rect.x; x < out.rect.maxX(); ++x) {
      double sx, sy;
      m.source(double(x) + 0.5, double(y) + 0.5, &sx, &sy);
      const double fx0 = std::floor(sx), fy0 = std::floor(sy);
      const int64_t ix = std::clamp(int64_t(fx0), in.rect.x, lastX), iy = std::clamp(int64_t(fy0), in.rect.y, lastY);
      const int64_t jx = std::min(ix + 1, lastX), jy = std::min(iy + 1, lastY);
      const float fx = float(sx - fx0), fy = float(sy - fy0);
      const ci_float4 top = *in.at(ix, iy) * (1 - fx) + *in.at(jx, iy) * fx;
      const ci_float4 bottom = *in.at(ix, jy) * (1 - fx) + *in.at(jx, jy) * fx;
      dst[x - out.rect.x] = top * (1 - fy) + bottom * fy;
    }
  }
}

const CIKernelDescriptor kKernels[] = {{"affineClamp", CIKernelKind::General, nullptr, clamp_region, clamp_roi}};

NSAny attributes() {
  return ci_filter_attributes(
      "CIAffineClamp", "Affine Clamp",
      {kCICategoryTileEffect, kCICategoryVideo, kCICategoryStillImage, kCICategoryBuiltIn},
      {{kCIInputImageKey, ci_attr_image()},
       {"inputTransform", ci_attr_transform("Transform", ci_value_with_transform(CGAffineTransformIdentity))}});
}

CIImageRef output(const CIFilter& f) {
  CIImageRef in = ci_input_image(f);
  if (!in) return nullptr;
  const CIPixelRect ext = ci_pixel_rect(in->extent());
  if (ext.empty()) return CIImage::emptyImage();
  CGAffineTransform t = CGAffineTransformIdentity;
  ci_transform_from_value(f.valueForKey("inputTransform"), &t);
  const CGAffineTransform inv = CGAffineTransformInvert(t);
  CIKernelArguments args;
  const double values[10] = {inv.a, inv.b, inv.c, inv.d, inv.tx, inv.ty,
                             double(ext.x), double(ext.y), double(ext.maxX()), double(ext.maxY())};
  for (size_t i = 0; i < 10; ++i) args[i] = float(values[i]);
  return CIKernel(kKernels[0]).apply(CGRectInfinite, in, args);
}

}  // namespace ci_affine_clamp

extern const CIBuiltin ci_filter_affine_clamp = {"CIAffineClamp", ci_affine_clamp::attributes,
                                                 ci_affine_clamp::output, ci_affine_clamp::kKernels, 1};
