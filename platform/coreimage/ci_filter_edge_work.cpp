// "CIEdgeWork": a black-and-white cut-out of the edges, like a woodblock
// print: white strokes where the luma of the image blurred by inputRadius
// changes, black elsewhere, opaque. With g the Sobel gradient magnitude of
// that luma (alpha-weighted, outside the input transparent),
//   v = smoothstep(0.05, 0.15, g)
#include "platform/coreimage/ci_builtins.h"

namespace ci_edge_work {

CIPixelRect edge_work_roi(const CIPixelRect& out, const CIPixelRect&, const CIKernelArguments&) {
  return ci_rect_inset(out, 1, 1);
}

void edge_work_region(const CIRegion& in, const CIRegion& out, const CIKernelArguments&) {
  for (int64_t y = out.rect.y; y < out.rect.maxY(); ++y) {
    const ci_float4 *up = in.row(y + 1), *mid = in.row(y), *down = in.row(y - 1);
    for (int64_t x = out.rect.x; x < out.rect.maxX(); ++x) {
      const size_t i = size_t(x - in.rect.x);
      auto l = [](const ci_float4& p) { return ci_luma(p); };  // premultiplied: transparent reads as black
      const float gx = (l(up[i + 1]) + 2 * l(mid[i + 1]) + l(down[i + 1])) - (l(up[i - 1]) + 2 * l(mid[i - 1]) + l(down[i - 1]));
      const float gy = (l(up[i - 1]) + 2 * l(up[i]) + l(up[i + 1])) - (l(down[i - 1]) + 2 * l(down[i]) + l(down[i + 1]));
      const float v = ci_smoothstep(0.05f, 0.15f, std::sqrt(gx * gx + gy * gy));
      *out.at(x, y) = ci_float4{v, v, v, 1};
    }
  }
}

const CIKernelDescriptor kKernels[] = {{"edgeWork", CIKernelKind::General, nullptr, edge_work_region, edge_work_roi}};

NSAny attributes() {
  return ci_filter_attributes(
      "CIEdgeWork", "Edge Work", {kCICategoryStylize, kCICategoryVideo, kCICategoryStillImage, kCICategoryBuiltIn},
      {{kCIInputImageKey, ci_attr_image()},
       {"inputRadius", ci_attr_number(kCIAttributeTypeDistance, "Radius", 3, 0, kCINoValue, 0, 20, 0)}});
}

CIImageRef output(const CIFilter& f) {
  CIImageRef in = ci_input_image(f);
  if (!in) return nullptr;
  CIImageRef soft = ci_gaussian(in, float(std::max(0.0, f.numberValue("inputRadius"))));
  return CIKernel(kKernels[0]).apply(in->extent(), soft, {});
}

}  // namespace ci_edge_work

extern const CIBuiltin ci_filter_edge_work = {"CIEdgeWork", ci_edge_work::attributes, ci_edge_work::output,
                                              ci_edge_work::kKernels, 1};
