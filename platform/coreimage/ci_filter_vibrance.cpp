// "CIVibrance": saturation changed more for dull colours than for vivid
// ones, so skin tones keep their colour: with s = max(c) − min(c) of the
// un-premultiplied colour and l its BT.709 luma,
//   c' = l + (c − l) · (1 + amount · (1 − s)); alpha kept.
#include "platform/coreimage/ci_builtins.h"

namespace ci_vibrance {

void vibrance_row(ci_float4* px, size_t n, const CIKernelArguments& args) {
  const float amount = args[0];
  for (size_t i = 0; i < n; ++i) {
    const ci_float4 c = ci_unpremultiply(px[i]);
    const float s = std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
    const float l = ci_luma(c);
    ci_float4 out = l + (c - l) * (1 + amount * (1 - s));
    out[3] = c[3];
    px[i] = ci_premultiply(out);
  }
}

const CIKernelDescriptor kKernels[] = {{"vibrance", CIKernelKind::Color, vibrance_row, nullptr, nullptr}};

NSAny attributes() {
  return ci_filter_attributes(
      "CIVibrance", "Vibrance", {kCICategoryColorAdjustment, kCICategoryVideo, kCICategoryStillImage, kCICategoryBuiltIn},
      {{kCIInputImageKey, ci_attr_image()},
       {"inputAmount", ci_attr_number(kCIAttributeTypeScalar, "Amount", 0, kCINoValue, kCINoValue, -1, 1, 0)}});
}

CIImageRef output(const CIFilter& f) {
  CIKernelArguments args;
  args[0] = float(f.numberValue("inputAmount"));
  return ci_kernel_output(f, kKernels[0], args);
}

}  // namespace ci_vibrance

extern const CIBuiltin ci_filter_vibrance = {"CIVibrance", ci_vibrance::attributes, ci_vibrance::output,
                                             ci_vibrance::kKernels, 1};
