#pragma once
// A row of dots, one per page, the current one in the tint colour. A tap
// on the right half of the row moves one page on, on the left half one
// page back, and sends value-changed (not sent when set in code).
#include "platform/uikit/UIControl.h"

class UIPageControl : public UIControl {
 public:
  static constexpr CGFloat kDotSize = 7;
  static constexpr CGFloat kDotSpacing = 9;
  UIPageControl() : UIControl(CGRectMake(0, 0, 100, 26)) { setOpaque(false); }
  static std::shared_ptr<UIPageControl> make() { return std::make_shared<UIPageControl>(); }
  std::string className() const override { return "UIPageControl"; }
  std::string dumpValue() const override;

  long numberOfPages() const { return pages_; }
  // Negative counts are none; the current page is kept within the count.
  void setNumberOfPages(long n);
  long currentPage() const { return current_; }
  void setCurrentPage(long page);
  const std::shared_ptr<UIColor>& pageIndicatorTintColor() const { return dotTint_; }
  void setPageIndicatorTintColor(std::shared_ptr<UIColor> c);
  const std::shared_ptr<UIColor>& currentPageIndicatorTintColor() const { return currentTint_; }
  void setCurrentPageIndicatorTintColor(std::shared_ptr<UIColor> c);

  CGSize sizeThatFits(CGSize size) const override;
  CGSize intrinsicContentSize() const override;
  bool drawsContent() const override { return true; }
  void drawRect(CGRect rect) override;
  void endTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) override;

 private:
  long pages_ = 0;
  long current_ = 0;
  std::shared_ptr<UIColor> dotTint_, currentTint_;
};
