#include "platform/uikit/UIPopoverPresentationController.h"

#include <algorithm>

#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIPopoverPlacement.h"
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

CGRect UIPopoverPresentationController::frameOfPresentedViewInContainerView() {
  if (adaptivePresentationStyle() != UIModalPresentationPopover) return UIPresentationController::frameOfPresentedViewInContainerView();
  auto presented = presentedViewController();
  CGSize size = presented ? presented->preferredContentSize() : CGSizeZero;
  if (size.width <= 0 || size.height <= 0) size = kDefaultContentSize;
  CGRect area = UIEdgeInsetsInsetRect(containerBounds(), margins_);
  size.width = std::min(size.width, area.size.width);
  size.height = std::min(size.height, area.size.height);
  auto placed = UIPopoverPlacement::choose(permitted_, size, anchorRect(), area, kArrowHeight,
                                           kCornerRadius + kArrowHeight);
  arrow_ = static_cast<UIPopoverArrowDirection>(placed.direction);
  tip_ = placed.tip;
  return placed.frame;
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
