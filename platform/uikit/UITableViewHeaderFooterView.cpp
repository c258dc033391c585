#include "platform/uikit/UITableViewHeaderFooterView.h"

#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILabel.h"

UITableViewHeaderFooterView::UITableViewHeaderFooterView(std::string reuseIdentifier)
    : UIView(CGRectMake(0, 0, 320, 28)), reuseIdentifier_(std::move(reuseIdentifier)) {
  background_ = UIView::make(bounds());
  background_->setBackgroundColor(UIColor::colorWithWhite(0.94, 1));
  content_ = UIView::make(bounds());
  text_ = UILabel::make();
  text_->setFont(UIFont::boldSystemFontOfSize(14));
  text_->setTextColor(UIColor::colorWithWhite(0.3, 1));
  content_->addSubview(text_);
}

void UITableViewHeaderFooterView::attachParts() {
  if (partsAttached_) return;
  partsAttached_ = true;
  if (background_) insertSubview(background_, 0);
  addSubview(content_);
}

void UITableViewHeaderFooterView::willMoveToSuperview(const std::shared_ptr<UIView>& superview) {
  UIView::willMoveToSuperview(superview);
  attachParts();
}

void UITableViewHeaderFooterView::setBackgroundView(std::shared_ptr<UIView> v) {
  attachParts();
  if (background_) background_->removeFromSuperview();
  background_ = std::move(v);
  if (background_) insertSubview(background_, 0);
  setNeedsLayout();
}

void UITableViewHeaderFooterView::layoutSubviews() {
  attachParts();
  UIView::layoutSubviews();
  CGRect b = bounds();
  if (background_) background_->setFrame(b);
  content_->setFrame(b);
  text_->setFrame(CGRectMake(15, 0, std::max<CGFloat>(b.size.width - 30, 0), b.size.height));
}
