// "CIMotionBlur": the mean of samples along a line through the pixel, in
// the direction inputAngle (radians, counter-clockwise from the x axis),
// from −inputRadius to +inputRadius pixels in whole-pixel steps, sampled
// bilinearly (transparent outside the input). The extent is the input's.
#include "platform/coreimage/ci_builtins.h"

namespace ci_motion_blur {

CIPixelRect motion_roi(const CIPixelRect& out, const CIPixelRect&, const CIKernelArguments& args) {
  const int64_t r = int64_t(std::ceil(args[0])) + 1;
  return ci_rect_inset(out, r, r);
}

void motion_region(const CIRegion& in, const CIRegion& out, const CIKernelArguments& args) {
  const int64_t steps = int64_t(std::floor(args[0]));
  const double dx = args[1], dy = args[2];
  const float inv = 1.0f / float(2 * steps + 1);
  for (int64_t y = out.rect.y; y < out.rect.maxY(); ++y)
    for (int64_t x = out.rect.x; x < out.rect.maxX(); ++x) {
      ci_float4 sum{0, 0, 0, 0};
      for (int64_t k = -steps; k <= steps; ++k)
        sum += ci_sample_bilinear(in, double(x) + double(k) * dx, double(y) + double(k) * dy);
      *out.at(x, y) = sum * inv;
    }
}

const CIKernelDescriptor kKernels[] = {{"motionBlur", CIKernelKind::General, nullptr, motion_region, motion_roi}};

NSAny attributes() {
  return ci_filter_attributes(
      "CIMotionBlur", "Motion Blur", {"CICategoryBlur", kCICategoryVideo, kCICategoryStillImage, kCICategoryBuiltIn},
      {{kCIInputImageKey, ci_attr_image()},
       {"inputRadius", ci_attr_number(kCIAttributeTypeDistance, "Radius", 20, 0, kCINoValue, 0, 100, 0)},
       {"inputAngle", ci_attr_number(kCIAttributeTypeAngle, "Angle", 0, kCINoValue, kCINoValue, -M_PI, M_PI, 0)}});
}

CIImageRef output(const CIFilter& f) {
  const double angle = f.numberValue("inputAngle");
  CIKernelArguments args;
  args[0] = float(std::clamp(f.numberValue("inputRadius"), 0.0, 1000.0));
  args[1] = float(std::cos(angle));
  args[2] = float(std::sin(angle));
  return ci_kernel_output(f, kKernels[0], args);
}

}  // namespace ci_motion_blur

extern const CIBuiltin ci_filter_motion_blur = {"CIMotionBlur", ci_motion_blur::attributes, ci_motion_blur::output,
                                                ci_motion_blur::kKernels, 1};
