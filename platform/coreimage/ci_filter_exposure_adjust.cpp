// "CIExposureAdjust": the colour times 2^inputEV, as a camera's exposure
// stops; linear, so applied to the premultiplied colour, alpha kept.
#include "platform/coreimage/ci_builtins.h"

namespace ci_exposure_adjust {

void exposure_row(ci_float4* px, size_t n, const CIKernelArguments& args) {
  const float gain = args[0];
  for (size_t i = 0; i < n; ++i) {
    const float a = px[i][3];
    px[i] *= gain;
    px[i][3] = a;
  }
}

const CIKernelDescriptor kKernels[] = {{"exposureAdjust", CIKernelKind::Color, exposure_row, nullptr, nullptr}};

NSAny attributes() {
  return ci_filter_attributes(
      "CIExposureAdjust", "Exposure Adjust",
      {kCICategoryColorAdjustment, kCICategoryVideo, kCICategoryStillImage, kCICategoryBuiltIn},
      {{kCIInputImageKey, ci_attr_image()},
       {"inputEV", ci_attr_number(kCIAttributeTypeScalar, "EV", 0.5, kCINoValue, kCINoValue, -10, 10, 0)}});
}

CIImageRef output(const CIFilter& f) {
  CIKernelArguments args;
  args[0] = float(std::exp2(f.numberValue("inputEV")));
  return ci_kernel_output(f, kKernels[0], args);
}

}  // namespace ci_exposure_adjust

extern const CIBuiltin ci_filter_exposure_adjust = {"CIExposureAdjust", ci_exposure_adjust::attributes,
                                                    ci_exposure_adjust::output, ci_exposure_adjust::kKernels, 1};
