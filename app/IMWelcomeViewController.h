#pragma once
// The welcome pages: eight pictures with a sentence each, swiped sideways
// with a page indicator, over a blurred backdrop on the presenting screen.
// Offered once per build: the "welcome" default holds the build they were
// last offered for.
#include <memory>
#include <vector>

#include "app/IMWelcomeView.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UIViewController.h"

class UIImageView;
class UILabel;
class UIPageControl;

class IMWelcomeViewController : public UIViewController, public UIScrollViewDelegate {
 public:
  static std::shared_ptr<IMWelcomeViewController> make() { return std::make_shared<IMWelcomeViewController>(); }
  std::string className() const override { return "IMWelcomeViewController"; }

  // Shows the pages when this build has not offered them yet.
  static void showIfAppropriate(const std::shared_ptr<UIViewController>& presenter);
  static std::shared_ptr<IMWelcomeViewController> show(const std::shared_ptr<UIViewController>& presenter);

  const std::shared_ptr<UIView>& blurView() const { return blurView_; }
  // Fades the new backdrop in.
  void setBlurView(std::shared_ptr<UIView> view);
  const std::shared_ptr<UIImageView>& closeIcon() const { return closeIcon_; }
  const std::shared_ptr<UIPageControl>& pager() const { return pager_; }
  const std::shared_ptr<UIScrollView>& scrollView() const { return scrollView_; }
  const std::vector<std::shared_ptr<IMWelcomeView>>& slides() const { return slides_; }
  const std::shared_ptr<UILabel>& titleLabel() const { return titleLabel_; }

  void handleCloseTapped();
  void handlePageChange();

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void viewWillDisappear(bool animated) override;
  void scrollViewDidScroll(UIScrollView& scrollView) override;
  // The stand-in scroll view does not page: a drag settles on a whole page.
  void scrollViewWillEndDragging(UIScrollView& scrollView, CGPoint velocity, CGPoint* target) override;

 private:
  void buildTitle();
  void buildCloseIcon();
  void buildScrollView();
  void buildPager();
  void layoutSlides();

  std::shared_ptr<UIView> blurView_;
  std::shared_ptr<UIImageView> closeIcon_;
  std::shared_ptr<UIPageControl> pager_;
  std::shared_ptr<UIScrollView> scrollView_;
  std::vector<std::shared_ptr<IMWelcomeView>> slides_;
  std::shared_ptr<UILabel> titleLabel_;
  CGFloat laidOutWidth_ = 0;
};
