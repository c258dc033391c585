// "CIGloom": dulled highlights. Every colour channel is pulled towards the
// darker of itself and its Gaussian blur (standard deviation inputRadius)
// by inputIntensity; alpha is kept:
//   p' = p − i · (p − min(p, b)),  b = blur(p)
#include "platform/coreimage/ci_builtins.h"

namespace ci_gloom {

void gloom_row(ci_float4* p, const ci_float4* b, size_t n, const CIKernelArguments& args) {
  const float k = args[0];
  for (size_t i = 0; i < n; ++i) {
    const float a = p[i][3];
    const ci_float4 darker = b[i] < p[i] ? b[i] : p[i];
    p[i] -= k * (p[i] - darker);
    p[i][3] = a;
  }
}

NSAny attributes() {
  return ci_filter_attributes(
      "CIGloom", "Gloom", {kCICategoryStylize, kCICategoryVideo, kCICategoryStillImage, kCICategoryBuiltIn},
      {{kCIInputImageKey, ci_attr_image()},
       {"inputRadius", ci_attr_number(kCIAttributeTypeDistance, "Radius", 10, 0, kCINoValue, 0, 100, 0)},
       {"inputIntensity", ci_attr_number(kCIAttributeTypeScalar, "Intensity", 0.5, 0, 1, 0, 1, 0)}});
}

CIImageRef output(const CIFilter& f) {
  CIKernelArguments args;
  args[0] = float(f.numberValue("inputIntensity"));
  return ci_combine_with_blur(f, gloom_row, args);
}

}  // namespace ci_gloom

extern const CIBuiltin ci_filter_gloom = {"CIGloom", ci_gloom::attributes, ci_gloom::output, nullptr, 0};
