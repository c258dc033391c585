// "CIGammaAdjust": every channel of the un-premultiplied colour raised to
// inputPower (c' = c^p, negative channels kept at 0); alpha kept.
#include "platform/coreimage/ci_builtins.h"

namespace ci_gamma_adjust {

void gamma_row(ci_float4* px, size_t n, const CIKernelArguments& args) {
  const float power = args[0];
  for (size_t i = 0; i < n; ++i) {
    ci_float4 c = ci_unpremultiply(px[i]);
    for (int k = 0; k < 3; ++k) c[k] = std::pow(std::max(c[k], 0.0f), power);
    px[i] = ci_premultiply(c);
  }
}

const CIKernelDescriptor kKernels[] = {{"gammaAdjust", CIKernelKind::Color, gamma_row, nullptr, nullptr}};

NSAny attributes() {
  return ci_filter_attributes(
      "CIGammaAdjust", "Gamma Adjust",
      {kCICategoryColorAdjustment, kCICategoryVideo, kCICategoryStillImage, kCICategoryBuiltIn},
      {{kCIInputImageKey, ci_attr_image()},
       {"inputPower", ci_attr_number(kCIAttributeTypeScalar, "Power", 1, 0, kCINoValue, 0.25, 4, 1)}});
}

CIImageRef output(const CIFilter& f) {
  CIKernelArguments args;
  args[0] = float(std::max(0.0, f.numberValue("inputPower")));
  return ci_kernel_output(f, kKernels[0], args);
}

}  // namespace ci_gamma_adjust

extern const CIBuiltin ci_filter_gamma_adjust = {"CIGammaAdjust", ci_gamma_adjust::attributes, ci_gamma_adjust::output,
                                                 ci_gamma_adjust::kKernels, 1};
