#include "platform/uikit/UIScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/UIPanGestureRecognizer.h"

UIScrollView::UIScrollView(CGRect frame) : UIView(frame) {
  setClipsToBounds(true);
  pan_ = std::make_shared<UIPanGestureRecognizer>(nullptr, [this](UIGestureRecognizer& g) { handlePan(g); });
  pan_->setMaximumNumberOfTouches(2);
}

void UIScrollView::didMoveToSuperview() {
  UIView::didMoveToSuperview();
  // Recognizers attach once the view is owned (they hold it weakly).
  if (recognizersAttached_ || !superview()) return;
  recognizersAttached_ = true;
  addGestureRecognizer(pan_);
  attachGestureRecognizers();
}

void UIScrollView::didMoveToWindow() {
  UIView::didMoveToWindow();
  if (!pan_->delegate())
    pan_->setDelegate(std::shared_ptr<UIGestureRecognizerDelegate>(sharedView(), this));
}

void UIScrollView::setScrollEnabled(bool e) {
  scrollEnabled_ = e;
  pan_->setEnabled(e);
}

UIEdgeInsets UIScrollView::adjustedContentInset() const {
  UIEdgeInsets i = contentInset_;
  if (adjustment_ == UIScrollViewContentInsetAdjustmentAutomatic) {
    UIEdgeInsets safe = safeAreaInsets();
    i.top += safe.top;
    i.bottom += safe.bottom;
  }
  return i;
}

CGPoint UIScrollView::minimumContentOffset() const {
  UIEdgeInsets i = adjustedContentInset();
  return {-i.left, -i.top};
}

CGPoint UIScrollView::maximumContentOffset() const {
  UIEdgeInsets i = adjustedContentInset();
  CGPoint lo = minimumContentOffset();
  CGSize b = bounds().size;
  return {std::max(lo.x, contentSize_.width + i.right - b.width),
          std::max(lo.y, contentSize_.height + i.bottom - b.height)};
}

CGPoint UIScrollView::clampedOffset(CGPoint p) const {
  CGPoint lo = minimumContentOffset(), hi = maximumContentOffset();
  return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

bool UIScrollView::scrollsHorizontally() const {
  return bounceH_ || maximumContentOffset().x > minimumContentOffset().x;
}

bool UIScrollView::scrollsVertically() const {
  return bounceV_ || maximumContentOffset().y > minimumContentOffset().y;
}

void UIScrollView::setContentOffset(CGPoint offset, bool animated) {
  CGRect b = bounds();
  bool moved = b.origin.x != offset.x || b.origin.y != offset.y;
  if (moved) {
    setBounds(CGRectMake(offset.x, offset.y, b.size.width, b.size.height));
    contentOffsetDidChange();
    if (auto d = scrollDelegate()) d->scrollViewDidScroll(*this);
  }
  if (!animated) return;
  std::weak_ptr<UIView> weak = sharedView();
  UIView::animateWithDuration(0.3, nullptr, [weak](bool) {
    auto self = std::static_pointer_cast<UIScrollView>(weak.lock());
    if (!self) return;
    if (auto d = self->scrollDelegate()) d->scrollViewDidEndScrollingAnimation(*self);
  });
}

void UIScrollView::scrollRectToVisible(CGRect rect, bool animated) {
  CGPoint o = contentOffset();
  CGSize s = bounds().size;
  if (CGRectGetMaxX(rect) > o.x + s.width) o.x = CGRectGetMaxX(rect) - s.width;
  if (CGRectGetMinX(rect) < o.x) o.x = CGRectGetMinX(rect);
  if (CGRectGetMaxY(rect) > o.y + s.height) o.y = CGRectGetMaxY(rect) - s.height;
  if (CGRectGetMinY(rect) < o.y) o.y = CGRectGetMinY(rect);
  setContentOffset(clampedOffset(o), animated);
}

void UIScrollView::scrollToTop() {
  auto d = scrollDelegate();
  if (!scrollsToTop_ || (d && !d->scrollViewShouldScrollToTop(*this))) return;
  setContentOffset({contentOffset().x, minimumContentOffset().y}, false);
  if (d) d->scrollViewDidScrollToTop(*this);
}

bool UIScrollView::gestureRecognizerShouldBegin(UIGestureRecognizer& g) {
  if (&g != pan_.get()) return true;
  CGPoint t = pan_->translationInView(sharedView());
  bool across = std::fabs(t.x) > std::fabs(t.y);
  if (across && !scrollsHorizontally()) return false;
  if (!across && !scrollsVertically()) return false;
  return true;
}

void UIScrollView::handlePan(UIGestureRecognizer& g) {
  auto self = sharedView();
  auto d = scrollDelegate();
  switch (g.state()) {
    case UIGestureRecognizerStateBegan:
      dragStart_ = contentOffset();
      dragging_ = true;
      if (d) d->scrollViewWillBeginDragging(*this);
      break;
    case UIGestureRecognizerStateChanged: {
      CGPoint t = pan_->translationInView(self);
      CGPoint want{scrollsHorizontally() ? dragStart_.x - t.x : dragStart_.x,
                   scrollsVertically() ? dragStart_.y - t.y : dragStart_.y};
      CGPoint inside = clampedOffset(want);
      // Past the edges the content follows at half speed when bouncing.
      CGPoint next = bounces_ ? CGPoint{inside.x + (want.x - inside.x) / 2, inside.y + (want.y - inside.y) / 2}
                              : inside;
      setContentOffset(next, false);
      break;
    }
    case UIGestureRecognizerStateEnded:
    case UIGestureRecognizerStateCancelled: {
      CGPoint v = pan_->velocityInView(self);
      CGPoint velocity{-v.x / 1000, -v.y / 1000};  // points per millisecond, as the platform reports
      CGPoint target = clampedOffset(contentOffset());
      if (d) d->scrollViewWillEndDragging(*this, velocity, &target);
      dragging_ = false;
      target = clampedOffset(target);
      CGPoint now = contentOffset();
      bool settle = target.x != now.x || target.y != now.y;
      if (d) d->scrollViewDidEndDragging(*this, settle);
      if (settle) {
        setContentOffset(target, false);
        if (auto d2 = scrollDelegate()) d2->scrollViewDidEndDecelerating(*this);
      }
      break;
    }
    default: break;
  }
}
