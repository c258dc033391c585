#include "platform/uikit/UIToolbar.h"

#include "platform/uikit/UIColor.h"

void UIToolbar::setItems(std::vector<std::shared_ptr<UIBarButtonItem>> items) {
  for (auto& v : views_)
    if (v) v->removeFromSuperview();
  views_.clear();
  items_ = std::move(items);
  setBackgroundColor(barTint_ ? barTint_
                              : (barStyle_ == UIBarStyleBlack ? UIColor::colorWithWhite(0.1, 1)
                                                              : UIColor::colorWithWhite(0.97, 1)));
  for (auto& item : items_) {
    auto v = item->isSpace() ? nullptr : item->makeBarView(tintColor(), kHeight);
    if (v) addSubview(v);
    views_.push_back(v);
  }
  setNeedsLayout();
}

void UIToolbar::layoutSubviews() {
  UIView::layoutSubviews();
  CGRect b = bounds();
  CGFloat used = 16;
  int flexible = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->systemItem() == UIBarButtonSystemItemFlexibleSpace) ++flexible;
    else if (views_[i]) used += views_[i]->bounds().size.width;
    else used += items_[i]->width();
  }
  CGFloat share = flexible ? std::max<CGFloat>(b.size.width - used, 0) / flexible : 0;
  CGFloat x = 8;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->systemItem() == UIBarButtonSystemItemFlexibleSpace) {
      x += share;
    } else if (!views_[i]) {
      x += items_[i]->width();
    } else {
      CGSize s = views_[i]->bounds().size;
      views_[i]->setFrame(CGRectMake(x, (b.size.height - s.height) / 2, s.width, s.height));
      x += s.width;
    }
  }
}
