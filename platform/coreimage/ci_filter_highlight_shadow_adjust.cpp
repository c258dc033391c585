// "CIHighlightShadowAdjust": shadows lifted and highlights lowered while
// the mid-tones stay. With l the BT.709 luma of the un-premultiplied colour
// (of the image blurred by inputRadius when that is at least 0.3, so whole
// areas move together):
//   c' = c · (1 + s · (1 − l)² − (1 − h) · l²)
// s = inputShadowAmount, h = inputHighlightAmount; s = 0 and h = 1 leave
// the image as it is. Alpha kept.
#include "platform/coreimage/ci_builtins.h"

namespace ci_highlight_shadow_adjust {

void adjust_row(ci_float4* p, const ci_float4* b, size_t n, const CIKernelArguments& args) {
  const float s = args[0], h = args[1];
  for (size_t i = 0; i < n; ++i) {
    const float l = ci_luma(ci_unpremultiply(b[i]));
    const float a = p[i][3];
    p[i] *= std::max(0.0f, 1 + s * (1 - l) * (1 - l) - (1 - h) * l * l);
    p[i][3] = a;
  }
}

NSAny attributes() {
  return ci_filter_attributes(
      "CIHighlightShadowAdjust", "Highlight and Shadows",
      {kCICategoryColorAdjustment, kCICategoryVideo, kCICategoryStillImage, kCICategoryBuiltIn},
      {{kCIInputImageKey, ci_attr_image()},
       {"inputRadius", ci_attr_number(kCIAttributeTypeDistance, "Radius", 0, 0, kCINoValue, 0, 10, 0)},
       {"inputShadowAmount", ci_attr_number(kCIAttributeTypeScalar, "Shadow Amount", 0, -1, 1, -1, 1, 0)},
       {"inputHighlightAmount", ci_attr_number(kCIAttributeTypeScalar, "Highlight Amount", 1, 0, 1, 0.3, 1, 1)}});
}

CIImageRef output(const CIFilter& f) {
  CIKernelArguments args;
  args[0] = float(f.numberValue("inputShadowAmount"));
  args[1] = float(f.numberValue("inputHighlightAmount"));
  return ci_combine_with_blur(f, adjust_row, args);
}

}  // namespace ci_highlight_shadow_adjust

extern const CIBuiltin ci_filter_highlight_shadow_adjust = {"CIHighlightShadowAdjust",
                                                            ci_highlight_shadow_adjust::attributes,
                                                            ci_highlight_shadow_adjust::output, nullptr, 0};
