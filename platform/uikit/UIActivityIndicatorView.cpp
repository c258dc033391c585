#include "platform/uikit/UIActivityIndicatorView.h"

#include <cmath>

#include "platform/cg/cg_current_context.h"
#include "platform/uikit/UIColor.h"

UIActivityIndicatorView::UIActivityIndicatorView(UIActivityIndicatorViewStyle style) : UIView(CGRectZero), style_(style) {
  CGSize s = sizeThatFits(CGSizeZero);
  setFrame(CGRectMake(0, 0, s.width, s.height));
  setOpaque(false);
  setHidden(true);
}

std::shared_ptr<UIColor> UIActivityIndicatorView::color() const {
  if (color_) return color_;
  bool gray = style_ == UIActivityIndicatorViewStyleGray || style_ >= UIActivityIndicatorViewStyleMedium;
  return gray ? UIColor::colorWithWhite(0.5, 1) : UIColor::whiteColor();
}

void UIActivityIndicatorView::setHidesWhenStopped(bool h) {
  hidesWhenStopped_ = h;
  if (!animating_) setHidden(h);
}

void UIActivityIndicatorView::startAnimating() {
  animating_ = true;
  setHidden(false);
}

void UIActivityIndicatorView::stopAnimating() {
  animating_ = false;
  if (hidesWhenStopped_) setHidden(true);
}

CGSize UIActivityIndicatorView::sizeThatFits(CGSize) const {
  bool large = style_ == UIActivityIndicatorViewStyleWhiteLarge || style_ == UIActivityIndicatorViewStyleLarge;
  return large ? CGSizeMake(37, 37) : CGSizeMake(20, 20);
}

void UIActivityIndicatorView::drawRect(CGRect) {
  auto ctx = cg_current_context();
  if (!ctx) return;
  CGRect b = bounds();
  CGPoint c{CGRectGetMidX(b), CGRectGetMidY(b)};
  CGFloat r = std::min(b.size.width, b.size.height) / 2;
  CGContextSetStrokeColorWithColor(ctx, color()->CGColor());
  CGContextSetLineWidth(ctx, std::max<CGFloat>(2, r / 5));
  CGContextSetLineCap(ctx, kCGLineCapRound);
  for (int i = 0; i < 8; ++i) {
    CGFloat a = i * M_PI / 4;
    CGPoint seg[2] = {{c.x + std::cos(a) * r * 0.45, c.y + std::sin(a) * r * 0.45},
                      {c.x + std::cos(a) * r * 0.9, c.y + std::sin(a) * r * 0.9}};
    CGContextSetAlpha(ctx, 0.25 + 0.75 * i / 7.0);
    CGContextStrokeLineSegments(ctx, seg, 2);
  }
}
