#pragma once
// A plain background in the theme's button colour, placed behind fields.
// `background`, `cornerRadius` and `shadowOpacity` are kept for the screens
// that place the view; they change nothing here.
#include "platform/uikit/UIView.h"

class FieldView : public UIView {
 public:
  explicit FieldView(CGRect frame = CGRectZero);
  std::string className() const override { return "FieldView"; }
  const std::shared_ptr<UIColor>& background() const { return background_; }
  void setBackground(std::shared_ptr<UIColor> c) { background_ = std::move(c); }
  CGFloat cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(CGFloat r) { cornerRadius_ = r; }
  float shadowOpacity() const { return shadowOpacity_; }
  void setShadowOpacity(float o) { shadowOpacity_ = o; }
  void layoutSubviews() override;

 private:
  std::shared_ptr<UIColor> background_;
  CGFloat cornerRadius_ = 0;
  float shadowOpacity_ = 0;
};
