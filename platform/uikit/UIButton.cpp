#include "platform/uikit/UIButton.h"

#include <cmath>

#include "platform/cg/cg_current_context.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIViewRenderer.h"

UIButton::UIButton(CGRect frame, UIButtonType type)
    : UIControl(frame), type_(type), titleLabel_(UILabel::make()), imageView_(UIImageView::make()) {
  setOpaque(false);
  titleLabel_->setFont(type == UIButtonTypeSystem ? UIFont::systemFontOfSize(15) : UIFont::systemFontOfSize(18));
  titleLabel_->setTextAlignment(NSTextAlignmentCenter);
  if (type == UIButtonTypeCustom) titleColors_[UIControlStateNormal] = UIColor::whiteColor();
}

std::shared_ptr<UIButton> UIButton::buttonWithType(UIButtonType type) {
  auto b = std::make_shared<UIButton>(CGRectZero, type);
  b->attachParts();
  return b;
}

void UIButton::attachParts() {
  if (partsAttached_) return;
  partsAttached_ = true;
  addSubview(imageView_);
  addSubview(titleLabel_);
  refresh();
}

template <class T>
T UIButton::lookup(const std::map<unsigned, T>& table, unsigned state) {
  auto it = table.find(state);
  if (it != table.end()) return it->second;
  // Selected-and-highlighted falls back on selected, then normal.
  if (state & UIControlStateSelected) {
    it = table.find(UIControlStateSelected);
    if (it != table.end()) return it->second;
  }
  it = table.find(UIControlStateNormal);
  return it != table.end() ? it->second : T{};
}

void UIButton::setTitle(const std::string& title, unsigned s) {
  titles_[s] = title;
  refresh();
}
std::string UIButton::titleForState(unsigned s) const { return lookup(titles_, s); }

void UIButton::setTitleColor(std::shared_ptr<UIColor> color, unsigned s) {
  titleColors_[s] = std::move(color);
  refresh();
}
std::shared_ptr<UIColor> UIButton::titleColorForState(unsigned s) const {
  auto c = lookup(titleColors_, s);
  if (!c && type_ == UIButtonTypeSystem) {
    c = (s & UIControlStateDisabled) ? UIColor::colorWithWhite(2.0 / 3, 1) : tintColor();
    if (s & UIControlStateHighlighted) c = c->colorWithAlphaComponent(0.2);
  }
  return c;
}

void UIButton::setTitleShadowColor(std::shared_ptr<UIColor> color, unsigned s) {
  shadowColors_[s] = std::move(color);
  refresh();
}
std::shared_ptr<UIColor> UIButton::titleShadowColorForState(unsigned s) const { return lookup(shadowColors_, s); }

void UIButton::setImage(std::shared_ptr<UIImage> image, unsigned s) {
  images_[s] = std::move(image);
  refresh();
}
std::shared_ptr<UIImage> UIButton::imageForState(unsigned s) const { return lookup(images_, s); }

void UIButton::setBackgroundImage(std::shared_ptr<UIImage> image, unsigned s) {
  backgrounds_[s] = std::move(image);
  refresh();
}
std::shared_ptr<UIImage> UIButton::backgroundImageForState(unsigned s) const { return lookup(backgrounds_, s); }

void UIButton::setEnabled(bool e) {
  UIControl::setEnabled(e);
  refresh();
}
void UIButton::setSelected(bool s) {
  UIControl::setSelected(s);
  refresh();
}
void UIButton::setHighlighted(bool h) {
  UIControl::setHighlighted(h);
  refresh();
}

void UIButton::refresh() {
  attachParts();
  unsigned s = state();
  titleLabel_->setText(titleForState(s));
  titleLabel_->setTextColor(titleColorForState(s));
  titleLabel_->setShadowColor(titleShadowColorForState(s));
  imageView_->setImage(imageForState(s));
  // A system button greys its image when disabled, as it does its title.
  if (type_ == UIButtonTypeSystem) imageView_->setAlpha(isEnabled() ? 1 : 0.35);
  setNeedsLayout();
  setNeedsDisplay();
}

CGSize UIButton::sizeThatFits(CGSize) const {
  CGSize title = titleLabel_->text().empty() ? CGSizeZero : titleLabel_->sizeThatFits(CGSizeZero);
  auto image = imageForState(state());
  CGSize imageSize = image ? image->size() : CGSizeZero;
  CGFloat w = title.width + imageSize.width + contentInsets_.left + contentInsets_.right;
  CGFloat h = std::max(title.height, imageSize.height) + contentInsets_.top + contentInsets_.bottom;
  if (type_ == UIButtonTypeSystem) h = std::max<CGFloat>(h, 30);
  return CGSizeMake(std::ceil(w), std::ceil(h));
}

void UIButton::layoutSubviews() {
  UIControl::layoutSubviews();
  attachParts();
  CGRect content = UIEdgeInsetsInsetRect(bounds(), contentInsets_);
  CGSize title = titleLabel_->text().empty() ? CGSizeZero : titleLabel_->sizeThatFits(CGSizeZero);
  title.width = std::min(title.width, std::max<CGFloat>(0, content.size.width));
  auto image = imageView_->image();
  CGSize imageSize = image ? image->size() : CGSizeZero;
  CGFloat total = title.width + imageSize.width;
  CGFloat x = content.origin.x;
  switch (contentHorizontalAlignment()) {
    case UIControlContentHorizontalAlignmentLeft: break;
    case UIControlContentHorizontalAlignmentRight: x = CGRectGetMaxX(content) - total; break;
    default: x = content.origin.x + (content.size.width - total) / 2; break;
  }
  CGFloat midY = CGRectGetMidY(content);
  imageView_->setFrame(CGRectMake(x, midY - imageSize.height / 2, imageSize.width, imageSize.height));
  CGFloat titleWidth = contentHorizontalAlignment() == UIControlContentHorizontalAlignmentFill
                           ? content.size.width - imageSize.width
                           : title.width;
  titleLabel_->setFrame(CGRectMake(x + imageSize.width, midY - title.height / 2, titleWidth, title.height));
}

void UIButton::drawRect(CGRect) {
  auto background = backgroundImageForState(state());
  auto ctx = cg_current_context();
  if (background && ctx) UIDrawImageInRect(ctx, background->CGImage(), bounds());
}
