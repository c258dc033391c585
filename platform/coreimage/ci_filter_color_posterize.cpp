// "CIColorPosterize": every channel of the un-premultiplied colour rounded
// to one of inputLevels evenly spaced values from 0 to 1:
//   c' = round(c · (L − 1)) / (L − 1), L at least 2; alpha kept.
#include "platform/coreimage/ci_builtins.h"

namespace ci_color_posterize {

void posterize_row(ci_float4* px, size_t n, const CIKernelArguments& args) {
  const float steps = args[0];
  for (size_t i = 0; i < n; ++i) {
    ci_float4 c = ci_unpremultiply(px[i]);
    for (int k = 0; k < 3; ++k) c[k] = std::round(std::clamp(c[k], 0.0f, 1.0f) * steps) / steps;
    px[i] = ci_premultiply(c);
  }
}

const CIKernelDescriptor kKernels[] = {{"colorPosterize", CIKernelKind::Color, posterize_row, nullptr, nullptr}};

NSAny attributes() {
  return ci_filter_attributes(
      "CIColorPosterize", "Color Posterize",
      {"CICategoryColorEffect", kCICategoryVideo, kCICategoryStillImage, kCICategoryBuiltIn},
      {{kCIInputImageKey, ci_attr_image()},
       {"inputLevels", ci_attr_number(kCIAttributeTypeScalar, "Levels", 6, 1, kCINoValue, 2, 30, 300)}});
}

CIImageRef output(const CIFilter& f) {
  CIKernelArguments args;
  args[0] = float(std::max(2.0, f.numberValue("inputLevels")) - 1);
  return ci_kernel_output(f, kKernels[0], args);
}

}  // namespace ci_color_posterize

extern const CIBuiltin ci_filter_color_posterize = {"CIColorPosterize", ci_color_posterize::attributes,
                                                    ci_color_posterize::output, ci_color_posterize::kKernels, 1};
