// "CIDotScreen" and the halftone screens that share its inputs: the image
// as black ink on white paper, ink covering as much of each screen cell as
// the tone is dark. The screen is turned by inputAngle about inputCenter
// and has cells of inputWidth pixels; with l the BT.709 luma of the
// un-premultiplied colour and (u, v) a pixel's offset from its cell's
// centre in cell units (−0.5 .. 0.5):
//   dots:     ink where sqrt(u² + v²) < sqrt((1 − l) / π)   (dot area = darkness)
//   lines:    ink where |v| < (1 − l) / 2                   (line width = darkness)
//   hatching: lines as above, plus crossing lines |u| < max(0, 1 − 2l) / 2
// Edges are smoothed over (1 − inputSharpness) / 2 of a cell plus one
// pixel (ink fading out as the reach falls below that softness); the result is grey (1 − ink) with the input's alpha.
#include "platform/coreimage/CIVector.h"
#include "platform/coreimage/ci_builtins.h"

namespace ci_dot_screen {

// Ink cover at `distance` from a dot's centre or a line's middle; nothing
// at all for a reach of 0 (white), however soft the edge.
float ink(float distance, float reach, float soft) {
  return (1 - ci_smoothstep(reach - soft, reach + soft, distance)) * std::min(1.0f, reach / soft);
}

void screen_region(const CIRegion& in, const CIRegion& out, const CIKernelArguments& args) {
  const float cx = args[0], cy = args[1], cs = args[2], sn = args[3], width = args[4], soft = args[5];
  const int pattern = int(args[6]);
  for (int64_t y = out.rect.y; y < out.rect.maxY(); ++y)
    for (int64_t x = out.rect.x; x < out.rect.maxX(); ++x) {
      const ci_float4 p = *in.at(x, y);
      const float l = std::clamp(ci_luma(ci_unpremultiply(p)), 0.0f, 1.0f);
      const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
      float u = (cs * dx + sn * dy) / width, v = (-sn * dx + cs * dy) / width;
      u -= std::floor(u) + 0.5f;
      v -= std::floor(v) + 0.5f;
      float k;
      if (pattern == 0) {
        k = ink(std::sqrt(u * u + v * v), std::sqrt((1 - l) / float(M_PI)), soft);
      } else {
        k = ink(std::fabs(v), (1 - l) / 2, soft);
        if (pattern == 2) k = std::max(k, l < 0.5f ? ink(std::fabs(u), (1 - 2 * l) / 2, soft) : 0.0f);
      }
      const float g = (1 - k) * p[3];
      *out.at(x, y) = ci_float4{g, g, g, p[3]};
    }
}

const CIKernelDescriptor kKernels[] = {{"halftoneScreen", CIKernelKind::General, nullptr, screen_region, ci_roi_same}};

NSAny attributes() { return ci_screen_attributes("CIDotScreen", "Dot Screen"); }

CIImageRef output(const CIFilter& f) { return ci_screen_output(f, 0); }

}  // namespace ci_dot_screen

extern const CIBuiltin ci_filter_dot_screen = {"CIDotScreen", ci_dot_screen::attributes, ci_dot_screen::output,
                                               ci_dot_screen::kKernels, 1};

NSAny ci_screen_attributes(const char* name, const char* displayName) {
  return ci_filter_attributes(
      name, displayName, {"CICategoryHalftoneEffect", kCICategoryVideo, kCICategoryStillImage, kCICategoryBuiltIn},
      {{kCIInputImageKey, ci_attr_image()},
       {"inputCenter", ci_attr_vector(kCIAttributeTypePosition, "Center", CIVector::value(CIVector::vectorWithX(150, 150)))},
       {"inputAngle", ci_attr_number(kCIAttributeTypeAngle, "Angle", 0, kCINoValue, kCINoValue, -M_PI, M_PI, 0)},
       {"inputWidth", ci_attr_number(kCIAttributeTypeDistance, "Width", 6, 1, kCINoValue, 2, 50, 1)},
       {"inputSharpness", ci_attr_number(kCIAttributeTypeScalar, "Sharpness", 0.7, 0, 1, 0, 1, 0)}});
}

CIImageRef ci_screen_output(const CIFilter& f, int pattern) {
  const CGPoint c = ci_point_value(f, "inputCenter");
  const double angle = f.numberValue("inputAngle"), width = std::clamp(f.numberValue("inputWidth"), 1.0, 100000.0);
  CIKernelArguments args;
  args[0] = float(c.x);
  args[1] = float(c.y);
  args[2] = float(std::cos(angle));
  args[3] = float(std::sin(angle));
  args[4] = float(width);
  args[5] = float((1 - std::clamp(f.numberValue("inputSharpness"), 0.0, 1.0)) / 2 + 0.5 / width);
  args[6] = float(pattern);
  return ci_kernel_output(f, ci_dot_screen::kKernels[0], args);
}
