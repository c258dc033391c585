#include "platform/cg/cg_color.h"

CGColorSpaceRef CGColorSpaceCreateDeviceRGB() {
  static const CGColorSpaceRef rgb = std::make_shared<CGColorSpace>(kCGColorSpaceModelRGB);
  return rgb;
}
CGColorSpaceRef CGColorSpaceCreateDeviceGray() {
  static const CGColorSpaceRef gray = std::make_shared<CGColorSpace>(kCGColorSpaceModelMonochrome);
  return gray;
}
CGColorSpaceModel CGColorSpaceGetModel(const CGColorSpaceRef& space) {
  return space ? space->model() : kCGColorSpaceModelRGB;
}
size_t CGColorSpaceGetNumberOfComponents(const CGColorSpaceRef& space) {
  switch (CGColorSpaceGetModel(space)) {
    case kCGColorSpaceModelMonochrome:
      return 1;
    case kCGColorSpaceModelRGB:
      return 3;
    default:
      return 0;
  }
}

void CGColor::rgba(CGFloat out[4]) const {
  CGColorSpaceModel m = space_->model();
  if (m == kCGColorSpaceModelRGB) {
    for (int i = 0; i < 4; ++i) out[i] = components_[i];
  } else if (m == kCGColorSpaceModelMonochrome) {
    out[0] = out[1] = out[2] = components_[0];
    out[3] = components_[1];
  } else {
    out[0] = out[1] = out[2] = 0;
    out[3] = alpha();
  }
}

CGColorRef CGColorCreate(const CGColorSpaceRef& space, const CGFloat* components) {
  if (!space || !components || space->model() == kCGColorSpaceModelPattern) return nullptr;
  size_t n = CGColorSpaceGetNumberOfComponents(space) + 1;
  return std::make_shared<CGColor>(space, std::vector<CGFloat>(components, components + n));
}
CGColorRef CGColorCreateGenericRGB(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  CGFloat c[4] = {r, g, b, a};
  return CGColorCreate(CGColorSpaceCreateDeviceRGB(), c);
}
CGColorRef CGColorCreateGenericGray(CGFloat gray, CGFloat a) {
  CGFloat c[2] = {gray, a};
  return CGColorCreate(CGColorSpaceCreateDeviceGray(), c);
}
CGColorRef CGColorCreateWithPatternImage(const CGImageRef& image, CGFloat alpha) {
  if (!image) return nullptr;
  static const CGColorSpaceRef pattern = std::make_shared<CGColorSpace>(kCGColorSpaceModelPattern);
  return std::make_shared<CGColor>(pattern, std::vector<CGFloat>{alpha}, image);
}
CGColorRef CGColorCreateCopyWithAlpha(const CGColorRef& color, CGFloat alpha) {
  if (!color) return nullptr;
  std::vector<CGFloat> c = color->components();
  c.back() = alpha;
  return std::make_shared<CGColor>(color->colorSpace(), std::move(c), color->patternImage());
}
size_t CGColorGetNumberOfComponents(const CGColorRef& color) { return color ? color->components().size() : 0; }
const CGFloat* CGColorGetComponents(const CGColorRef& color) { return color ? color->components().data() : nullptr; }
CGFloat CGColorGetAlpha(const CGColorRef& color) { return color ? color->alpha() : 0; }
CGColorSpaceRef CGColorGetColorSpace(const CGColorRef& color) { return color ? color->colorSpace() : nullptr; }

bool CGColorEqualToColor(const CGColorRef& a, const CGColorRef& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->colorSpace()->model() == b->colorSpace()->model() && a->components() == b->components() &&
         a->patternImage() == b->patternImage();
}
