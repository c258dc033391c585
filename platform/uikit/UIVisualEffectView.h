#pragma once
// A backdrop effect. The renderer cannot see what lies behind a view while
// drawing it, so the blur is shown as its tint: a translucent light or
// dark fill under the content view.
#include <memory>

#include "platform/uikit/UIView.h"

enum UIBlurEffectStyle {
  UIBlurEffectStyleExtraLight = 0,
  UIBlurEffectStyleLight = 1,
  UIBlurEffectStyleDark = 2,
};

class UIBlurEffect {
 public:
  explicit UIBlurEffect(UIBlurEffectStyle style) : style_(style) {}
  static std::shared_ptr<UIBlurEffect> effectWithStyle(UIBlurEffectStyle style) {
    return std::make_shared<UIBlurEffect>(style);
  }
  UIBlurEffectStyle style() const { return style_; }

 private:
  UIBlurEffectStyle style_;
};

class UIVisualEffectView : public UIView {
 public:
  explicit UIVisualEffectView(std::shared_ptr<UIBlurEffect> effect);
  std::string className() const override { return "UIVisualEffectView"; }
  const std::shared_ptr<UIBlurEffect>& effect() const { return effect_; }
  void setEffect(std::shared_ptr<UIBlurEffect> e) { effect_ = std::move(e); }
  // Subviews go here; created on first use and kept the size of the bounds.
  std::shared_ptr<UIView> contentView();
  void layoutSubviews() override;
  bool drawsContent() const override { return true; }
  void drawRect(CGRect rect) override;

 private:
  std::shared_ptr<UIBlurEffect> effect_;
  std::shared_ptr<UIView> content_;
};
