// "CITriangleKaleidoscope": the triangle with a corner at inputPoint P,
// sides inputSize s and turned by inputRotation, mirrored over the whole
// plane. With e1 = s·(cos r, sin r), e2 = s·(cos(r + 60°), sin(r + 60°))
// and p − P = a·e1 + b·e2, both a and b are folded into 0..1 by the
// triangle wave (|x − 2·round(x/2)|), and a point beyond the triangle's
// third side (a + b > 1) is mirrored back across it ((a, b) → (1 − b, 1 − a)).
// The colour is sampled bilinearly at P + a·e1 + b·e2 and fades by
// inputDecay^n, n = floor|a| + floor|b| the copies away from the original.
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

double fold(double x) { return std::fabs(x - 2 * std::round(x / 2)); }

void kaleidoscope_region(const CIRegion& in, const CIRegion& out, const CIKernelArguments& args) {
  const frame f(args);
  const double det = f.e1x * f.e2y - f.e2x * f.e1y;
  for (int64_t y = out.rect.y; y < out.rect.maxY(); ++y)
    for (int64_t x = out.rect.x; x < out.rect.maxX(); ++x) {
      if (det == 0 || in.rect.empty()) {
        *out.at(x, y) = ci_float4{0, 0, 0, 0};
        continue;
      }
      const double dx = double(x) + 0.5 - f.px, dy = double(y) + 0.5 - f.py;
      const double a = (dx * f.e2y - dy * f.e2x) / det, b = (f.e1x * dy - f.e1y * dx) / det;
      double fa = fold(a), fb = fold(b);
      if (fa + fb > 1) std::tie(fa, fb) = std::pair(1 - fb, 1 - fa);
      const double n = std::floor(std::fabs(a)) + std::floor(std::fabs(b));
      const double sx = f.px + fa * f.e1x + fb * f.e2x, sy = f.py + fa * f.e1y + fb * f.e2y;
      *out.at(x, y) = ci_sample_bilinear(in, sx - 0.5, sy - 0.5) * float(std::pow(f.decay, n));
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
  const double size = std::clamp(f.numberValue("inputSize"), 0.0, 100000.0), r = f.numberValue("inputRotation");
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
