#include "platform/uikit/UIProgressView.h"

#include <algorithm>
#include <cmath>

#include "platform/cg/cg_current_context.h"
#include "platform/uikit/UIColor.h"

UIProgressView::UIProgressView(UIProgressViewStyle style) : UIView(CGRectMake(0, 0, 100, 4)), style_(style) {
  setOpaque(false);
}

void UIProgressView::setProgress(float p, bool) {
  progress_ = std::isnan(p) ? 0 : std::clamp(p, 0.0f, 1.0f);
  setNeedsDisplay();
}

CGSize UIProgressView::sizeThatFits(CGSize size) const { return CGSizeMake(size.width > 0 ? size.width : 100, 4); }

void UIProgressView::drawRect(CGRect) {
  auto ctx = cg_current_context();
  if (!ctx) return;
  CGRect b = bounds();
  CGContextSetFillColorWithColor(ctx, (trackTint_ ? trackTint_ : UIColor::colorWithWhite(0.85, 1))->CGColor());
  CGContextFillRect(ctx, b);
  CGContextSetFillColorWithColor(ctx, (progressTint_ ? progressTint_ : tintColor())->CGColor());
  CGContextFillRect(ctx, CGRectMake(b.origin.x, b.origin.y, b.size.width * progress_, b.size.height));
}
