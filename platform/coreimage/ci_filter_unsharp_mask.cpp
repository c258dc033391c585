// "CIUnsharpMask": the classic unsharp mask, the difference between the
// image and its Gaussian blur (standard deviation inputRadius) added back
// inputIntensity times: p' = p + i · (p − blur(p)), colour channels only.
#include "platform/coreimage/ci_builtins.h"

namespace ci_unsharp_mask {

void unsharp_row(ci_float4* p, const ci_float4* b, size_t n, const CIKernelArguments& args) {
  const float k = args[0];
  for (size_t i = 0; i < n; ++i) {
    const float a = p[i][3];
    p[i] += k * (p[i] - b[i]);
    p[i][3] = a;
  }
}

NSAny attributes() {
  return ci_filter_attributes(
      "CIUnsharpMask", "Unsharp Mask", {"CICategorySharpen", kCICategoryVideo, kCICategoryStillImage, kCICategoryBuiltIn},
      {{kCIInputImageKey, ci_attr_image()},
       {"inputRadius", ci_attr_number(kCIAttributeTypeDistance, "Radius", 2.5, 0, kCINoValue, 0, 100, 0)},
       {"inputIntensity", ci_attr_number(kCIAttributeTypeScalar, "Intensity", 0.5, 0, kCINoValue, 0, 1, 0)}});
}

CIImageRef output(const CIFilter& f) {
  CIKernelArguments args;
  args[0] = float(f.numberValue("inputIntensity"));
  return ci_combine_with_blur(f, unsharp_row, args);
}

}  // namespace ci_unsharp_mask

extern const CIBuiltin ci_filter_unsharp_mask = {"CIUnsharpMask", ci_unsharp_mask::attributes, ci_unsharp_mask::output,
                                                 nullptr, 0};
