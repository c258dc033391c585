// "CIOpTile": op-art tiles. The plane, turned by inputAngle about
// inputCenter c, is cut into square tiles of inputWidth w pixels; every
// tile shows the neighbourhood of its own centre shrunk inputScale times:
// with q = R(θ)(p − c) / w, m = floor(q) + 0.5 the tile's centre and
// u = q − m,
//   source = c + w · R(−θ)(m + k·u),  k = inputScale
// sampled bilinearly (transparent outside the input).
#include "platform/coreimage/CIVector.h"
#include "platform/coreimage/ci_builtins.h"

namespace ci_op_tile {

CIPixelRect op_tile_roi(const CIPixelRect& out, const CIPixelRect& input, const CIKernelArguments& args) {
  const int64_t r = int64_t(std::ceil(double(args[4]) * (0.71 * double(args[5]) + 1))) + 2;
  return ci_rect_intersection(ci_rect_inset(out, r, r), input);
}

void op_tile_region(const CIRegion& in, const CIRegion& out, const CIKernelArguments& args) {
  const double cx = args[0], cy = args[1], cs = args[2], sn = args[3], w = args[4], k = args[5];
  for (int64_t y = out.rect.y; y < out.rect.maxY(); ++y)
    for (int64_t x = out.rect.x; x < out.rect.maxX(); ++x) {
      const double dx = double(x) + 0.5 - cx, dy = double(y) + 0.5 - cy;
      const double qx = (cs * dx + sn * dy) / w, qy = (-sn * dx + cs * dy) / w;
      const double mx = std::floor(qx) + 0.5, my = std::floor(qy) + 0.5;
      const double sx = mx + k * (qx - mx), sy = my + k * (qy - my);
      const double ox = w * (cs * sx - sn * sy), oy = w * (sn * sx + cs * sy);
      *out.at(x, y) = ci_sample_bilinear(in, cx + ox - 0.5, cy + oy - 0.5);
    }
}

const CIKernelDescriptor kKernels[] = {{"opTile", CIKernelKind::General, nullptr, op_tile_region, op_tile_roi}};

NSAny attributes() {
  return ci_filter_attributes(
      "CIOpTile", "Op Tile", {kCICategoryTileEffect, kCICategoryVideo, kCICategoryStillImage, kCICategoryBuiltIn},
      {{kCIInputImageKey, ci_attr_image()},
       {"inputCenter", ci_attr_vector(kCIAttributeTypePosition, "Center", CIVector::value(CIVector::vectorWithX(150, 150)))},
       {"inputScale", ci_attr_number(kCIAttributeTypeScalar, "Scale", 2.8, kCINoValue, kCINoValue, 0.1, 10, 1)},
       {"inputAngle", ci_attr_number(kCIAttributeTypeAngle, "Angle", 0, kCINoValue, kCINoValue, -2 * M_PI, 2 * M_PI, 0)},
       {"inputWidth", ci_attr_number(kCIAttributeTypeDistance, "Width", 65, 0, kCINoValue, 0, 1000, 65)}});
}

CIImageRef output(const CIFilter& f) {
  const CGPoint c = ci_point_value(f, "inputCenter");
  const double angle = f.numberValue("inputAngle");
  CIKernelArguments args;
  args[0] = float(c.x);
  args[1] = float(c.y);
  args[2] = float(std::cos(angle));
  args[3] = float(std::sin(angle));
  args[4] = float(std::clamp(f.numberValue("inputWidth"), 1.0, 100000.0));
  args[5] = float(std::clamp(f.numberValue("inputScale"), 0.01, 100.0));
  return ci_kernel_output(f, kKernels[0], args);
}

}  // namespace ci_op_tile

extern const CIBuiltin ci_filter_op_tile = {"CIOpTile", ci_op_tile::attributes, ci_op_tile::output, ci_op_tile::kKernels, 1};
