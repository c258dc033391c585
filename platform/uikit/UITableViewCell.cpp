#include "platform/uikit/UITableViewCell.h"

#include <algorithm>

#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

namespace {
constexpr CGFloat kMargin = 15;
constexpr CGFloat kAccessoryWidth = 20;
}  // namespace

UITableViewCell::UITableViewCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UIView(CGRectMake(0, 0, 320, 44)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
  setBackgroundColor(UIColor::whiteColor());
  selectedBackground_ = UIView::make(bounds());
  selectedBackground_->setBackgroundColor(UIColor::colorWithWhite(0.85, 1));
  selectedBackground_->setHidden(true);
  content_ = UIView::make(bounds());
  image_ = UIImageView::make();
  content_->addSubview(image_);
  text_ = UILabel::make();
  text_->setFont(UIFont::systemFontOfSize(17));
  content_->addSubview(text_);
  if (style != UITableViewCellStyleDefault) {
    detail_ = UILabel::make();
    bool subtitle = style == UITableViewCellStyleSubtitle;
    detail_->setFont(UIFont::systemFontOfSize(subtitle ? 12 : 17));
    detail_->setTextColor(subtitle ? UIColor::blackColor() : UIColor::colorWithWhite(0.56, 1));
    if (style == UITableViewCellStyleValue1) detail_->setTextAlignment(NSTextAlignmentRight);
    content_->addSubview(detail_);
  }
  separator_ = UIView::make();
  separator_->setBackgroundColor(UIColor::colorWithWhite(0.78, 1));
}

void UITableViewCell::attachParts() {
  if (partsAttached_) return;
  partsAttached_ = true;
  insertSubview(selectedBackground_, background_ ? 1 : 0);
  insertSubview(content_, selectedBackground_->superview() ? 2 : 1);
  addSubview(separator_);
}

void UITableViewCell::willMoveToSuperview(const std::shared_ptr<UIView>& superview) {
  UIView::willMoveToSuperview(superview);
  attachParts();
}

void UITableViewCell::setAccessoryType(UITableViewCellAccessoryType t) {
  attachParts();
  accessoryType_ = t;
  if (accessoryMark_) accessoryMark_->removeFromSuperview();
  accessoryMark_.reset();
  const char* mark = t == UITableViewCellAccessoryCheckmark           ? "✓"
                     : t == UITableViewCellAccessoryDisclosureIndicator ? "›"
                     : t == UITableViewCellAccessoryDetailDisclosureButton ? "ⓘ"
                                                                         : nullptr;
  if (mark) {
    accessoryMark_ = UILabel::make();
    accessoryMark_->setText(mark);
    accessoryMark_->setTextAlignment(NSTextAlignmentCenter);
    accessoryMark_->setTextColor(t == UITableViewCellAccessoryDisclosureIndicator ? UIColor::colorWithWhite(0.7, 1)
                                                                                  : tintColor());
    addSubview(accessoryMark_);
  }
  setNeedsLayout();
}

void UITableViewCell::setAccessoryView(std::shared_ptr<UIView> v) {
  attachParts();
  if (accessoryView_) accessoryView_->removeFromSuperview();
  accessoryView_ = std::move(v);
  if (accessoryView_) addSubview(accessoryView_);
  setNeedsLayout();
}

void UITableViewCell::setSelectedBackgroundView(std::shared_ptr<UIView> v) {
  attachParts();
  if (selectedBackground_) selectedBackground_->removeFromSuperview();
  selectedBackground_ = std::move(v);
  if (selectedBackground_) insertSubview(selectedBackground_, background_ ? 1 : 0);
  updateStateViews();
}

void UITableViewCell::setBackgroundView(std::shared_ptr<UIView> v) {
  attachParts();
  if (background_) background_->removeFromSuperview();
  background_ = std::move(v);
  if (background_) insertSubview(background_, 0);
  setNeedsLayout();
}

void UITableViewCell::setSeparatorColor(std::shared_ptr<UIColor> c) {
  separator_->setHidden(!c);
  if (c) separator_->setBackgroundColor(std::move(c));
}

void UITableViewCell::setSelected(bool selected, bool) {
  selected_ = selected;
  updateStateViews();
}

void UITableViewCell::setHighlighted(bool highlighted, bool) {
  highlighted_ = highlighted;
  updateStateViews();
}

void UITableViewCell::updateStateViews() {
  bool shows = (selected_ || highlighted_) && selectionStyle_ != UITableViewCellSelectionStyleNone;
  if (selectedBackground_) selectedBackground_->setHidden(!shows);
  text_->setHighlighted(shows);
  if (detail_) detail_->setHighlighted(shows);
  image_->setHighlighted(shows);
}

void UITableViewCell::prepareForReuse() {
  hideDeleteConfirmation();
  selected_ = highlighted_ = false;
  updateStateViews();
}

void UITableViewCell::showDeleteConfirmation(const std::string& title, std::function<void()> onDelete) {
  attachParts();
  hideDeleteConfirmation();
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  button->setTitle(title, UIControlStateNormal);
  button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  button->setBackgroundColor(UIColor::colorWithRed(1, 0.23, 0.19, 1));
  std::weak_ptr<UIView> weak = sharedView();
  button->addTarget(nullptr, [weak, onDelete](UIControl&, const std::shared_ptr<UIEvent>&) {
    auto self = std::static_pointer_cast<UITableViewCell>(weak.lock());
    // The button goes first, so that a second tap cannot delete twice.
    if (!self || !self->deleteButton_) return;
    self->hideDeleteConfirmation();
    if (onDelete) onDelete();
  }, UIControlEventTouchUpInside);
  deleteButton_ = button;
  addSubview(button);
  setNeedsLayout();
  layoutIfNeeded();
}

void UITableViewCell::hideDeleteConfirmation() {
  if (!deleteButton_) return;
  deleteButton_->removeFromSuperview();
  deleteButton_.reset();
  setNeedsLayout();
}

void UITableViewCell::layoutLabels(CGRect area) {
  CGFloat x = CGRectGetMinX(area) + kMargin + static_cast<CGFloat>(indentationLevel_) * indentationWidth_;
  CGFloat h = area.size.height;
  if (image_->image()) {
    CGSize s = image_->image()->size();
    CGFloat side = std::min(s.height, h);
    CGFloat w = s.height > 0 ? s.width * side / s.height : 0;
    image_->setFrame(CGRectMake(x, (h - side) / 2, w, side));
    x += w + kMargin;
  } else {
    image_->setFrame(CGRectZero);
  }
  CGFloat right = CGRectGetMaxX(area) - kMargin;
  CGFloat w = std::max<CGFloat>(right - x, 0);
  switch (style_) {
    case UITableViewCellStyleSubtitle:
      text_->setFrame(CGRectMake(x, h / 2 - 20, w, 22));
      detail_->setFrame(CGRectMake(x, h / 2 + 2, w, 16));
      break;
    case UITableViewCellStyleValue1:
    case UITableViewCellStyleValue2:
      text_->setFrame(CGRectMake(x, 0, w * 0.6, h));
      detail_->setFrame(CGRectMake(x + w * 0.4, 0, w * 0.6, h));
      break;
    default: text_->setFrame(CGRectMake(x, 0, w, h)); break;
  }
}

void UITableViewCell::layoutSubviews() {
  attachParts();
  UIView::layoutSubviews();
  CGRect b = bounds();
  CGFloat shift = deleteButton_ ? kDeleteButtonWidth : 0;
  if (background_) background_->setFrame(b);
  if (selectedBackground_) selectedBackground_->setFrame(b);
  CGFloat accessory = 0;
  if (accessoryView_) {
    CGSize s = accessoryView_->bounds().size;
    accessory = s.width + kMargin;
    accessoryView_->setFrame(CGRectMake(b.size.width - shift - kMargin - s.width, (b.size.height - s.height) / 2,
                                        s.width, s.height));
  } else if (accessoryMark_) {
    accessory = kAccessoryWidth + kMargin / 2;
    accessoryMark_->setFrame(CGRectMake(b.size.width - shift - kMargin - kAccessoryWidth, 0, kAccessoryWidth,
                                        b.size.height));
  }
  content_->setFrame(CGRectMake(-shift, 0, b.size.width - accessory, b.size.height));
  layoutLabels(content_->bounds());
  if (deleteButton_) deleteButton_->setFrame(CGRectMake(b.size.width - shift, 0, shift, b.size.height));
  CGFloat left = separatorInset_.left;
  separator_->setFrame(CGRectMake(left, b.size.height - 0.5, std::max<CGFloat>(b.size.width - left - separatorInset_.right, 0), 0.5));
  bringSubviewToFront(separator_);
}
