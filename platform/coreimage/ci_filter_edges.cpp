// "CIEdges": edges glowing in their own colour on black. Every colour
// channel is the magnitude of its Sobel gradient times inputIntensity,
//   e = i · sqrt(Gx² + Gy²),  Gx = [−1 0 1; −2 0 2; −1 0 1] ⋆ c, Gy its transpose
// on the premultiplied channels (outside the input transparent); the
// result is opaque.
#include "platform/coreimage/ci_builtins.h"

namespace ci_edges {

CIPixelRect edges_roi(const CIPixelRect& out, const CIPixelRect&, const CIKernelArguments&) {
  return ci_rect_inset(out, 1, 1);
}

void edges_region(const CIRegion& in, const CIRegion& out, const CIKernelArguments& args) {
  const float k = args[0];
  for (int64_t y = out.rect.y; y < out.rect.maxY(); ++y) {
    const ci_float4 *up = in.row(y + 1), *mid = in.row(y), *down = in.row(y - 1);
    for (int64_t x = out.rect.x; x < out.rect.maxX(); ++x) {
      const size_t i = size_t(x - in.rect.x);
      const ci_float4 gx = (up[i + 1] + 2 * mid[i + 1] + down[i + 1]) - (up[i - 1] + 2 * mid[i - 1] + down[i - 1]);
      const ci_float4 gy = (up[i - 1] + 2 * up[i] + up[i + 1]) - (down[i - 1] + 2 * down[i] + down[i + 1]);
      ci_float4 e;
      for (int c = 0; c < 3; ++c) e[c] = std::min(1.0f, k * std::sqrt(gx[c] * gx[c] + gy[c] * gy[c]));
      e[3] = 1;
      *out.at(x, y) = e;
    }
  }
}

const CIKernelDescriptor kKernels[] = {{"edges", CIKernelKind::General, nullptr, edges_region, edges_roi}};

NSAny attributes() {
  return ci_filter_attributes(
      "CIEdges", "Edges", {kCICategoryStylize, kCICategoryVideo, kCICategoryStillImage, kCICategoryBuiltIn},
      {{kCIInputImageKey, ci_attr_image()},
       {"inputIntensity", ci_attr_number(kCIAttributeTypeScalar, "Intensity", 1, 0, kCINoValue, 0, 10, 0)}});
}

CIImageRef output(const CIFilter& f) {
  CIKernelArguments args;
  args[0] = float(f.numberValue("inputIntensity"));
  return ci_kernel_output(f, kKernels[0], args);
}

}  // namespace ci_edges

extern const CIBuiltin ci_filter_edges = {"CIEdges", ci_edges::attributes, ci_edges::output, ci_edges::kKernels, 1};
