// "CIBloom": a soft glow. The input is screened with its own Gaussian blur
// (standard deviation inputRadius) and mixed with the result by
// inputIntensity, on all four premultiplied channels:
//   p' = p + i · (b − p · b),  b = blur(p)
// (screen(p, b) = p + b − p·b, the Porter–Duff screen). The extent is the
// input's.
#include "platform/coreimage/ci_builtins.h"

namespace ci_bloom {

void bloom_row(ci_float4* p, const ci_float4* b, size_t n, const CIKernelArguments& args) {
  const float k = args[0];
  for (size_t i = 0; i < n; ++i) p[i] += k * (b[i] - p[i] * b[i]);
}

NSAny attributes() {
  return ci_filter_attributes(
      "CIBloom", "Bloom", {kCICategoryStylize, kCICategoryVideo, kCICategoryStillImage, kCICategoryBuiltIn},
      {{kCIInputImageKey, ci_attr_image()},
       {"inputRadius", ci_attr_number(kCIAttributeTypeDistance, "Radius", 10, 0, kCINoValue, 0, 100, 0)},
       {"inputIntensity", ci_attr_number(kCIAttributeTypeScalar, "Intensity", 0.5, 0, kCINoValue, 0, 1, 0)}});
}

CIImageRef output(const CIFilter& f) {
  CIKernelArguments args;
  args[0] = float(f.numberValue("inputIntensity"));
  return ci_combine_with_blur(f, bloom_row, args);
}

}  // namespace ci_bloom

extern const CIBuiltin ci_filter_bloom = {"CIBloom", ci_bloom::attributes, ci_bloom::output, nullptr, 0};
