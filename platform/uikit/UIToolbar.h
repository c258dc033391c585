#pragma once
// A bar of items laid out left to right; flexible spaces share what is
// left, fixed spaces take their width.
#include <memory>
#include <vector>

#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIBarStyle.h"
#include "platform/uikit/UIView.h"

class UIToolbar : public UIView {
 public:
  static constexpr CGFloat kHeight = 44;
  using UIView::UIView;
  static std::shared_ptr<UIToolbar> make(CGRect frame) { return std::make_shared<UIToolbar>(frame); }
  std::string className() const override { return "UIToolbar"; }

  const std::vector<std::shared_ptr<UIBarButtonItem>>& items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<UIBarButtonItem>> items);
  UIBarStyle barStyle() const { return barStyle_; }
  void setBarStyle(UIBarStyle s) { barStyle_ = s; setItems(items_); }
  const std::shared_ptr<UIColor>& barTintColor() const { return barTint_; }
  void setBarTintColor(std::shared_ptr<UIColor> c) { barTint_ = std::move(c); setItems(items_); }

  void layoutSubviews() override;
  CGSize sizeThatFits(CGSize size) const override { return {size.width, kHeight}; }
  // Laid out by constraints, a bar is as tall as a bar.
  CGSize intrinsicContentSize() const override { return {UIViewNoIntrinsicMetric, kHeight}; }

 private:
  UIBarStyle barStyle_ = UIBarStyleDefault;
  std::shared_ptr<UIColor> barTint_;
  std::vector<std::shared_ptr<UIBarButtonItem>> items_;
  std::vector<std::shared_ptr<UIView>> views_;  // null for spaces
};
