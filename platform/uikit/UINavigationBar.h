#pragma once
// The bar at the top of a navigation controller: the top item's title (or
// title view) in the middle, its left items (or a back button) on the
// left, its right items on the right.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIBarStyle.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UIView.h"

class UILabel;

class UINavigationBar : public UIView {
 public:
  static constexpr CGFloat kHeight = 44;
  using UIView::UIView;
  static std::shared_ptr<UINavigationBar> make(CGRect frame) { return std::make_shared<UINavigationBar>(frame); }
  std::string className() const override { return "UINavigationBar"; }

  UIBarStyle barStyle() const { return barStyle_; }
  void setBarStyle(UIBarStyle s) { barStyle_ = s; restyle(); }
  const std::shared_ptr<UIColor>& barTintColor() const { return barTint_; }
  void setBarTintColor(std::shared_ptr<UIColor> c) { barTint_ = std::move(c); restyle(); }
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool t) { translucent_ = t; }
  const UIBarTitleTextAttributes& titleTextAttributes() const { return titleAttributes_; }
  void setTitleTextAttributes(UIBarTitleTextAttributes a) { titleAttributes_ = std::move(a); restyle(); }
  // Large titles are kept as settings: the bar shows every title at its
  // one height.
  bool prefersLargeTitles() const { return prefersLargeTitles_; }
  void setPrefersLargeTitles(bool p) { prefersLargeTitles_ = p; }
  const UIBarTitleTextAttributes& largeTitleTextAttributes() const { return largeTitleAttributes_; }
  void setLargeTitleTextAttributes(UIBarTitleTextAttributes a) { largeTitleAttributes_ = std::move(a); }
  // Rebuilds the buttons in the bar's tint (after a tint change).
  void restyle();

  // Shows `item`; a back button titled `backTitle` (empty: the chevron
  // alone) runs `back` when there is one and the item has no left items and
  // does not hide it.
  void showItem(UINavigationItem* item, std::string backTitle, std::function<void()> back);
  UINavigationItem* topItem() const { return item_; }
  const std::shared_ptr<UILabel>& titleLabel() const { return title_; }
  // The button of the back item, while one shows.
  const std::shared_ptr<UIView>& backButton() const { return backButton_; }

  void layoutSubviews() override;
  CGSize sizeThatFits(CGSize size) const override { return {size.width, kHeight}; }

 private:
  void rebuild();

  UIBarStyle barStyle_ = UIBarStyleDefault;
  std::shared_ptr<UIColor> barTint_;
  bool translucent_ = false;
  UIBarTitleTextAttributes titleAttributes_;
  bool prefersLargeTitles_ = false;
  UIBarTitleTextAttributes largeTitleAttributes_;
  UINavigationItem* item_ = nullptr;
  std::string backTitle_;
  std::function<void()> back_;
  std::shared_ptr<UILabel> title_;
  std::weak_ptr<UIView> shownTitleView_;  // the item's title view this bar shows
  std::shared_ptr<UIView> backButton_;
  std::vector<std::shared_ptr<UIView>> left_, right_;
};
