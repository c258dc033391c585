// "CIVignette": the colour darkened towards the edges of the image. With d
// the distance of a pixel centre from the centre of the input's extent and
// R half its diagonal, t = min(1, d / (R · inputRadius)) and
//   p' = p · max(0, 1 − intensity · t²)   (colour only; alpha kept)
// so the centre keeps its colour and, at radius 1 and intensity 1, the
// corners turn black; a negative intensity brightens instead.
#include "platform/coreimage/ci_builtins.h"

namespace ci_vignette {

void vignette_region(const CIRegion& in, const CIRegion& out, const CIKernelArguments& args) {
  const float cx = args[0], cy = args[1], reach = args[2], k = args[3];
  for (int64_t y = out.rect.y; y < out.rect.maxY(); ++y)
    for (int64_t x = out.rect.x; x < out.rect.maxX(); ++x) {
      const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
      const float t = reach > 0 ? std::min(1.0f, std::sqrt(dx * dx + dy * dy) / reach) : 1.0f;
      ci_float4 p = *in.at(x, y);
      const float a = p[3];
      p *= std::max(0.0f, 1 - k * t * t);
      p[3] = a;
      *out.at(x, y) = p;
    }
}

const CIKernelDescriptor kKernels[] = {{"vignette", CIKernelKind::General, nullptr, vignette_region, ci_roi_same}};

NSAny attributes() {
  return ci_filter_attributes(
      "CIVignette", "Vignette", {"CICategoryColorEffect", kCICategoryVideo, kCICategoryStillImage, kCICategoryBuiltIn},
      {{kCIInputImageKey, ci_attr_image()},
       {"inputIntensity", ci_attr_number(kCIAttributeTypeScalar, "Intensity", 0, -1, 1, -1, 1, 0)},
       {"inputRadius", ci_attr_number(kCIAttributeTypeScalar, "Radius", 1, 0, 2, 0, 2, 0)}});
}

CIImageRef output(const CIFilter& f) {
  CIImageRef in = ci_input_image(f);
  if (!in) return nullptr;
  const CGRect e = CGRectIsInfinite(in->extent()) ? CGRectMake(0, 0, 0, 0) : in->extent();
  CIKernelArguments args;
  args[0] = float(CGRectGetMidX(e));
  args[1] = float(CGRectGetMidY(e));
  args[2] = float(0.5 * std::hypot(e.size.width, e.size.height) * f.numberValue("inputRadius"));
  args[3] = float(f.numberValue("inputIntensity"));
  return ci_kernel_output(f, kKernels[0], args);
}

}  // namespace ci_vignette

extern const CIBuiltin ci_filter_vignette = {"CIVignette", ci_vignette::attributes, ci_vignette::output,
                                             ci_vignette::kKernels, 1};
