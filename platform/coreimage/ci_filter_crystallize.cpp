// "CICrystallize": polygons of flat colour. Seeds lie one per square cell
// of inputRadius pixels (the grid laid from inputCenter), each moved inside
// its cell by up to 30 % of the cell by a fixed hash; every pixel takes the
// input colour under its nearest seed, so the cells are the Voronoi
// polygons of the seeds. The seed grid is shared with the pointillize.
#include "platform/coreimage/CIVector.h"
#include "platform/coreimage/ci_builtins.h"

namespace ci_crystallize {

double seed_jitter(int64_t i, int64_t j, uint32_t salt) {
  uint64_t h = uint64_t(i) * 0x9E3779B97F4A7C15ull ^ (uint64_t(j) + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
  h ^= salt;
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 29;
  return double(h >> 11) / double(1ull << 53) - 0.5;  // −0.5 .. 0.5
}

CIPixelRect crystallize_roi(const CIPixelRect& out, const CIPixelRect& input, const CIKernelArguments& args) {
  const int64_t r = int64_t(std::ceil(2 * args[0])) + 1;
  return ci_rect_intersection(ci_rect_inset(out, r, r), input);
}

void crystallize_region(const CIRegion& in, const CIRegion& out, const CIKernelArguments& args) {
  const CISeedGrid grid{args[0], args[1], args[2]};
  for (int64_t y = out.rect.y; y < out.rect.maxY(); ++y)
    for (int64_t x = out.rect.x; x < out.rect.maxX(); ++x) {
      double d;
      const CGPoint s = grid.nearest(double(x) + 0.5, double(y) + 0.5, &d);
      *out.at(x, y) = in.rect.empty() ? ci_float4{0, 0, 0, 0} : ci_sample_nearest(in, s.x - 0.5, s.y - 0.5);
    }
}

const CIKernelDescriptor kKernels[] = {{"crystallize", CIKernelKind::General, nullptr, crystallize_region, crystallize_roi}};

NSAny attributes() { return ci_seed_attributes("CICrystallize", "Crystallize"); }

CIImageRef output(const CIFilter& f) { return ci_seed_output(f, kKernels[0]); }

}  // namespace ci_crystallize

extern const CIBuiltin ci_filter_crystallize = {"CICrystallize", ci_crystallize::attributes, ci_crystallize::output,
                                                ci_crystallize::kKernels, 1};

CGPoint CISeedGrid::nearest(double x, double y, double* distance) const {
  const int64_t ci = int64_t(std::floor((x - cx) / spacing)), cj = int64_t(std::floor((y - cy) / spacing));
  CGPoint best = CGPointMake(0, 0);
  double bestD = 1e300;
  for (int64_t j = cj - 1; j <= cj + 1; ++j)
    for (int64_t i = ci - 1; i <= ci + 1; ++i) {
      const double sx = cx + (double(i) + 0.5 + 0.6 * ci_crystallize::seed_jitter(i, j, 1)) * spacing;
      const double sy = cy + (double(j) + 0.5 + 0.6 * ci_crystallize::seed_jitter(i, j, 2)) * spacing;
      const double d = std::hypot(sx - x, sy - y);
      if (d < bestD) bestD = d, best = CGPointMake(sx, sy);
    }
  *distance = bestD;
  return best;
}

NSAny ci_seed_attributes(const char* name, const char* displayName) {
  return ci_filter_attributes(
      name, displayName, {kCICategoryStylize, kCICategoryVideo, kCICategoryStillImage, kCICategoryBuiltIn},
      {{kCIInputImageKey, ci_attr_image()},
       {"inputRadius", ci_attr_number(kCIAttributeTypeDistance, "Radius", 20, 1, kCINoValue, 1, 100, 1)},
       {"inputCenter", ci_attr_vector(kCIAttributeTypePosition, "Center", CIVector::value(CIVector::vectorWithX(150, 150)))}});
}

CIImageRef ci_seed_output(const CIFilter& f, const CIKernelDescriptor& kernel) {
  const CGPoint c = ci_point_value(f, "inputCenter");
  CIKernelArguments args;
  args[0] = float(std::clamp(f.numberValue("inputRadius"), 1.0, 10000.0));
  args[1] = float(c.x);
  args[2] = float(c.y);
  return ci_kernel_output(f, kernel, args);
}
