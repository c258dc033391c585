#pragma once
// The base of the gallery screen: a collection screen with a top toolbar
// that a pull from the top of the content reveals (snapping open or shut
// when the finger lifts) and a bottom toolbar that stands in for the tab
// bar. The top bar's height is one constraint; every other state follows it.
#include <memory>

#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UICollectionViewController.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UIToolbar.h"

class SkCollectionViewController : public UICollectionViewController {
 public:
  static constexpr double kToolbarAnimationDuration = 0.25;

  explicit SkCollectionViewController(std::shared_ptr<UICollectionViewFlowLayout> layout);
  std::string className() const override { return "SkCollectionViewController"; }
  ~SkCollectionViewController() override;

  CGFloat toolbarNativeHeight() const { return toolbarNativeHeight_; }
  const std::shared_ptr<UIView>& toolbar() const { return toolbar_; }
  const std::shared_ptr<UIToolbar>& toolbarBg() const { return toolbarBg_; }
  const std::shared_ptr<UIToolbar>& bottomToolbar() const { return bottomToolbar_; }
  const std::shared_ptr<UIToolbar>& bottomView() const { return bottomView_; }
  const std::shared_ptr<NSLayoutConstraint>& toolbarHeightConstraint() const { return toolbarHeightConstraint_; }
  void setToolbarHeightConstraint(std::shared_ptr<NSLayoutConstraint> c) { toolbarHeightConstraint_ = std::move(c); }

  bool toolbarHidden() const { return toolbarHidden_; }
  // Animates the top toolbar open or shut (every assignment, even of the
  // same value).
  void setToolbarHidden(bool hidden);
  bool bottomToolbarHidden() const { return bottomToolbarHidden_; }
  // Shows or hides the bottom bars at once; the tab bar takes the opposite.
  void setBottomToolbarHidden(bool hidden);

  // Restyles the bars and the background and reloads the grid.
  virtual void applyTheme();
  void handleThemeChange() { applyTheme(); }

  // The navigation bar's bottom hairline: the first image view two levels
  // down as wide as the bar and at most 2 points high.
  static std::shared_ptr<UIImageView> navigationBarHairline(const UINavigationBar& bar);

  void viewDidLoad() override;
  void scrollViewWillBeginDragging(UIScrollView& scrollView) override;
  void scrollViewDidScroll(UIScrollView& scrollView) override;
  void scrollViewWillEndDragging(UIScrollView& scrollView, CGPoint velocity, CGPoint* target) override;

 private:
  void layoutToolbar();
  void layoutBottomBars();
  void setHairlineHidden(bool hidden);
  void layOutNow();

  bool scrollStartedAtTop_ = false;
  bool scrollStartedWithToolbarVisible_ = false;
  CGFloat toolbarNativeHeight_ = 44;
  std::shared_ptr<UIView> toolbar_;
  std::shared_ptr<UIToolbar> toolbarBg_;
  std::shared_ptr<NSLayoutConstraint> toolbarHeightConstraint_;
  bool toolbarHidden_ = true;
  std::shared_ptr<UIToolbar> bottomToolbar_;
  std::shared_ptr<UIToolbar> bottomView_;
  bool bottomToolbarHidden_ = true;
};
