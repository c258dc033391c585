#pragma once
// The popover facility the panels present their popups with: a content
// controller shown in a bubble over a parent view (by default the window of
// the view it is presented from), pointing at a rectangle or a bar button.
// Its look (background image or colour, arrow images, margins, corner
// radius, shadow) starts as the facility's shared default look. A tap
// outside the bubble asks the delegate and dismisses; touches on
// passthrough views go through.
#include <functional>
#include <memory>
#include <vector>

#include "platform/uikit/UIPopoverContainerLook.h"
#include "platform/uikit/UIViewController.h"

class UIPopoverController;
class UIBarButtonItem;

class UIPopoverControllerDelegate {
 public:
  virtual ~UIPopoverControllerDelegate() = default;
  virtual bool popoverControllerShouldDismissPopover(UIPopoverController&) { return true; }
  // After a dismissal by the user (not after dismissals in code).
  virtual void popoverControllerDidDismissPopover(UIPopoverController&) {}
};

class UIPopoverController : public std::enable_shared_from_this<UIPopoverController> {
 public:
  static constexpr CGFloat kArrowHeight = 14;

  explicit UIPopoverController(std::shared_ptr<UIViewController> content);
  virtual ~UIPopoverController();

  const std::shared_ptr<UIViewController>& contentViewController() const { return content_; }
  // The content's preferred size, else 320 × 480, unless set here.
  CGSize popoverContentSize() const;
  void setPopoverContentSize(CGSize s) { contentSize_ = s; }
  std::shared_ptr<UIView> parentView() const { return parent_.lock(); }
  void setParentView(const std::shared_ptr<UIView>& v) { parent_ = v; }
  std::vector<std::shared_ptr<UIView>> passthroughViews() const;
  void setPassthroughViews(const std::vector<std::shared_ptr<UIView>>& views);
  std::shared_ptr<UIPopoverControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<UIPopoverControllerDelegate>& d) { delegate_ = d; }
  UIPopoverContainerLook& look() { return look_; }
  void setLook(const UIPopoverContainerLook& l) { look_ = l; }
  UIEdgeInsets popoverLayoutMargins() const { return look_.layoutMargins; }
  void setPopoverLayoutMargins(UIEdgeInsets m) { look_.layoutMargins = m; }
  void setAnimationDurations(double first, double second) {
    look_.presentationDuration = first;
    look_.dismissalDuration = second;
  }
  // The overlay's colour while the popover shows (none: clear).
  const std::shared_ptr<UIColor>& backgroundColor() const { return background_; }
  void setBackgroundColor(std::shared_ptr<UIColor> c) { background_ = std::move(c); }

  void presentPopoverFromRect(CGRect rect, const std::shared_ptr<UIView>& view, unsigned arrowDirections,
                              bool animated);
  void presentPopoverFromBarButtonItem(const std::shared_ptr<UIBarButtonItem>& item, unsigned arrowDirections,
                                       bool animated);
  void dismissPopoverAnimated(bool animated, std::function<void()> completion = nullptr);
  bool isPopoverVisible() const { return overlay_ != nullptr; }
  unsigned arrowDirection() const { return arrow_; }
  // The bubble behind the content (the background image or colour) and the arrow.
  const std::shared_ptr<UIView>& backgroundView() const { return bubble_; }
  const std::shared_ptr<UIView>& arrowView() const { return arrowView_; }
  // A tap in the overlay outside the bubble.
  void tappedOutside();
  bool passesTouchThrough(CGPoint windowPoint) const;

 private:
  void present(CGRect anchorInParent, const std::shared_ptr<UIView>& parent, unsigned arrows);

  std::shared_ptr<UIViewController> content_;
  CGSize contentSize_{0, 0};
  std::weak_ptr<UIView> parent_;
  std::vector<std::weak_ptr<UIView>> passthrough_;
  std::weak_ptr<UIPopoverControllerDelegate> delegate_;
  UIPopoverContainerLook look_;
  std::shared_ptr<UIColor> background_;
  std::shared_ptr<UIView> overlay_, bubble_, arrowView_;
  unsigned arrow_ = ~0u;
};
