#pragma once
// Colours in the RGB or gray model (or a pattern image), as the interface
// and the engine hand them around.
#include <memory>

#include "platform/cg/cg_color.h"

class UIImage;

class UIColor {
 public:
  enum class Model { Gray, RGB, Pattern };

  static std::shared_ptr<UIColor> colorWithRed(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
  static std::shared_ptr<UIColor> colorWithWhite(CGFloat white, CGFloat alpha);
  static std::shared_ptr<UIColor> colorWithCGColor(const CGColorRef& color);
  static std::shared_ptr<UIColor> colorWithPatternImage(const std::shared_ptr<UIImage>& image);
  static std::shared_ptr<UIColor> blackColor();  // gray 0
  static std::shared_ptr<UIColor> whiteColor();  // gray 1
  static std::shared_ptr<UIColor> clearColor();  // gray 0, alpha 0
  // Behind a screen's content in the light appearance: gray 1.
  static std::shared_ptr<UIColor> systemBackgroundColor();

  explicit UIColor(CGColorRef color) : color_(std::move(color)) {}

  Model colorModel() const;
  // Red, green, blue and alpha; gray colours answer their white in all
  // three. False (outputs untouched) for a pattern colour.
  bool getRed(CGFloat* red, CGFloat* green, CGFloat* blue, CGFloat* alpha) const;
  // White and alpha; only gray colours answer (false for RGB and patterns).
  bool getWhite(CGFloat* white, CGFloat* alpha) const;
  CGFloat alpha() const { return color_->alpha(); }
  std::shared_ptr<UIColor> colorWithAlphaComponent(CGFloat alpha) const;
  // Same model and same components: gray white differs from RGB white.
  bool isEqual(const UIColor& other) const;
  const CGColorRef& CGColor() const { return color_; }

  // Make this the fill and/or stroke colour of the current context.
  void set() const;
  void setFill() const;
  void setStroke() const;

 private:
  CGColorRef color_;
};
