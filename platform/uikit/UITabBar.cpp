#include "platform/uikit/UITabBar.h"

#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIColor.h"

void UITabBar::setTitles(const std::vector<std::string>& titles, std::function<void(size_t)> onTap) {
  for (auto& b : buttons_) b->removeFromSuperview();
  buttons_.clear();
  for (size_t i = 0; i < titles.size(); ++i) {
    auto b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setTitle(titles[i], UIControlStateNormal);
    b->addTarget(nullptr, [onTap, i](UIControl&, const std::shared_ptr<UIEvent>&) {
      if (onTap) onTap(i);
    }, UIControlEventTouchUpInside);
    addSubview(b);
    buttons_.push_back(b);
  }
  restyle();
}

void UITabBar::setSelectedIndex(size_t index) {
  selected_ = index;
  restyle();
}

void UITabBar::setBarStyle(UIBarStyle s) {
  barStyle_ = s;
  restyle();
}

void UITabBar::setBarTintColor(std::shared_ptr<UIColor> c) {
  barTint_ = std::move(c);
  restyle();
}

void UITabBar::restyle() {
  bool dark = barStyle_ == UIBarStyleBlack;
  setBackgroundColor(barTint_ ? barTint_ : UIColor::colorWithWhite(dark ? 0.1 : 0.97, 1));
  for (size_t i = 0; i < buttons_.size(); ++i) {
    auto color = i == selected_ ? tintColor() : UIColor::colorWithWhite(dark ? 0.6 : 0.45, 1);
    buttons_[i]->setTitleColor(color, UIControlStateNormal);
    buttons_[i]->setSelected(i == selected_);
  }
  setNeedsLayout();
}

void UITabBar::layoutSubviews() {
  UIView::layoutSubviews();
  if (buttons_.empty()) return;
  CGFloat w = bounds().size.width / static_cast<CGFloat>(buttons_.size());
  for (size_t i = 0; i < buttons_.size(); ++i)
    buttons_[i]->setFrame(CGRectMake(w * static_cast<CGFloat>(i), 0, w, kHeight));
}
