// The value bubble: a label over a drawn box and point.
#include "panels/HoverView.h"

#include <cstdio>

#include "panels/IMStyle.h"
#include "platform/cg/cg_current_context.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UILabel.h"

std::shared_ptr<HoverView> HoverView::make() {
  auto view = std::make_shared<HoverView>();
  view->init();
  return view;
}

void HoverView::init() {
  setBackgroundColor(UIColor::clearColor());
  setOpaque(false);
  label_ = UILabel::make();
  label_->setText("0.0");
  label_->setTextAlignment(NSTextAlignmentCenter);
  label_->setBackgroundColor(UIColor::clearColor());
  label_->setOpaque(false);
  label_->setTextColor(UIColor::whiteColor());
  addSubview(label_);
}

void HoverView::layoutSubviews() {
  UIView::layoutSubviews();
  CGSize s = bounds().size;
  if (label_) label_->setFrame(CGRectMake(0, -2, s.width, s.height - 10));
}

void HoverView::drawRect(CGRect) {
  auto ctx = cg_current_context();
  if (!ctx) return;
  CGFloat w = bounds().size.width, h = bounds().size.height;
  CGContextSetFillColorWithColor(ctx, UIColor::colorWithWhite(0, 0.75)->CGColor());
  IMStyle::addRoundedRect(ctx, CGRectMake(0, 0, w, h - 10), 8);
  CGContextFillPath(ctx);
  CGContextMoveToPoint(ctx, w / 2, h);
  CGContextAddLineToPoint(ctx, w / 2 + 10, h - 10);
  CGContextAddLineToPoint(ctx, w / 2 - 10, h - 10);
  CGContextClosePath(ctx);
  CGContextFillPath(ctx);
}

std::string HoverView::textFor(float value, bool percentage) {
  char text[64];
  if (percentage) std::snprintf(text, sizeof text, "%0.0f%%", static_cast<double>(value) * 100);
  else std::snprintf(text, sizeof text, value < 1 ? "%0.2f" : "%0.1f", static_cast<double>(value));
  return text;
}

void HoverView::setValue(float value) {
  value_ = value;
  if (label_) label_->setText(textFor(value, percentage_));
}
