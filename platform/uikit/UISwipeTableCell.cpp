// Swipe cells: the open row of buttons is one view laid over the cell's
// side, its buttons placed from the cell's edge inwards; the content view
// slides over by the row's width (the static reveal).
#include "platform/uikit/UISwipeTableCell.h"

#include <numeric>

#include "platform/uikit/UIColor.h"

std::shared_ptr<UISwipeButton> UISwipeButton::buttonWithTitle(const std::string& title, std::shared_ptr<UIImage> icon,
                                                              std::shared_ptr<UIColor> background, Callback callback) {
  auto b = std::make_shared<UISwipeButton>();
  b->attachParts();
  b->setTitle(title, UIControlStateNormal);
  if (icon) b->setImage(std::move(icon), UIControlStateNormal);
  b->setBackgroundColor(std::move(background));
  b->callback_ = std::move(callback);
  CGSize fit = b->sizeThatFits(CGSizeZero);
  b->setFrame(CGRectMake(0, 0, std::max(fit.width + 10, kMinimumWidth), fit.height));
  return b;
}

// The icon above the title, both centred.
void UISwipeButton::layoutSubviews() {
  UIButton::layoutSubviews();
  CGRect b = bounds();
  const bool hasIcon = currentImage() != nullptr, hasTitle = !currentTitle().empty();
  if (!hasIcon || !hasTitle) return;
  CGSize icon = imageView()->sizeThatFits(CGSizeZero);
  CGSize text = titleLabel()->sizeThatFits(CGSizeZero);
  CGFloat top = (b.size.height - icon.height - text.height - 4) / 2;
  imageView()->setFrame(CGRectMake((b.size.width - icon.width) / 2, top, icon.width, icon.height));
  titleLabel()->setFrame(CGRectMake(0, top + icon.height + 4, b.size.width, text.height));
}

void UISwipeTableCell::setRightButtons(std::vector<std::shared_ptr<UISwipeButton>> buttons) {
  if (isSwipeOpen() && openSide_ == UISwipeDirectionRightToLeft) hideSwipe();
  right_ = std::move(buttons);
}

void UISwipeTableCell::setLeftButtons(std::vector<std::shared_ptr<UISwipeButton>> buttons) {
  if (isSwipeOpen() && openSide_ == UISwipeDirectionLeftToRight) hideSwipe();
  left_ = std::move(buttons);
}

bool UISwipeTableCell::showSwipe(UISwipeDirection direction) {
  const auto& buttons = direction == UISwipeDirectionRightToLeft ? right_ : left_;
  auto d = swipeDelegate();
  if (d && !d->swipeTableCellCanSwipe(*this, direction)) return false;
  if (buttons.empty()) return false;
  hideSwipe();
  openSide_ = direction;
  swipeView_ = UIView::make(CGRectZero);
  swipeView_->setBackgroundColor(swipeBackground_);
  std::weak_ptr<UIView> weak = sharedView();
  for (size_t i = 0; i < buttons.size(); ++i) {
    swipeView_->addSubview(buttons[i]);
    buttons[i]->removeTarget(nullptr, UIControlEventTouchUpInside);
    buttons[i]->addTarget(nullptr, [weak, i](UIControl&, const std::shared_ptr<UIEvent>&) {
      if (auto self = std::static_pointer_cast<UISwipeTableCell>(weak.lock())) self->tapSwipeButton(i);
    }, UIControlEventTouchUpInside);
  }
  addSubview(swipeView_);
  setNeedsLayout();
  layoutIfNeeded();
  return true;
}

void UISwipeTableCell::hideSwipe() {
  if (!swipeView_) return;
  const auto buttons = swipeView_->subviews();
  for (const auto& b : buttons) b->removeFromSuperview();
  swipeView_->removeFromSuperview();
  swipeView_.reset();
  setNeedsLayout();
  layoutIfNeeded();
}

void UISwipeTableCell::tapSwipeButton(size_t index) {
  const auto& buttons = openSide_ == UISwipeDirectionRightToLeft ? right_ : left_;
  if (!swipeView_ || index >= buttons.size()) return;
  auto keep = std::static_pointer_cast<UISwipeTableCell>(sharedView());
  auto button = buttons[index];
  bool close = !button->callback() || button->callback()(*this);
  if (close) hideSwipe();
}

bool UISwipeTableCell::handleSwipe(unsigned direction) {
  if (isSwipeOpen()) {
    hideSwipe();
    return true;
  }
  // A finger moving left opens the right side.
  UISwipeDirection side = (direction & 2u) ? UISwipeDirectionRightToLeft : UISwipeDirectionLeftToRight;
  return showSwipe(side);
}

void UISwipeTableCell::prepareForReuse() {
  hideSwipe();
  UITableViewCell::prepareForReuse();
}

void UISwipeTableCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  if (!swipeView_) return;
  const auto& buttons = openSide_ == UISwipeDirectionRightToLeft ? right_ : left_;
  CGRect b = bounds();
  CGFloat total = std::accumulate(buttons.begin(), buttons.end(), CGFloat(0),
                                  [](CGFloat w, const auto& btn) { return w + btn->frame().size.width; });
  const bool right = openSide_ == UISwipeDirectionRightToLeft;
  swipeView_->setFrame(CGRectMake(right ? b.size.width - total : 0, 0, total, b.size.height));
  // The first button sits at the cell's edge.
  CGFloat x = right ? total : 0;
  for (const auto& btn : buttons) {
    CGFloat w = btn->frame().size.width;
    if (right) x -= w;
    btn->setFrame(CGRectMake(x, 0, w, b.size.height));
    if (!right) x += w;
  }
  CGRect c = contentView()->frame();
  c.origin.x = right ? -total : total;
  contentView()->setFrame(c);
}
