// "CIZoomBlur": the blur of a camera zooming during the exposure. Each
// pixel p is the mean of samples on the segment from p towards inputCenter
// c, inputAmount pixels long (or as far as c when that is nearer):
//   q_k = p + (c − p) · min(1, A / |c − p|) · k / N,  k = 0..N, N = ceil(A)
// sampled bilinearly (transparent outside the input); the centre stays.
#include "platform/coreimage/CIVector.h"
#include "platform/coreimage/ci_builtins.h"

namespace ci_zoom_blur {

CIPixelRect zoom_roi(const CIPixelRect& out, const CIPixelRect&, const CIKernelArguments& args) {
  const int64_t r = int64_t(std::ceil(args[0])) + 1;
  return ci_rect_inset(out, r, r);
}

void zoom_region(const CIRegion& in, const CIRegion& out, const CIKernelArguments& args) {
  const double amount = args[0], cx = args[1], cy = args[2];
  const int64_t n = std::max<int64_t>(1, int64_t(std::ceil(amount)));
  for (int64_t y = out.rect.y; y < out.rect.maxY(); ++y)
    for (int64_t x = out.rect.x; x < out.rect.maxX(); ++x) {
      const double px = double(x), py = double(y), vx = cx - 0.5 - px, vy = cy - 0.5 - py;
      const double len = std::hypot(vx, vy), reach = len > amount ? amount / len : 1.0;
      ci_float4 sum{0, 0, 0, 0};
      for (int64_t k = 0; k <= n; ++k) {
        const double t = reach * double(k) / double(n);
        sum += ci_sample_bilinear(in, px + vx * t, py + vy * t);
      }
      *out.at(x, y) = sum / float(n + 1);
    }
}

const CIKernelDescriptor kKernels[] = {{"zoomBlur", CIKernelKind::General, nullptr, zoom_region, zoom_roi}};

NSAny attributes() {
  return ci_filter_attributes(
      "CIZoomBlur", "Zoom Blur", {"CICategoryBlur", kCICategoryVideo, kCICategoryStillImage, kCICategoryBuiltIn},
      {{kCIInputImageKey, ci_attr_image()},
       {"inputCenter", ci_attr_vector(kCIAttributeTypePosition, "Center", CIVector::value(CIVector::vectorWithX(150, 150)))},
       {"inputAmount", ci_attr_number(kCIAttributeTypeDistance, "Amount", 20, kCINoValue, kCINoValue, 0, 200, 0)}});
}

CIImageRef output(const CIFilter& f) {
  const CGPoint c = ci_point_value(f, "inputCenter");
  CIKernelArguments args;
  args[0] = float(std::clamp(f.numberValue("inputAmount"), 0.0, 1000.0));
  args[1] = float(c.x);
  args[2] = float(c.y);
  return ci_kernel_output(f, kKernels[0], args);
}

}  // namespace ci_zoom_blur

extern const CIBuiltin ci_filter_zoom_blur = {"CIZoomBlur", ci_zoom_blur::attributes, ci_zoom_blur::output,
                                              ci_zoom_blur::kKernels, 1};
