// "CISepiaTone": the un-premultiplied colour mixed with its sepia tone by
// inputIntensity: c' = c + i · (S c − c), with the sepia matrix
//   S = [0.393 0.769 0.189; 0.349 0.686 0.168; 0.272 0.534 0.131]
// (rows give r, g, b); results are clamped to 0..1, alpha is kept.
#include "platform/coreimage/ci_builtins.h"

namespace ci_sepia_tone {

void sepia_row(ci_float4* px, size_t n, const CIKernelArguments& args) {
  const float k = args[0];
  for (size_t i = 0; i < n; ++i) {
    const ci_float4 c = ci_unpremultiply(px[i]);
    const float r = std::min(1.0f, 0.393f * c[0] + 0.769f * c[1] + 0.189f * c[2]);
    const float g = std::min(1.0f, 0.349f * c[0] + 0.686f * c[1] + 0.168f * c[2]);
    const float b = std::min(1.0f, 0.272f * c[0] + 0.534f * c[1] + 0.131f * c[2]);
    ci_float4 out = c + k * (ci_float4{r, g, b, c[3]} - c);
    out[3] = c[3];
    px[i] = ci_premultiply(out);
  }
}

const CIKernelDescriptor kKernels[] = {{"sepiaTone", CIKernelKind::Color, sepia_row, nullptr, nullptr}};

NSAny attributes() {
  return ci_filter_attributes(
      "CISepiaTone", "Sepia Tone", {"CICategoryColorEffect", kCICategoryVideo, kCICategoryStillImage, kCICategoryBuiltIn},
      {{kCIInputImageKey, ci_attr_image()},
       {"inputIntensity", ci_attr_number(kCIAttributeTypeScalar, "Intensity", 1, 0, 1, 0, 1, 0)}});
}

CIImageRef output(const CIFilter& f) {
  CIKernelArguments args;
  args[0] = float(f.numberValue("inputIntensity"));
  return ci_kernel_output(f, kKernels[0], args);
}

}  // namespace ci_sepia_tone

extern const CIBuiltin ci_filter_sepia_tone = {"CISepiaTone", ci_sepia_tone::attributes, ci_sepia_tone::output,
                                               ci_sepia_tone::kKernels, 1};
