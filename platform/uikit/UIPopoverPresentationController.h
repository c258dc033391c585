#pragma once
// Popovers: the presented view floats next to an anchor (a rectangle in a
// source view, or a bar button item's view) with an arrow pointing at it.
// The arrow direction is the first permitted one (up, down, left, right)
// whose side has room for the content size; else the roomiest, with the
// content shrunk to fit. A tap outside dismisses the popover unless it
// lands on a passthrough view (which then gets the touch).
#include <vector>

#include "platform/uikit/UIPresentationController.h"

class UIColor;
class UIBarButtonItem;
class UIPopoverPresentationController;

enum UIPopoverArrowDirection : unsigned {
  UIPopoverArrowDirectionUp = 1u << 0,
  UIPopoverArrowDirectionDown = 1u << 1,
  UIPopoverArrowDirectionLeft = 1u << 2,
  UIPopoverArrowDirectionRight = 1u << 3,
  UIPopoverArrowDirectionAny = 15,
  UIPopoverArrowDirectionUnknown = ~0u,
};

class UIPopoverPresentationControllerDelegate : public UIAdaptivePresentationControllerDelegate {
 public:
  virtual void prepareForPopoverPresentation(UIPopoverPresentationController&) {}
  virtual bool popoverPresentationControllerShouldDismissPopover(UIPopoverPresentationController&) { return true; }
  virtual void popoverPresentationControllerDidDismissPopover(UIPopoverPresentationController&) {}
};

class UIPopoverPresentationController : public UIPresentationController {
 public:
  static constexpr CGFloat kArrowHeight = 13;
  static constexpr CGFloat kCornerRadius = 13;
  static constexpr CGFloat kScreenMargin = 10;
  // The content size when the presented controller asks for none.
  static constexpr CGSize kDefaultContentSize{320, 480};

  using UIPresentationController::UIPresentationController;
  std::string className() const override { return "UIPopoverPresentationController"; }

  std::shared_ptr<UIView> sourceView() const { return sourceView_.lock(); }
  void setSourceView(const std::shared_ptr<UIView>& v) { sourceView_ = v; }
  CGRect sourceRect() const { return sourceRect_; }
  void setSourceRect(CGRect r) { sourceRect_ = r; }
  std::shared_ptr<UIBarButtonItem> barButtonItem() const { return barItem_; }
  void setBarButtonItem(std::shared_ptr<UIBarButtonItem> item) { barItem_ = std::move(item); }
  unsigned permittedArrowDirections() const { return permitted_; }
  void setPermittedArrowDirections(unsigned d) { permitted_ = d; }
  // The direction chosen when the popover was placed (Unknown before).
  UIPopoverArrowDirection arrowDirection() const { return arrow_; }
  const std::vector<std::weak_ptr<UIView>>& passthroughViews() const { return passthrough_; }
  void setPassthroughViews(const std::vector<std::shared_ptr<UIView>>& views);
  const std::shared_ptr<UIColor>& backgroundColor() const { return background_; }
  void setBackgroundColor(std::shared_ptr<UIColor> c) { background_ = std::move(c); }
  UIEdgeInsets popoverLayoutMargins() const { return margins_; }
  void setPopoverLayoutMargins(UIEdgeInsets m) { margins_ = m; }

  std::shared_ptr<UIPopoverPresentationControllerDelegate> popoverDelegate() const;
  // The anchor in window space (the bar item's view, or the source rect in
  // its view; the window's centre when neither is set).
  CGRect anchorRect() const;
  // The arrow's tip in window space (once placed).
  CGPoint arrowTip() const { return tip_; }

  bool dimsBackground() override { return false; }
  CGRect frameOfPresentedViewInContainerView() override;
  void containerViewWillLayoutSubviews() override;
  void presentationTransitionWillBegin() override;
  bool passesTouchThrough(CGPoint p) const override;
  void tappedOutside() override;

 private:
  std::weak_ptr<UIView> sourceView_;
  CGRect sourceRect_ = CGRectZero;
  std::shared_ptr<UIBarButtonItem> barItem_;
  unsigned permitted_ = UIPopoverArrowDirectionAny;
  UIPopoverArrowDirection arrow_ = UIPopoverArrowDirectionUnknown;
  std::vector<std::weak_ptr<UIView>> passthrough_;
  std::shared_ptr<UIColor> background_;
  UIEdgeInsets margins_{kScreenMargin, kScreenMargin, kScreenMargin, kScreenMargin};
  CGPoint tip_{0, 0};
  std::shared_ptr<UIView> backgroundView_;
};
