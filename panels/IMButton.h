#pragma once
// A button with the theme's button look; `applyStyleTo` gives any button
// the same look, `setTinted` switches to the accent look and back.
#include "platform/uikit/UIButton.h"

class IMButton : public UIButton {
 public:
  // Made through `make`, which applies the style once the button is owned.
  explicit IMButton(CGRect frame = CGRectZero);
  static std::shared_ptr<IMButton> make(CGRect frame = CGRectZero);
  std::string className() const override { return "IMButton"; }

  void applyStyle() { applyStyleTo(*this); }
  // Title shrinks to fit; background "$btn-default-bg"; title colour
  // "$btn-default-color"; the theme's face at the title's size; corners 8.
  static void applyStyleTo(UIButton& button);
  void setTinted(bool tinted);
};
