#include "platform/uikit/UICollectionViewCell.h"

UICollectionViewCell::UICollectionViewCell(std::string reuseIdentifier, CGRect frame)
    : UICollectionReusableView(std::move(reuseIdentifier), frame) {
  content_ = UIView::make(bounds());
}

void UICollectionViewCell::attachParts() {
  if (partsAttached_) return;
  partsAttached_ = true;
  addSubview(content_);
}

void UICollectionViewCell::willMoveToSuperview(const std::shared_ptr<UIView>& superview) {
  UICollectionReusableView::willMoveToSuperview(superview);
  attachParts();
}

void UICollectionViewCell::setBackgroundView(std::shared_ptr<UIView> v) {
  attachParts();
  if (background_) background_->removeFromSuperview();
  background_ = std::move(v);
  if (background_) insertSubview(background_, 0);
  setNeedsLayout();
}

void UICollectionViewCell::setSelectedBackgroundView(std::shared_ptr<UIView> v) {
  attachParts();
  if (selectedBackground_) selectedBackground_->removeFromSuperview();
  selectedBackground_ = std::move(v);
  if (selectedBackground_) insertSubview(selectedBackground_, background_ ? 1 : 0);
  updateStateViews();
  setNeedsLayout();
}

void UICollectionViewCell::setSelected(bool s) {
  selected_ = s;
  updateStateViews();
}

void UICollectionViewCell::setHighlighted(bool h) {
  highlighted_ = h;
  updateStateViews();
}

void UICollectionViewCell::updateStateViews() {
  if (selectedBackground_) selectedBackground_->setHidden(!(selected_ || highlighted_));
}

void UICollectionViewCell::prepareForReuse() {
  selected_ = highlighted_ = false;
  updateStateViews();
}

void UICollectionViewCell::layoutSubviews() {
  attachParts();
  UICollectionReusableView::layoutSubviews();
  CGRect b = bounds();
  content_->setFrame(b);
  if (background_) background_->setFrame(b);
  if (selectedBackground_) selectedBackground_->setFrame(b);
}
