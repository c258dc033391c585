#include "platform/uikit/UIPopTip.h"

#include <algorithm>

#include "platform/dispatch/dispatch.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UIWindow.h"

namespace {
constexpr CGFloat kPadding = 8;
constexpr CGFloat kPointer = 8;
constexpr CGFloat kMaxWidth = 240;
}  // namespace

UIPopTip::UIPopTip(std::string message) : UIView(CGRectZero), message_(std::move(message)) { setOpaque(false); }

void UIPopTip::presentPointingAtView(const std::shared_ptr<UIView>& target, const std::shared_ptr<UIView>& container,
                                     bool) {
  if (!target || !container) return;
  label_ = UILabel::make();
  label_->setText(message_);
  label_->setNumberOfLines(0);
  label_->setTextAlignment(textAlignment);
  if (textColor) label_->setTextColor(textColor);
  if (textFont) label_->setFont(textFont);
  CGSize fit = label_->sizeThatFits({kMaxWidth, 1000});
  CGSize size{std::ceil(fit.width) + 2 * kPadding, std::ceil(fit.height) + 2 * kPadding};
  CGRect anchor = target->convertRectToView(target->bounds(), container);
  CGRect area = container->bounds();
  bool below = CGRectGetMaxY(anchor) + kPointer + size.height <= CGRectGetMaxY(area);
  CGFloat x = std::clamp(CGRectGetMidX(anchor) - size.width / 2, CGRectGetMinX(area),
                         std::max(CGRectGetMinX(area), CGRectGetMaxX(area) - size.width));
  CGFloat y = below ? CGRectGetMaxY(anchor) + kPointer : CGRectGetMinY(anchor) - kPointer - size.height;
  tip_ = {CGRectGetMidX(anchor), below ? CGRectGetMaxY(anchor) : CGRectGetMinY(anchor)};
  setFrame(CGRectMake(x, y, size.width, size.height));
  setBackgroundColor(backgroundColorOfBubble ? backgroundColorOfBubble : UIColor::colorWithWhite(0.2, 1));
  layer()->setCornerRadius(6);
  layer()->setBorderWidth(borderWidth);
  if (borderColor) layer()->setBorderColor(borderColor->CGColor());
  if (dismissTapAnywhere) {
    catcher_ = UIView::make(area);
    catcher_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    std::weak_ptr<UIView> weak = sharedView();
    catcher_->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(nullptr, [weak](UIGestureRecognizer&) {
      if (auto self = std::static_pointer_cast<UIPopTip>(weak.lock())) self->dismissAnimated(true);
    }));
    container->addSubview(catcher_);
  }
  container->addSubview(sharedView());
  label_->setFrame(CGRectInset(bounds(), kPadding, kPadding));
  addSubview(label_);
  if (dismissTapAnywhere) {
    std::weak_ptr<UIView> weak = sharedView();
    addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(nullptr, [weak](UIGestureRecognizer&) {
      if (auto self = std::static_pointer_cast<UIPopTip>(weak.lock())) self->dismissAnimated(true);
    }));
  }
}

void UIPopTip::presentPointingAtBarButtonItem(const std::shared_ptr<UIBarButtonItem>& item, bool animated) {
  auto target = item ? item->view() : nullptr;
  auto window = target ? target->window() : nullptr;
  if (window) presentPointingAtView(target, window, animated);
}

void UIPopTip::autoDismissAnimated(bool animated, double seconds) {
  std::weak_ptr<UIView> weak = sharedView();
  auto when = dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(seconds * NSEC_PER_SEC));
  dispatch_after(when, dispatch_get_main_queue(), [weak, animated] {
    if (auto self = std::static_pointer_cast<UIPopTip>(weak.lock())) self->dismissAnimated(animated);
  });
}

void UIPopTip::dismissAnimated(bool) {
  auto keep = sharedView();
  if (catcher_) catcher_->removeFromSuperview();
  catcher_.reset();
  removeFromSuperview();
}
