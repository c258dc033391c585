// "CIColorMonochrome": the un-premultiplied colour mixed by inputIntensity
// with its luma tinted by inputColor: c' = c + i · (l · k − c), l the
// BT.709 luma, k the colour (r, g, b); alpha kept.
#include "platform/coreimage/CIVector.h"
#include "platform/coreimage/ci_builtins.h"

namespace ci_color_monochrome {

void monochrome_row(ci_float4* px, size_t n, const CIKernelArguments& args) {
  const ci_float4 tint{args[0], args[1], args[2], 0};
  const float k = args[3];
  for (size_t i = 0; i < n; ++i) {
    const ci_float4 c = ci_unpremultiply(px[i]);
    ci_float4 out = c + k * (ci_luma(c) * tint - c);
    out[3] = c[3];
    px[i] = ci_premultiply(out);
  }
}

const CIKernelDescriptor kKernels[] = {{"colorMonochrome", CIKernelKind::Color, monochrome_row, nullptr, nullptr}};

NSAny attributes() {
  const CGFloat tint[] = {0.6, 0.45, 0.3, 1};
  NSAny color = ci_attr_vector(kCIAttributeTypeScalar, "Color", CIVector::value(CIVector::vectorWithValues(tint, 4)));
  color.setObject("CIColor", kCIAttributeClass);
  color.setObject("CIAttributeTypeOpaqueColor", kCIAttributeType);
  return ci_filter_attributes(
      "CIColorMonochrome", "Color Monochrome",
      {"CICategoryColorEffect", kCICategoryVideo, kCICategoryStillImage, kCICategoryBuiltIn},
      {{kCIInputImageKey, ci_attr_image()},
       {"inputColor", color},
       {"inputIntensity", ci_attr_number(kCIAttributeTypeScalar, "Intensity", 1, kCINoValue, kCINoValue, 0, 1, 0)}});
}

CIImageRef output(const CIFilter& f) {
  std::vector<CGFloat> tint = f.vectorValue("inputColor");
  if (tint.size() < 3) tint = {0.6, 0.45, 0.3};
  CIKernelArguments args;
  for (size_t i = 0; i < 3; ++i) args[i] = float(tint[i]);
  args[3] = float(f.numberValue("inputIntensity"));
  return ci_kernel_output(f, kKernels[0], args);
}

}  // namespace ci_color_monochrome

extern const CIBuiltin ci_filter_color_monochrome = {"CIColorMonochrome", ci_color_monochrome::attributes,
                                                     ci_color_monochrome::output, ci_color_monochrome::kKernels, 1};
