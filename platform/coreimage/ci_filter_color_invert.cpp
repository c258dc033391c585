// "CIColorInvert": every colour channel of the un-premultiplied colour
// becomes 1 − c; alpha is kept.
#include "platform/coreimage/ci_builtins.h"

namespace ci_color_invert {

void invert_row(ci_float4* px, size_t n, const CIKernelArguments&) {
  for (size_t i = 0; i < n; ++i) {
    const float a = px[i][3];
    ci_float4 p = a - px[i];  // a·(1 − c), premultiplied
    p[3] = a;
    px[i] = p;
  }
}

const CIKernelDescriptor kKernels[] = {{"colorInvert", CIKernelKind::Color, invert_row, nullptr, nullptr}};

NSAny attributes() {
  return ci_filter_attributes("CIColorInvert", "Color Invert",
                              {"CICategoryColorEffect", kCICategoryVideo, kCICategoryStillImage, kCICategoryBuiltIn},
                              {{kCIInputImageKey, ci_attr_image()}});
}

CIImageRef output(const CIFilter& f) { return ci_kernel_output(f, kKernels[0], {}); }

}  // namespace ci_color_invert

extern const CIBuiltin ci_filter_color_invert = {"CIColorInvert", ci_color_invert::attributes, ci_color_invert::output,
                                                 ci_color_invert::kKernels, 1};
