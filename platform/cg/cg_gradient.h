#pragma once
// Gradients: colour stops in a device colour space, drawn linearly by the
// context (CGContextDrawLinearGradient).
#include <memory>
#include <vector>

#include "platform/cg/cg_color.h"

enum CGGradientDrawingOptions : unsigned {
  kCGGradientDrawsBeforeStartLocation = 1u << 0,
  kCGGradientDrawsAfterEndLocation = 1u << 1,
};

struct CGGradientStop {
  CGFloat location = 0;
  CGFloat rgba[4] = {0, 0, 0, 1};
};

class CGGradient {
 public:
  CGGradient(CGColorSpaceRef space, std::vector<CGGradientStop> stops)
      : space_(std::move(space)), stops_(std::move(stops)) {}
  const CGColorSpaceRef& colorSpace() const { return space_; }
  const std::vector<CGGradientStop>& stops() const { return stops_; }

 private:
  CGColorSpaceRef space_;
  std::vector<CGGradientStop> stops_;
};
using CGGradientRef = std::shared_ptr<const CGGradient>;

// `components`: per stop, the space's components then alpha. `locations`
// nullptr spreads the stops evenly from 0 to 1.
CGGradientRef CGGradientCreateWithColorComponents(const CGColorSpaceRef& space, const CGFloat* components,
                                                  const CGFloat* locations, size_t count);
CGGradientRef CGGradientCreateWithColors(const CGColorSpaceRef& space, const std::vector<CGColorRef>& colors,
                                         const CGFloat* locations);
