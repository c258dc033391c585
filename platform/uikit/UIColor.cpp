#include "platform/uikit/UIColor.h"

#include "platform/cg/cg_current_context.h"
#include "platform/uikit/UIImage.h"

std::shared_ptr<UIColor> UIColor::colorWithRed(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  return std::make_shared<UIColor>(CGColorCreateGenericRGB(r, g, b, a));
}
std::shared_ptr<UIColor> UIColor::colorWithWhite(CGFloat white, CGFloat alpha) {
  return std::make_shared<UIColor>(CGColorCreateGenericGray(white, alpha));
}
std::shared_ptr<UIColor> UIColor::colorWithCGColor(const CGColorRef& color) {
  return color ? std::make_shared<UIColor>(color) : nullptr;
}
std::shared_ptr<UIColor> UIColor::colorWithPatternImage(const std::shared_ptr<UIImage>& image) {
  if (!image || !image->CGImage()) return nullptr;
  return std::make_shared<UIColor>(CGColorCreateWithPatternImage(image->CGImage()));
}
std::shared_ptr<UIColor> UIColor::blackColor() { return colorWithWhite(0, 1); }
std::shared_ptr<UIColor> UIColor::whiteColor() { return colorWithWhite(1, 1); }
std::shared_ptr<UIColor> UIColor::systemBackgroundColor() { return colorWithWhite(1, 1); }
std::shared_ptr<UIColor> UIColor::clearColor() { return colorWithWhite(0, 0); }

UIColor::Model UIColor::colorModel() const {
  switch (CGColorSpaceGetModel(color_->colorSpace())) {
    case kCGColorSpaceModelMonochrome:
      return Model::Gray;
    case kCGColorSpaceModelRGB:
      return Model::RGB;
    default:
      return Model::Pattern;
  }
}

bool UIColor::getRed(CGFloat* red, CGFloat* green, CGFloat* blue, CGFloat* alpha) const {
  if (colorModel() == Model::Pattern) return false;
  CGFloat c[4];
  color_->rgba(c);
  if (red) *red = c[0];
  if (green) *green = c[1];
  if (blue) *blue = c[2];
  if (alpha) *alpha = c[3];
  return true;
}

bool UIColor::getWhite(CGFloat* white, CGFloat* alpha) const {
  if (colorModel() != Model::Gray) return false;
  if (white) *white = color_->components()[0];
  if (alpha) *alpha = color_->components()[1];
  return true;
}

std::shared_ptr<UIColor> UIColor::colorWithAlphaComponent(CGFloat alpha) const {
  return std::make_shared<UIColor>(CGColorCreateCopyWithAlpha(color_, alpha));
}

bool UIColor::isEqual(const UIColor& other) const { return CGColorEqualToColor(color_, other.color_); }

void UIColor::set() const {
  setFill();
  setStroke();
}
void UIColor::setFill() const {
  if (auto c = cg_current_context()) CGContextSetFillColorWithColor(c, color_);
}
void UIColor::setStroke() const {
  if (auto c = cg_current_context()) CGContextSetStrokeColorWithColor(c, color_);
}
