#pragma once
// Device colour spaces (RGB and gray) and colours in them. A colour holds
// its components followed by alpha; a pattern colour holds an image that
// tiles the area it fills.
#include <memory>
#include <vector>

#include "platform/cg/cg_geometry.h"

enum CGColorSpaceModel { kCGColorSpaceModelMonochrome = 0, kCGColorSpaceModelRGB = 1, kCGColorSpaceModelPattern = 6 };

class CGColorSpace {
 public:
  explicit CGColorSpace(CGColorSpaceModel model) : model_(model) {}
  CGColorSpaceModel model() const { return model_; }

 private:
  CGColorSpaceModel model_;
};
using CGColorSpaceRef = std::shared_ptr<const CGColorSpace>;

CGColorSpaceRef CGColorSpaceCreateDeviceRGB();
CGColorSpaceRef CGColorSpaceCreateDeviceGray();
CGColorSpaceModel CGColorSpaceGetModel(const CGColorSpaceRef& space);
// Colour components without alpha: 3 for RGB, 1 for gray, 0 for patterns.
size_t CGColorSpaceGetNumberOfComponents(const CGColorSpaceRef& space);

class CGImage;
using CGImageRef = std::shared_ptr<const CGImage>;

class CGColor {
 public:
  CGColor(CGColorSpaceRef space, std::vector<CGFloat> components, CGImageRef pattern = nullptr)
      : space_(std::move(space)), components_(std::move(components)), pattern_(std::move(pattern)) {}
  const CGColorSpaceRef& colorSpace() const { return space_; }
  // Components then alpha (for a pattern colour: alpha only).
  const std::vector<CGFloat>& components() const { return components_; }
  CGFloat alpha() const { return components_.empty() ? 1.0 : components_.back(); }
  const CGImageRef& patternImage() const { return pattern_; }
  // Red, green, blue and alpha (gray repeated); pattern colours give 0, 0, 0, alpha.
  void rgba(CGFloat out[4]) const;

 private:
  CGColorSpaceRef space_;
  std::vector<CGFloat> components_;
  CGImageRef pattern_;
};
using CGColorRef = std::shared_ptr<const CGColor>;

// `components` holds the space's components followed by alpha.
CGColorRef CGColorCreate(const CGColorSpaceRef& space, const CGFloat* components);
CGColorRef CGColorCreateGenericRGB(CGFloat r, CGFloat g, CGFloat b, CGFloat a);
CGColorRef CGColorCreateGenericGray(CGFloat gray, CGFloat a);
// A colour that paints `image` repeated from the origin, at `alpha`.
CGColorRef CGColorCreateWithPatternImage(const CGImageRef& image, CGFloat alpha = 1.0);
CGColorRef CGColorCreateCopyWithAlpha(const CGColorRef& color, CGFloat alpha);
size_t CGColorGetNumberOfComponents(const CGColorRef& color);
const CGFloat* CGColorGetComponents(const CGColorRef& color);
CGFloat CGColorGetAlpha(const CGColorRef& color);
CGColorSpaceRef CGColorGetColorSpace(const CGColorRef& color);
bool CGColorEqualToColor(const CGColorRef& a, const CGColorRef& b);
