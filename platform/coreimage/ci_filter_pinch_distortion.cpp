// "CIPinchDistortion": the image pinched towards inputCenter c inside the
// circle of inputRadius R. A pixel at offset d from c with t = |d| / R < 1
// takes the colour found farther out, at
//   s = c + d · (1 + k · (1 − t)²),  k = inputScale
// sampled bilinearly; k = 0 and everything outside the circle stay. Put an
// edge clamp first so samples beyond the input find its edge.
#include "platform/coreimage/CIVector.h"
#include "platform/coreimage/ci_builtins.h"

namespace ci_pinch_distortion {

// Largest reach |s − p| = R · k · max t(1 − t)² = R · k · 4/27.
CIPixelRect pinch_roi(const CIPixelRect& out, const CIPixelRect&, const CIKernelArguments& args) {
  const int64_t r = int64_t(std::ceil(double(args[2]) * std::fabs(double(args[3])) * 4.0 / 27.0)) + 2;
  return ci_rect_inset(out, r, r);
}

void pinch_region(const CIRegion& in, const CIRegion& out, const CIKernelArguments& args) {
  const double cx = args[0], cy = args[1], radius = args[2], k = args[3];
  for (int64_t y = out.rect.y; y < out.rect.maxY(); ++y)
    for (int64_t x = out.rect.x; x < out.rect.maxX(); ++x) {
      const double dx = double(x) + 0.5 - cx, dy = double(y) + 0.5 - cy;
      const double t = radius > 0 ? std::hypot(dx, dy) / radius : 1.0;
      const double g = t < 1 ? 1 + k * (1 - t) * (1 - t) : 1.0;
      *out.at(x, y) = ci_sample_bilinear(in, cx + dx * g - 0.5, cy + dy * g - 0.5);
    }
}

const CIKernelDescriptor kKernels[] = {{"pinchDistortion", CIKernelKind::General, nullptr, pinch_region, pinch_roi}};

NSAny attributes() {
  return ci_filter_attributes(
      "CIPinchDistortion", "Pinch Distortion",
      {"CICategoryDistortionEffect", kCICategoryVideo, kCICategoryStillImage, kCICategoryBuiltIn},
      {{kCIInputImageKey, ci_attr_image()},
       {"inputCenter", ci_attr_vector(kCIAttributeTypePosition, "Center", CIVector::value(CIVector::vectorWithX(150, 150)))},
       {"inputRadius", ci_attr_number(kCIAttributeTypeDistance, "Radius", 300, 0, kCINoValue, 0, 1000, 0)},
       {"inputScale", ci_attr_number(kCIAttributeTypeScalar, "Scale", 0.5, 0, 2, 0, 2, 0)}});
}

CIImageRef output(const CIFilter& f) {
  const CGPoint c = ci_point_value(f, "inputCenter");
  CIKernelArguments args;
  args[0] = float(c.x);
  args[1] = float(c.y);
  args[2] = float(std::clamp(f.numberValue("inputRadius"), 0.0, 100000.0));
  args[3] = float(std::clamp(f.numberValue("inputScale"), 0.0, 2.0));
  return ci_kernel_output(f, kKernels[0], args);
}

}  // namespace ci_pinch_distortion

extern const CIBuiltin ci_filter_pinch_distortion = {"CIPinchDistortion", ci_pinch_distortion::attributes,
                                                     ci_pinch_distortion::output, ci_pinch_distortion::kKernels, 1};
