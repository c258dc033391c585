// The page dots: centred in the bounds, the row as wide as the dots need.
#include "platform/uikit/UIPageControl.h"

#include <algorithm>

#include "platform/cg/cg_current_context.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UITouch.h"

namespace {

CGFloat rowWidth(long pages) {
  return pages <= 0 ? 0 : pages * UIPageControl::kDotSize + (pages - 1) * UIPageControl::kDotSpacing;
}

}  // namespace

std::string UIPageControl::dumpValue() const {
  return std::to_string(current_) + "/" + std::to_string(pages_);
}

void UIPageControl::setNumberOfPages(long n) {
  pages_ = std::max(0L, n);
  current_ = std::clamp(current_, 0L, std::max(0L, pages_ - 1));
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void UIPageControl::setCurrentPage(long page) {
  current_ = std::clamp(page, 0L, std::max(0L, pages_ - 1));
  setNeedsDisplay();
}

void UIPageControl::setPageIndicatorTintColor(std::shared_ptr<UIColor> c) {
  dotTint_ = std::move(c);
  setNeedsDisplay();
}

void UIPageControl::setCurrentPageIndicatorTintColor(std::shared_ptr<UIColor> c) {
  currentTint_ = std::move(c);
  setNeedsDisplay();
}

CGSize UIPageControl::sizeThatFits(CGSize) const { return intrinsicContentSize(); }

CGSize UIPageControl::intrinsicContentSize() const { return CGSizeMake(rowWidth(pages_) + 2 * kDotSpacing, 26); }

void UIPageControl::drawRect(CGRect) {
  auto ctx = cg_current_context();
  if (!ctx || pages_ == 0) return;
  const CGRect b = bounds();
  const CGFloat x0 = b.origin.x + (b.size.width - rowWidth(pages_)) / 2;
  const CGFloat y = b.origin.y + (b.size.height - kDotSize) / 2;
  auto current = currentTint_ ? currentTint_ : tintColor();
  auto other = dotTint_ ? dotTint_ : current->colorWithAlphaComponent(current->alpha() * 0.3);
  for (long i = 0; i < pages_; ++i) {
    CGContextSetFillColorWithColor(ctx, (i == current_ ? current : other)->CGColor());
    CGContextFillEllipseInRect(ctx, CGRectMake(x0 + i * (kDotSize + kDotSpacing), y, kDotSize, kDotSize));
  }
}

void UIPageControl::endTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) {
  UIControl::endTrackingWithTouch(touch, event);
  if (!touch || !isTouchInside()) return;
  const CGFloat x = touch->locationInView(sharedView()).x;
  const long page = std::clamp(current_ + (x >= CGRectGetMidX(bounds()) ? 1 : -1), 0L, std::max(0L, pages_ - 1));
  if (page == current_) return;
  setCurrentPage(page);
  sendActionsForControlEvents(UIControlEventValueChanged, event);
}
