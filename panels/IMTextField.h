#pragma once
// A text field in the theme's colours and face, with 8 × 4 points of inner
// padding and its clear button recoloured to the theme's text colour.
#include "platform/uikit/UITextField.h"

class UIImage;
class UIColor;
class UIButton;

class IMTextField : public UITextField {
 public:
  explicit IMTextField(CGRect frame = CGRectZero);
  static std::shared_ptr<IMTextField> make(CGRect frame = CGRectZero) { return std::make_shared<IMTextField>(frame); }
  std::string className() const override { return "IMTextField"; }

  void setup();
  CGRect textRectForBounds(CGRect bounds) const override;
  CGRect editingRectForBounds(CGRect bounds) const override;
  void layoutSubviews() override;
  // The first subview that is a button (the clear button), if any.
  std::shared_ptr<UIButton> buttonClear() const;
  void tintButtonClear();
  // The image's shape and alpha filled with `tint`, at the device's scale.
  static std::shared_ptr<UIImage> imageWithImage(const std::shared_ptr<UIImage>& image,
                                                 const std::shared_ptr<UIColor>& tint);

 private:
  std::shared_ptr<UIImage> clearNormal_, clearHighlighted_;
};
