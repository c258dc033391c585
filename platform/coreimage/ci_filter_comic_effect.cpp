// "CIComicEffect": a comic-book look: flat colours inked along their
// edges. The un-premultiplied colour is posterized to 4 levels per channel
// (round(c · 3) / 3) and darkened by the edge strokes of "CIEdgeWork" at
// radius 1: c' = poster(c) · (1 − e); alpha kept.
#include "platform/coreimage/ci_builtins.h"

namespace ci_comic_effect {

void comic_row(ci_float4* p, const ci_float4* e, size_t n, const CIKernelArguments&) {
  for (size_t i = 0; i < n; ++i) {
    ci_float4 c = ci_unpremultiply(p[i]);
    for (int k = 0; k < 3; ++k) c[k] = std::round(std::clamp(c[k], 0.0f, 1.0f) * 3) / 3 * (1 - e[i][0]);
    p[i] = ci_premultiply(c);
  }
}

NSAny attributes() {
  return ci_filter_attributes("CIComicEffect", "Comic Effect",
                              {kCICategoryStylize, kCICategoryVideo, kCICategoryStillImage, kCICategoryBuiltIn},
                              {{kCIInputImageKey, ci_attr_image()}});
}

CIImageRef output(const CIFilter& f) {
  CIImageRef in = ci_input_image(f);
  auto edges = CIFilter::filterWithName("CIEdgeWork");
  if (!in || !edges) return nullptr;
  edges->setDefaults();
  edges->setValue(NSAny(1.0), "inputRadius");
  edges->setInputImage(in);
  return ci_combine(in, edges->outputImage(), comic_row, {});
}

}  // namespace ci_comic_effect

extern const CIBuiltin ci_filter_comic_effect = {"CIComicEffect", ci_comic_effect::attributes, ci_comic_effect::output,
                                                 nullptr, 0};
