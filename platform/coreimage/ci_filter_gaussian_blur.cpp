// "CIGaussianBlur": convolution with a Gaussian whose standard deviation is
// inputRadius pixels, cut off at 3 standard deviations and normalised;
// separable, so one row pass and one column pass. The extent grows by the
// cut-off; pixels outside the input count as transparent (put an edge
// clamp first to extend the edges instead).
#include "platform/coreimage/ci_builtins.h"

namespace ci_gaussian_blur {

NSAny attributes() {
  return ci_filter_attributes(
      "CIGaussianBlur", "Gaussian Blur", {"CICategoryBlur", kCICategoryVideo, kCICategoryStillImage, kCICategoryBuiltIn},
      {{kCIInputImageKey, ci_attr_image()},
       {"inputRadius", ci_attr_number(kCIAttributeTypeDistance, "Radius", 10, 0, kCINoValue, 0, 100, 0)}});
}

CIImageRef output(const CIFilter& f) {
  return ci_gaussian(ci_input_image(f), float(std::max(0.0, f.numberValue("inputRadius"))));
}

}  // namespace ci_gaussian_blur

extern const CIBuiltin ci_filter_gaussian_blur = {"CIGaussianBlur", ci_gaussian_blur::attributes,
                                                  ci_gaussian_blur::output, nullptr, 0};
