#include "platform/uikit/UIVisualEffectView.h"

#include "platform/cg/cg_current_context.h"
#include "platform/uikit/UIColor.h"

UIVisualEffectView::UIVisualEffectView(std::shared_ptr<UIBlurEffect> effect) : effect_(std::move(effect)) {
  setOpaque(false);
}

std::shared_ptr<UIView> UIVisualEffectView::contentView() {
  if (!content_) {
    content_ = UIView::make(bounds());
    content_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    insertSubview(content_, 0);
  }
  return content_;
}

void UIVisualEffectView::layoutSubviews() {
  UIView::layoutSubviews();
  if (content_) content_->setFrame(bounds());
}

void UIVisualEffectView::drawRect(CGRect) {
  auto ctx = cg_current_context();
  if (!ctx || !effect_) return;
  auto tint = effect_->style() == UIBlurEffectStyleDark ? UIColor::colorWithWhite(0.11, 0.73)
              : effect_->style() == UIBlurEffectStyleLight ? UIColor::colorWithWhite(1, 0.3)
                                                           : UIColor::colorWithWhite(0.97, 0.8);
  CGContextSetFillColorWithColor(ctx, tint->CGColor());
  CGContextFillRect(ctx, bounds());
}
