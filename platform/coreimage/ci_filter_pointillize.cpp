// "CIPointillize": round dots of flat colour, as a pointillist paints.
// Seeds lie as the crystallize's do, one per cell of 2 · inputRadius
// pixels; a pixel within inputRadius of its nearest seed takes the input
// colour under that seed, the rest is transparent. The dot's rim is
// smoothed over one pixel.
#include "platform/coreimage/CIVector.h"
#include "platform/coreimage/ci_builtins.h"

namespace ci_pointillize {

CIPixelRect pointillize_roi(const CIPixelRect& out, const CIPixelRect& input, const CIKernelArguments& args) {
  const int64_t r = int64_t(std::ceil(4 * args[0])) + 1;
  return ci_rect_intersection(ci_rect_inset(out, r, r), input);
}

void pointillize_region(const CIRegion& in, const CIRegion& out, const CIKernelArguments& args) {
  const double radius = args[0];
  const CISeedGrid grid{2 * radius, args[1], args[2]};
  for (int64_t y = out.rect.y; y < out.rect.maxY(); ++y)
    for (int64_t x = out.rect.x; x < out.rect.maxX(); ++x) {
      double d;
      const CGPoint s = grid.nearest(double(x) + 0.5, double(y) + 0.5, &d);
      const float cover = std::clamp(float(radius - d + 0.5), 0.0f, 1.0f);
      *out.at(x, y) = in.rect.empty() ? ci_float4{0, 0, 0, 0} : ci_sample_nearest(in, s.x - 0.5, s.y - 0.5) * cover;
    }
}

const CIKernelDescriptor kKernels[] = {{"pointillize", CIKernelKind::General, nullptr, pointillize_region, pointillize_roi}};

NSAny attributes() { return ci_seed_attributes("CIPointillize", "Pointillize"); }

CIImageRef output(const CIFilter& f) { return ci_seed_output(f, kKernels[0]); }

}  // namespace ci_pointillize

extern const CIBuiltin ci_filter_pointillize = {"CIPointillize", ci_pointillize::attributes, ci_pointillize::output,
                                                ci_pointillize::kKernels, 1};
