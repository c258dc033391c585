#pragma once
// The bar of tabs at the bottom of a tab-bar controller: one button per
// title, the selected one in the tint colour.
#include <functional>
#include <string>
#include <vector>

#include "platform/uikit/UIBarStyle.h"
#include "platform/uikit/UIView.h"

class UIButton;

class UITabBar : public UIView {
 public:
  static constexpr CGFloat kHeight = 49;
  using UIView::UIView;
  static std::shared_ptr<UITabBar> make(CGRect frame) { return std::make_shared<UITabBar>(frame); }
  std::string className() const override { return "UITabBar"; }

  // One tab per title; `onTap` gets the index of a tapped tab.
  void setTitles(const std::vector<std::string>& titles, std::function<void(size_t)> onTap);
  void setSelectedIndex(size_t index);
  size_t selectedIndex() const { return selected_; }
  const std::vector<std::shared_ptr<UIButton>>& buttons() const { return buttons_; }
  UIBarStyle barStyle() const { return barStyle_; }
  void setBarStyle(UIBarStyle s);
  const std::shared_ptr<UIColor>& barTintColor() const { return barTint_; }
  void setBarTintColor(std::shared_ptr<UIColor> c);

  void layoutSubviews() override;

 private:
  void restyle();
  std::vector<std::shared_ptr<UIButton>> buttons_;
  size_t selected_ = 0;
  UIBarStyle barStyle_ = UIBarStyleDefault;
  std::shared_ptr<UIColor> barTint_;
};
