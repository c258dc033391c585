#include "platform/uikit/UISwitch.h"

#include "platform/cg/cg_current_context.h"
#include "platform/uikit/UIColor.h"

UISwitch::UISwitch(CGRect frame) : UIControl(CGRectMake(frame.origin.x, frame.origin.y, 51, 31)) { setOpaque(false); }

void UISwitch::setOn(bool on, bool) {
  on_ = on;
  setNeedsDisplay();
}

void UISwitch::endTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) {
  if (!pointInside(touch->locationInView(sharedView()), event)) return;
  setOn(!on_);
  sendActionsForControlEvents(UIControlEventValueChanged, event);
}

void UISwitch::drawRect(CGRect) {
  auto ctx = cg_current_context();
  if (!ctx) return;
  CGRect b = bounds();
  auto track = on_ ? (onTint_ ? onTint_ : UIColor::colorWithRed(0.3, 0.85, 0.39, 1)) : UIColor::colorWithWhite(0.9, 1);
  CGFloat r = b.size.height / 2;
  CGContextSetFillColorWithColor(ctx, track->CGColor());
  CGContextFillEllipseInRect(ctx, CGRectMake(b.origin.x, b.origin.y, 2 * r, 2 * r));
  CGContextFillEllipseInRect(ctx, CGRectMake(CGRectGetMaxX(b) - 2 * r, b.origin.y, 2 * r, 2 * r));
  CGContextFillRect(ctx, CGRectMake(b.origin.x + r, b.origin.y, b.size.width - 2 * r, b.size.height));
  CGFloat x = on_ ? CGRectGetMaxX(b) - 2 * r : b.origin.x;
  CGContextSetFillColorWithColor(ctx, (thumbTint_ ? thumbTint_ : UIColor::whiteColor())->CGColor());
  CGContextFillEllipseInRect(ctx, CGRectInset(CGRectMake(x, b.origin.y, 2 * r, 2 * r), 2, 2));
}
