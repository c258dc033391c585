#include "platform/uikit/UIPopoverPresentationController.h"

#include <algorithm>

#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIView.h"

namespace {
// The popover's bubble: a rounded panel behind the content with the arrow
// drawn on the side facing the anchor.
class UIPopoverBackgroundView : public UIView {
 public:
  using UIView::UIView;
  std::string className() const override { return "UIPopoverBackgroundView"; }
  bool drawsContent() const override { return true; }
  void configure(CGRect content, UIPopoverArrowDirection direction, CGPoint tip, std::shared_ptr<UIColor> color) {
    content_ = content;
    direction_ = direction;
    tip_ = tip;
    color_ = std::move(color);
    setNeedsDisplay();
  }
  void drawRect(CGRect) override {
    auto ctx = UIGraphicsGetCurrentContext();
    if (!ctx || !color_) return;
    CGContextSetFillColorWithColor(ctx, color_->CGColor());
    addRoundedRect(ctx, content_, UIPopoverPresentationController::kCornerRadius);
    CGContextFillPath(ctx);
    addArrow(ctx);
    CGContextFillPath(ctx);
  }

 private:
  static void addRoundedRect(const CGContextRef& ctx, CGRect r, CGFloat radius) {
    CGFloat x0 = CGRectGetMinX(r), y0 = CGRectGetMinY(r), x1 = CGRectGetMaxX(r), y1 = CGRectGetMaxY(r);
    radius = std::min({radius, r.size.width / 2, r.size.height / 2});
    CGContextBeginPath(ctx);
    CGContextMoveToPoint(ctx, x0 + radius, y0);
    CGContextAddLineToPoint(ctx, x1 - radius, y0);
    CGContextAddQuadCurveToPoint(ctx, x1, y0, x1, y0 + radius);
    CGContextAddLineToPoint(ctx, x1, y1 - radius);
    CGContextAddQuadCurveToPoint(ctx, x1, y1, x1 - radius, y1);
    CGContextAddLineToPoint(ctx, x0 + radius, y1);
    CGContextAddQuadCurveToPoint(ctx, x0, y1, x0, y1 - radius);
    CGContextAddLineToPoint(ctx, x0, y0 + radius);
    CGContextAddQuadCurveToPoint(ctx, x0, y0, x0 + radius, y0);
    CGContextClosePath(ctx);
  }
  void addArrow(const CGContextRef& ctx) const {
    const CGFloat h = UIPopoverPresentationController::kArrowHeight, w = h;
    CGPoint t = tip_;
    CGContextBeginPath(ctx);
    CGContextMoveToPoint(ctx, t.x, t.y);
    switch (direction_) {
      case UIPopoverArrowDirectionUp:
        CGContextAddLineToPoint(ctx, t.x + w, t.y + h);
        CGContextAddLineToPoint(ctx, t.x - w, t.y + h);
        break;
      case UIPopoverArrowDirectionDown:
        CGContextAddLineToPoint(ctx, t.x + w, t.y - h);
        CGContextAddLineToPoint(ctx, t.x - w, t.y - h);
        break;
      case UIPopoverArrowDirectionLeft:
        CGContextAddLineToPoint(ctx, t.x + h, t.y - w);
        CGContextAddLineToPoint(ctx, t.x + h, t.y + w);
        break;
      case UIPopoverArrowDirectionRight:
        CGContextAddLineToPoint(ctx, t.x - h, t.y - w);
        CGContextAddLineToPoint(ctx, t.x - h, t.y + w);
        break;
      default: break;
    }
    CGContextClosePath(ctx);
  }

  CGRect content_ = CGRectZero;
  UIPopoverArrowDirection direction_ = UIPopoverArrowDirectionUnknown;
  CGPoint tip_{0, 0};
  std::shared_ptr<UIColor> color_;
};

constexpr UIPopoverArrowDirection kOrder[] = {UIPopoverArrowDirectionUp, UIPopoverArrowDirectionDown,
                                              UIPopoverArrowDirectionLeft, UIPopoverArrowDirectionRight};
}  // namespace

void UIPopoverPresentationController::setPassthroughViews(const std::vector<std::shared_ptr<UIView>>& views) {
  passthrough_.assign(views.begin(), views.end());
}

std::shared_ptr<UIPopoverPresentationControllerDelegate> UIPopoverPresentationController::popoverDelegate() const {
  return std::dynamic_pointer_cast<UIPopoverPresentationControllerDelegate>(delegate());
}

CGRect UIPopoverPresentationController::anchorRect() const {
  if (barItem_)
    if (auto v = barItem_->view()) return v->convertRectToView(v->bounds(), nullptr);
  if (auto v = sourceView()) return v->convertRectToView(sourceRect_, nullptr);
  CGRect area = containerBounds();
  return CGRectMake(CGRectGetMidX(area), CGRectGetMidY(area), 0, 0);
}

bool UIPopoverPresentationController::place(UIPopoverArrowDirection direction, CGSize size, CGRect anchor,
                                            CGRect area, CGRect& frame) const {
  const CGFloat h = kArrowHeight;
  auto clampX = [&](CGFloat x) { return std::clamp(x, CGRectGetMinX(area), CGRectGetMaxX(area) - size.width); };
  auto clampY = [&](CGFloat y) { return std::clamp(y, CGRectGetMinY(area), CGRectGetMaxY(area) - size.height); };
  CGFloat room = 0;
  switch (direction) {
    case UIPopoverArrowDirectionUp:
      room = CGRectGetMaxY(area) - CGRectGetMaxY(anchor) - h;
      frame = CGRectMake(clampX(CGRectGetMidX(anchor) - size.width / 2), CGRectGetMaxY(anchor) + h, size.width,
                         std::min(size.height, room));
      return room >= size.height;
    case UIPopoverArrowDirectionDown:
      room = CGRectGetMinY(anchor) - h - CGRectGetMinY(area);
      frame.size = {size.width, std::min(size.height, room)};
      frame.origin = {clampX(CGRectGetMidX(anchor) - size.width / 2), CGRectGetMinY(anchor) - h - frame.size.height};
      return room >= size.height;
    case UIPopoverArrowDirectionLeft:
      room = CGRectGetMaxX(area) - CGRectGetMaxX(anchor) - h;
      frame = CGRectMake(CGRectGetMaxX(anchor) + h, clampY(CGRectGetMidY(anchor) - size.height / 2),
                         std::min(size.width, room), size.height);
      return room >= size.width;
    case UIPopoverArrowDirectionRight:
      room = CGRectGetMinX(anchor) - h - CGRectGetMinX(area);
      frame.size = {std::min(size.width, room), size.height};
      frame.origin = {CGRectGetMinX(anchor) - h - frame.size.width, clampY(CGRectGetMidY(anchor) - size.height / 2)};
      return room >= size.width;
    default: return false;
  }
}

CGRect UIPopoverPresentationController::frameOfPresentedViewInContainerView() {
  if (adaptivePresentationStyle() != UIModalPresentationPopover) return UIPresentationController::frameOfPresentedViewInContainerView();
  auto presented = presentedViewController();
  CGSize size = presented ? presented->preferredContentSize() : CGSizeZero;
  if (size.width <= 0 || size.height <= 0) size = kDefaultContentSize;
  CGRect area = UIEdgeInsetsInsetRect(containerBounds(), margins_);
  size.width = std::min(size.width, area.size.width);
  size.height = std::min(size.height, area.size.height);
  CGRect anchor = anchorRect();
  CGRect best = CGRectZero, frame;
  UIPopoverArrowDirection bestDirection = UIPopoverArrowDirectionUnknown;
  CGFloat bestArea = -1;
  for (auto d : kOrder) {
    if (!(permitted_ & d)) continue;
    bool fits = place(d, size, anchor, area, frame);
    if (fits) {
      best = frame;
      bestDirection = d;
      break;
    }
    CGFloat a = std::max<CGFloat>(frame.size.width, 0) * std::max<CGFloat>(frame.size.height, 0);
    if (a > bestArea) {
      bestArea = a;
      best = frame;
      bestDirection = d;
    }
  }
  arrow_ = bestDirection;
  switch (arrow_) {
    case UIPopoverArrowDirectionUp: tip_ = {CGRectGetMidX(anchor), CGRectGetMaxY(anchor)}; break;
    case UIPopoverArrowDirectionDown: tip_ = {CGRectGetMidX(anchor), CGRectGetMinY(anchor)}; break;
    case UIPopoverArrowDirectionLeft: tip_ = {CGRectGetMaxX(anchor), CGRectGetMidY(anchor)}; break;
    case UIPopoverArrowDirectionRight: tip_ = {CGRectGetMinX(anchor), CGRectGetMidY(anchor)}; break;
    default: break;
  }
  if (arrow_ == UIPopoverArrowDirectionUp || arrow_ == UIPopoverArrowDirectionDown)
    tip_.x = std::clamp(tip_.x, CGRectGetMinX(best) + kCornerRadius + kArrowHeight,
                        std::max(CGRectGetMinX(best) + kCornerRadius + kArrowHeight,
                                 CGRectGetMaxX(best) - kCornerRadius - kArrowHeight));
  else if (arrow_ != UIPopoverArrowDirectionUnknown)
    tip_.y = std::clamp(tip_.y, CGRectGetMinY(best) + kCornerRadius + kArrowHeight,
                        std::max(CGRectGetMinY(best) + kCornerRadius + kArrowHeight,
                                 CGRectGetMaxY(best) - kCornerRadius - kArrowHeight));
  return best;
}

void UIPopoverPresentationController::presentationTransitionWillBegin() {
  if (adaptivePresentationStyle() != UIModalPresentationPopover) return;
  auto bubble = std::make_shared<UIPopoverBackgroundView>(containerBounds());
  bubble->setOpaque(false);
  bubble->setUserInteractionEnabled(false);
  bubble->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  backgroundView_ = bubble;
  containerView()->addSubview(bubble);
  if (auto v = presentedView()) {
    v->layer()->setCornerRadius(kCornerRadius);
    v->setClipsToBounds(true);
  }
}

void UIPopoverPresentationController::containerViewWillLayoutSubviews() {
  UIPresentationController::containerViewWillLayoutSubviews();
  auto bubble = std::dynamic_pointer_cast<UIPopoverBackgroundView>(backgroundView_);
  auto v = presentedView();
  if (!bubble || !v || adaptivePresentationStyle() != UIModalPresentationPopover) return;
  auto color = background_ ? background_ : v->backgroundColor();
  bubble->setFrame(containerBounds());
  bubble->configure(v->frame(), arrow_, tip_, color ? color : UIColor::whiteColor());
}

bool UIPopoverPresentationController::passesTouchThrough(CGPoint p) const {
  for (auto& weak : passthrough_) {
    auto v = weak.lock();
    if (!v || !v->window()) continue;
    if (v->pointInside(v->convertPointFromView(p, nullptr), nullptr)) return true;
  }
  return false;
}

void UIPopoverPresentationController::tappedOutside() {
  if (adaptivePresentationStyle() != UIModalPresentationPopover) return;
  auto presented = presentedViewController();
  if (!presented || presented->isBeingDismissed() || presented->isModalInPresentation()) return;
  auto d = popoverDelegate();
  if (d && !d->popoverPresentationControllerShouldDismissPopover(*this)) return;
  auto self = std::static_pointer_cast<UIPopoverPresentationController>(shared_from_this());
  presented->dismissViewControllerAnimated(true, [self] {
    if (auto d = self->popoverDelegate()) {
      d->popoverPresentationControllerDidDismissPopover(*self);
      d->presentationControllerDidDismiss(*self);
    }
  });
}
