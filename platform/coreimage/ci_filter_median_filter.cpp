// "CIMedianFilter": every channel becomes the median of that channel over
// the 3 × 3 neighbourhood (pixels outside the input count as transparent),
// which removes speckle while keeping edges.
#include <array>

#include "platform/coreimage/ci_builtins.h"

namespace ci_median_filter {

CIPixelRect median_roi(const CIPixelRect& out, const CIPixelRect&, const CIKernelArguments&) {
  return ci_rect_inset(out, 1, 1);
}

void median_region(const CIRegion& in, const CIRegion& out, const CIKernelArguments&) {
  std::array<float, 9> v{};
  for (int64_t y = out.rect.y; y < out.rect.maxY(); ++y)
    for (int64_t x = out.rect.x; x < out.rect.maxX(); ++x) {
      ci_float4 m;
      for (int c = 0; c < 4; ++c) {
        size_t k = 0;
        for (int64_t dy = -1; dy <= 1; ++dy)
          for (int64_t dx = -1; dx <= 1; ++dx) v[k++] = (*in.at(x + dx, y + dy))[c];
        std::nth_element(v.begin(), v.begin() + 4, v.end());
        m[c] = v[4];
      }
      *out.at(x, y) = m;
    }
}

const CIKernelDescriptor kKernels[] = {{"medianFilter", CIKernelKind::General, nullptr, median_region, median_roi}};

NSAny attributes() {
  return ci_filter_attributes("CIMedianFilter", "Median",
                              {"CICategoryNoiseReduction", kCICategoryVideo, kCICategoryStillImage, kCICategoryBuiltIn},
                              {{kCIInputImageKey, ci_attr_image()}});
}

CIImageRef output(const CIFilter& f) { return ci_kernel_output(f, kKernels[0], {}); }

}  // namespace ci_median_filter

extern const CIBuiltin ci_filter_median_filter = {"CIMedianFilter", ci_median_filter::attributes,
                                                  ci_median_filter::output, ci_median_filter::kKernels, 1};
