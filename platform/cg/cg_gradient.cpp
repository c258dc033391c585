#include "platform/cg/cg_gradient.h"

namespace {
CGFloat evenLocation(size_t i, size_t count) { return count > 1 ? CGFloat(i) / CGFloat(count - 1) : 0; }
}  // namespace

CGGradientRef CGGradientCreateWithColorComponents(const CGColorSpaceRef& space, const CGFloat* components,
                                                  const CGFloat* locations, size_t count) {
  if (!space || !components || count == 0) return nullptr;
  size_t n = CGColorSpaceGetNumberOfComponents(space);
  if (n == 0) return nullptr;
  std::vector<CGGradientStop> stops(count);
  for (size_t i = 0; i < count; ++i) {
    const CGFloat* c = components + i * (n + 1);
    CGGradientStop& s = stops[i];
    s.location = locations ? locations[i] : evenLocation(i, count);
    if (n == 1) {
      s.rgba[0] = s.rgba[1] = s.rgba[2] = c[0];
      s.rgba[3] = c[1];
    } else {
      for (int k = 0; k < 4; ++k) s.rgba[k] = c[k];
    }
  }
  return std::make_shared<CGGradient>(space, std::move(stops));
}

CGGradientRef CGGradientCreateWithColors(const CGColorSpaceRef& space, const std::vector<CGColorRef>& colors,
                                         const CGFloat* locations) {
  if (colors.empty()) return nullptr;
  std::vector<CGGradientStop> stops(colors.size());
  for (size_t i = 0; i < colors.size(); ++i) {
    if (!colors[i]) return nullptr;
    stops[i].location = locations ? locations[i] : evenLocation(i, colors.size());
    colors[i]->rgba(stops[i].rgba);
  }
  return std::make_shared<CGGradient>(space ? space : CGColorSpaceCreateDeviceRGB(), std::move(stops));
}
