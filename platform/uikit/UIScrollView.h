#pragma once
// A view whose bounds origin is the content offset: content of
// `contentSize` scrolls under it by pans. A pan moves the content with the
// finger along the axes that can scroll (content larger than the view, or
// bouncing forced on), half as fast past the edges when bouncing, and at
// lift-off the offset settles inside the edges (the delegate may move the
// target). There is no momentum: a drag ends where the finger leaves.
// A pan that starts across the only scrollable axis fails, so that swipes
// and pans of the content's own views can take the touch.
#include <memory>

#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIView.h"

class UIScrollView;
class UIPanGestureRecognizer;

enum UIScrollViewContentInsetAdjustmentBehavior {
  UIScrollViewContentInsetAdjustmentAutomatic,
  UIScrollViewContentInsetAdjustmentNever,
};

class UIScrollViewDelegate {
 public:
  virtual ~UIScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(UIScrollView&) {}
  virtual void scrollViewWillBeginDragging(UIScrollView&) {}
  // `target` may be changed to where the content should settle.
  virtual void scrollViewWillEndDragging(UIScrollView&, CGPoint /*velocity*/, CGPoint* /*target*/) {}
  virtual void scrollViewDidEndDragging(UIScrollView&, bool /*decelerate*/) {}
  virtual void scrollViewDidEndDecelerating(UIScrollView&) {}
  virtual void scrollViewDidEndScrollingAnimation(UIScrollView&) {}
  virtual bool scrollViewShouldScrollToTop(UIScrollView&) { return true; }
  virtual void scrollViewDidScrollToTop(UIScrollView&) {}
};

class UIScrollView : public UIView, public UIGestureRecognizerDelegate {
 public:
  explicit UIScrollView(CGRect frame = CGRectZero);
  static std::shared_ptr<UIScrollView> make(CGRect frame = CGRectZero) {
    return std::make_shared<UIScrollView>(frame);
  }
  std::string className() const override { return "UIScrollView"; }

  CGSize contentSize() const { return contentSize_; }
  void setContentSize(CGSize s) { contentSize_ = s; }
  CGPoint contentOffset() const { return bounds().origin; }
  void setContentOffset(CGPoint offset) { setContentOffset(offset, false); }
  // Animated moves end (with the delegate's scrolling-animation call)
  // after 0.3 s on the view-animation clock.
  void setContentOffset(CGPoint offset, bool animated);
  UIEdgeInsets contentInset() const { return contentInset_; }
  void setContentInset(UIEdgeInsets i) { contentInset_ = i; }
  UIScrollViewContentInsetAdjustmentBehavior contentInsetAdjustmentBehavior() const { return adjustment_; }
  void setContentInsetAdjustmentBehavior(UIScrollViewContentInsetAdjustmentBehavior b) { adjustment_ = b; }
  // The content inset plus, under automatic adjustment, the safe area.
  UIEdgeInsets adjustedContentInset() const;
  // The smallest and largest offsets inside the edges.
  CGPoint minimumContentOffset() const;
  CGPoint maximumContentOffset() const;
  void scrollRectToVisible(CGRect rect, bool animated);

  bool bounces() const { return bounces_; }
  void setBounces(bool b) { bounces_ = b; }
  bool alwaysBounceVertical() const { return bounceV_; }
  void setAlwaysBounceVertical(bool b) { bounceV_ = b; }
  bool alwaysBounceHorizontal() const { return bounceH_; }
  void setAlwaysBounceHorizontal(bool b) { bounceH_ = b; }
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool e);
  bool showsVerticalScrollIndicator() const { return showsV_; }
  void setShowsVerticalScrollIndicator(bool s) { showsV_ = s; }
  bool showsHorizontalScrollIndicator() const { return showsH_; }
  void setShowsHorizontalScrollIndicator(bool s) { showsH_ = s; }
  void flashScrollIndicators() { ++flashes_; }
  int scrollIndicatorFlashes() const { return flashes_; }
  bool scrollsToTop() const { return scrollsToTop_; }
  void setScrollsToTop(bool s) { scrollsToTop_ = s; }
  // What a tap on the status bar does: back to the top when allowed.
  void scrollToTop();
  bool isDragging() const { return dragging_; }
  bool isDecelerating() const { return false; }

  std::shared_ptr<UIScrollViewDelegate> scrollDelegate() const { return delegate_.lock(); }
  void setScrollDelegate(const std::shared_ptr<UIScrollViewDelegate>& d) { delegate_ = d; }
  const std::shared_ptr<UIPanGestureRecognizer>& panGestureRecognizer() const { return pan_; }

  // Whether the content can move along x / y.
  bool scrollsHorizontally() const;
  bool scrollsVertically() const;

  bool gestureRecognizerShouldBegin(UIGestureRecognizer& g) override;
  void didMoveToWindow() override;
  void didMoveToSuperview() override;

 protected:
  // Called after every offset change (tables and collections tile here).
  virtual void contentOffsetDidChange() {}
  // Adds subclasses' own recognizers (once, when first put in a superview).
  virtual void attachGestureRecognizers() {}

 private:
  void handlePan(UIGestureRecognizer& g);
  CGPoint clampedOffset(CGPoint p) const;

  CGSize contentSize_{0, 0};
  UIEdgeInsets contentInset_{0, 0, 0, 0};
  UIScrollViewContentInsetAdjustmentBehavior adjustment_ = UIScrollViewContentInsetAdjustmentAutomatic;
  bool bounces_ = true, bounceV_ = false, bounceH_ = false;
  bool scrollEnabled_ = true;
  bool showsV_ = true, showsH_ = true;
  int flashes_ = 0;
  bool scrollsToTop_ = true;
  bool dragging_ = false;
  bool recognizersAttached_ = false;
  CGPoint dragStart_{0, 0};
  std::weak_ptr<UIScrollViewDelegate> delegate_;
  std::shared_ptr<UIPanGestureRecognizer> pan_;
};
