// "CITriangleKaleidoscope": the triangle with a corner at inputPoint P,
// sides inputSize s and turned by inputRotation, mirrored over the whole
// plane as in a kaleidoscope of three mirrors. A point outside the triangle
// is reflected across the first of its sides it lies beyond, again and
// again until it lies inside (n reflections, at most 4096, else
// transparent); the colour there is sampled bilinearly and fades by
// inputDecay^n. The corners are P, P + e1 and P + e2 with
// e1 = s·(cos r, sin r), e2 = s·(cos(r + 60°), sin(r + 60°)).
#include "platform/coreimage/CIVector.h"
#include "platform/coreimage/ci_builtins.h"

namespace ci_triangle_kaleidoscope {

struct frame {
  double px, py, e1x, e1y, e2x, e2y, decay;
  explicit frame(const CIKernelArguments& k)
      : px(k[0]), py(k[1]), e1x(k[2]), e1y(k[3]), e2x(k[4]), e2y(k[5]), decay(k[6]) {}
};

CIPixelRect kaleidoscope_roi(const CIPixelRect&, const CIPixelRect& input, const CIKernelArguments& args) {
  const frame f(args);
  const double xs[] = {f.px, f.px + f.e1x, f.px + f.e2x}, ys[] = {f.py, f.py + f.e1y, f.py + f.e2y};
  const int64_t x0 = int64_t(std::floor(*std::min_element(xs, xs + 3))) - 2;
  const int64_t y0 = int64_t(std::floor(*std::min_element(ys, ys + 3))) - 2;
  const int64_t x1 = int64_t(std::ceil(*std::max_element(xs, xs + 3))) + 2;
  const int64_t y1 = int64_t(std::ceil(*std::max_element(ys, ys + 3))) + 2;
  return ci_rect_intersection({x0, y0, x1 - x0, y1 - y0}, input);
}

void kaleidoscope_region(const CIRegion& in, const CIRegion& out, const CIKernelArguments& args) {
  const frame f(args);
  // The sides as (point on it, inward unit normal).
  const double ax[] = {f.px, f.px + f.e1x, f.px + f.e2x}, ay[] = {f.py, f.py + f.e1y, f.py + f.e2y};
  double nx[3], ny[3];
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    double ux = ay[i] - ay[j], uy = ax[j] - ax[i];
    const double len = std::hypot(ux, uy);
    ux /= len, uy /= len;
    if (ux * (ax[k] - ax[i]) + uy * (ay[k] - ay[i]) < 0) ux = -ux, uy = -uy;
    nx[i] = ux, ny[i] = uy;
  }
  for (int64_t y = out.rect.y; y < out.rect.maxY(); ++y)
    for (int64_t x = out.rect.x; x < out.rect.maxX(); ++x) {
      double qx = double(x) + 0.5, qy = double(y) + 0.5;
      int n = 0;
      for (bool moved = true; moved && n <= 4096;) {
        moved = false;
        for (int i = 0; i < 3; ++i) {
          const double d = (qx - ax[i]) * nx[i] + (qy - ay[i]) * ny[i];
          if (d < -1e-9) qx -= 2 * d * nx[i], qy -= 2 * d * ny[i], ++n, moved = true;
        }
      }
      *out.at(x, y) = n > 4096 || in.rect.empty() ? ci_float4{0, 0, 0, 0}
                                                  : ci_sample_bilinear(in, qx - 0.5, qy - 0.5) * float(std::pow(f.decay, n));
    }
}

const CIKernelDescriptor kKernels[] = {
    {"triangleKaleidoscope", CIKernelKind::General, nullptr, kaleidoscope_region, kaleidoscope_roi}};

NSAny attributes() {
  return ci_filter_attributes(
      "CITriangleKaleidoscope", "Triangle Kaleidoscope",
      {kCICategoryTileEffect, kCICategoryVideo, kCICategoryStillImage, kCICategoryBuiltIn},
      {{kCIInputImageKey, ci_attr_image()},
       {"inputPoint", ci_attr_vector(kCIAttributeTypePosition, "Point", CIVector::value(CIVector::vectorWithX(150, 150)))},
       {"inputSize", ci_attr_number(kCIAttributeTypeScalar, "Size", 700, 0, kCINoValue, 0, 1000, 0)},
       {"inputRotation", ci_attr_number(kCIAttributeTypeAngle, "Rotation", -0.36, kCINoValue, kCINoValue, -M_PI, M_PI, 0)},
       {"inputDecay", ci_attr_number(kCIAttributeTypeScalar, "Decay", 0.85, 0, 1, 0, 1, 0)}});
}

CIImageRef output(const CIFilter& f) {
  const CGPoint p = ci_point_value(f, "inputPoint");
  const double size = std::clamp(f.numberValue("inputSize"), 1.0, 100000.0), r = f.numberValue("inputRotation");
  CIKernelArguments args;
  const double values[] = {p.x, p.y, size * std::cos(r), size * std::sin(r), size * std::cos(r + M_PI / 3),
                           size * std::sin(r + M_PI / 3), std::clamp(f.numberValue("inputDecay"), 0.0, 1.0)};
  for (size_t i = 0; i < 7; ++i) args[i] = float(values[i]);
  return ci_kernel_output(f, kKernels[0], args);
}

}  // namespace ci_triangle_kaleidoscope

extern const CIBuiltin ci_filter_triangle_kaleidoscope = {"CITriangleKaleidoscope", ci_triangle_kaleidoscope::attributes,
                                                          ci_triangle_kaleidoscope::output,
                                                          ci_triangle_kaleidoscope::kKernels, 1};
