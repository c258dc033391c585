/*
 * Lays out a collection screen's top bar and bottom bars, and moves the top bar in two ways:
 * through setToolbarHidden and through drags that begin at the top of the content. viewDidLoad
 * builds the constraints before it applies the theme, and a theme notification later runs
 * applyTheme again. During a drag the height constraint follows the finger while toolbarHidden_
 * stays as it was; when the finger lifts, setToolbarHidden sets the flag and animates height,
 * inset and hairline to match. Without a height constraint, drags move nothing.
 */
#include "gallery/SkCollectionViewController.h"

#include <algorithm>

#include "panels/IMStyle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITabBar.h"
#include "platform/uikit/UITabBarController.h"

SkCollectionViewController::SkCollectionViewController(std::shared_ptr<UICollectionViewFlowLayout> layout)
    : UICollectionViewController(std::move(layout)),
      toolbar_(UIView::make()),
      toolbarBg_(UIToolbar::make(CGRectZero)),
      bottomToolbar_(UIToolbar::make(CGRectZero)),
      bottomView_(UIToolbar::make(CGRectZero)) {}

SkCollectionViewController::~SkCollectionViewController() {
  // A destructor can no longer obtain a shared pointer to its object, so the observer is named by
  // its address.
  NSNotificationCenter::defaultCenter()->removeObserver(static_cast<const void*>(this));
}

void SkCollectionViewController::viewDidLoad() {
  UICollectionViewController::viewDidLoad();
  layoutToolbar();
  layoutBottomBars();
  applyTheme();
  // The block holds the controller weakly: a strong capture would keep it alive for as long as the
  // centre stores the block, and the block is removed only in the destructor.
  std::weak_ptr<UIResponder> weak = weak_from_this();
  NSNotificationCenter::defaultCenter()->addObserver(
      sharedController(), IMAppThemeChangedNotification, NSAny(), [weak](const NSNotification&) {
        if (auto self = std::dynamic_pointer_cast<SkCollectionViewController>(weak.lock())) self->handleThemeChange();
      });
}

void SkCollectionViewController::layoutToolbar() {
  auto v = view();
  toolbar_->setTranslatesAutoresizingMaskIntoConstraints(false);
  v->addSubview(toolbar_);
  // The height starts at 0 to agree with toolbarHidden_, which starts true.
  toolbarHeightConstraint_ = toolbar_->heightAnchor()->constraintEqualToConstant(0);
  NSLayoutConstraint::activateConstraints({
      toolbar_->leadingAnchor()->constraintEqualToAnchor(v->leadingAnchor()),
      toolbar_->trailingAnchor()->constraintEqualToAnchor(v->trailingAnchor()),
      toolbar_->topAnchor()->constraintEqualToAnchor(v->safeAreaLayoutGuide()->topAnchor()),
      toolbarHeightConstraint_,
  });
  toolbarNativeHeight_ = 44;
  toolbar_->setClipsToBounds(true);
  toolbar_->setHidden(true);
  toolbar_->setBackgroundColor(UIColor::clearColor());
  toolbar_->setBounds(CGRectMake(0, 0, 320, 44));
  // The bounds must be set first: the background copies them as its starting size, 320 by 44, and
  // its mask then resizes it with the bar.
  toolbarBg_->setFrame(toolbar_->bounds());
  toolbarBg_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  toolbar_->addSubview(toolbarBg_);
}

void SkCollectionViewController::layoutBottomBars() {
  auto v = view();
  bottomView_->setFrame(CGRectMake(0, 0, 320, 44));
  bottomView_->setHidden(true);
  bottomToolbar_->setHidden(true);
  bottomToolbar_->setBackgroundColor(nullptr);
  bottomView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  bottomToolbar_->setTranslatesAutoresizingMaskIntoConstraints(false);
  v->addSubview(bottomView_);
  v->addSubview(bottomToolbar_);
  NSLayoutConstraint::activateConstraints({
      bottomToolbar_->leadingAnchor()->constraintEqualToAnchor(bottomView_->leadingAnchor()),
      bottomToolbar_->trailingAnchor()->constraintEqualToAnchor(bottomView_->trailingAnchor()),
      bottomToolbar_->topAnchor()->constraintEqualToAnchor(bottomView_->topAnchor()),
      bottomView_->leadingAnchor()->constraintEqualToAnchor(v->leadingAnchor()),
      bottomView_->trailingAnchor()->constraintEqualToAnchor(v->trailingAnchor()),
      bottomView_->topAnchor()->constraintEqualToAnchor(v->safeAreaLayoutGuide()->bottomAnchor()),
      bottomView_->bottomAnchor()->constraintEqualToAnchor(v->bottomAnchor()),
  });
}

// Forces the pending layout to happen now. Inside an animation block this makes a changed
// constraint animate; left to the next layout pass, the views would jump to their new places.
void SkCollectionViewController::layOutNow() {
  view()->setNeedsLayout();
  view()->layoutIfNeeded();
}

void SkCollectionViewController::setHairlineHidden(bool hidden) {
  auto nav = navigationController();
  if (!nav) return;
  if (auto hairline = navigationBarHairline(*nav->navigationBar())) hairline->setHidden(hidden);
}

void SkCollectionViewController::setToolbarHidden(bool hidden) {
  // The flag is set before the animation starts because the completion block of an earlier closing
  // reads it to learn whether the bar is still meant to be shut.
  toolbarHidden_ = hidden;
  auto grid = collectionView();
  std::weak_ptr<UIResponder> weak = weak_from_this();
  if (hidden) {
    UIView::animateWithDuration(
        kToolbarAnimationDuration,
        [this, grid] {
          if (toolbarHeightConstraint_) toolbarHeightConstraint_->setConstant(0);
          grid->setContentInset({0, 0, 0, 0});
          layOutNow();
        },
        [weak](bool) {
          auto self = std::dynamic_pointer_cast<SkCollectionViewController>(weak.lock());
          // An opening that came in the meantime keeps the bar.
          if (!self || !self->toolbarHidden_) return;
          self->toolbar_->setHidden(true);
          self->setHairlineHidden(false);
        });
    return;
  }
  // The bar must be visible before it grows, just as closing hides it only after it has shrunk;
  // otherwise neither movement would be seen.
  toolbar_->setHidden(false);
  setHairlineHidden(true);
  UIView::animateWithDuration(kToolbarAnimationDuration, [this, grid] {
    if (toolbarHeightConstraint_) toolbarHeightConstraint_->setConstant(toolbarNativeHeight_);
    grid->setContentInset({toolbarNativeHeight_, 0, 0, 0});
    layOutNow();
  });
}

void SkCollectionViewController::setBottomToolbarHidden(bool hidden) {
  bottomToolbarHidden_ = hidden;
  bottomView_->setHidden(hidden);
  bottomToolbar_->setHidden(hidden);
  if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(!hidden);
}

void SkCollectionViewController::applyTheme() {
  if (auto nav = navigationController()) IMStyle::styleNavigationBar(*nav->navigationBar());
  IMStyle::styleToolbar(*bottomToolbar_);
  IMStyle::styleToolbar(*bottomView_);
  IMStyle::styleToolbar(*toolbarBg_);
  auto grid = collectionView();
  grid->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
  grid->reloadData();
}

std::shared_ptr<UIImageView> SkCollectionViewController::navigationBarHairline(const UINavigationBar& bar) {
  CGFloat width = bar.bounds().size.width;
  for (const auto& child : bar.subviews()) {
    for (const auto& grandchild : child->subviews()) {
      auto image = std::dynamic_pointer_cast<UIImageView>(grandchild);
      if (!image) continue;
      // In a bar 390 points wide, a 390 by 0.5 image matches, while a 390 by 44 background fails
      // on height. The widths must be exactly equal.
      CGSize size = image->bounds().size;
      if (size.width == width && size.height <= 2) return image;
    }
  }
  return nullptr;
}

void SkCollectionViewController::scrollViewWillBeginDragging(UIScrollView& scrollView) {
  scrollStartedAtTop_ = scrollView.contentOffset().y <= 0;
  scrollStartedWithToolbarVisible_ = !toolbarHidden_;
}

void SkCollectionViewController::scrollViewDidScroll(UIScrollView& scrollView) {
  if (!scrollView.isDragging() || !scrollStartedAtTop_ || !toolbarHeightConstraint_) return;
  // y is the distance from the resting top, negative while the content is pulled down. With a
  // native height of 44, a closed bar pulled to y = -30 shows 30 points, and at -60 it is clamped
  // to 44. An open bar pushed to y = 10 shrinks to 34, and from 44 on it is at 0. An open bar
  // pulled further down is already full and is left alone.
  CGFloat y = scrollView.contentOffset().y + scrollView.adjustedContentInset().top;
  CGFloat reveal = 0;
  if (y < 0) {
    if (!toolbarHidden_) return;
    reveal = -y;
  } else if (!toolbarHidden_) {
    // Pushing the content up from its top reveals nothing of a closed bar.
    reveal = toolbarNativeHeight_ - y;
  }
  toolbar_->setHidden(false);
  toolbarHeightConstraint_->setConstant(std::clamp<CGFloat>(reveal, 0, toolbarNativeHeight_));
  setHairlineHidden(true);
  layOutNow();
}

void SkCollectionViewController::scrollViewWillEndDragging(UIScrollView&, CGPoint, CGPoint*) {
  if (!scrollStartedAtTop_ || !toolbarHeightConstraint_) return;
  CGFloat height = toolbarHeightConstraint_->constant();
  // A bar that was open at the start closes after any shrinking, even from 44 to 43. One that was
  // closed needs half its height: 22 opens it, 21 does not. Setting the state even when it is
  // unchanged also settles the visibility and hairline that scrollViewDidScroll altered.
  if (scrollStartedWithToolbarVisible_ && height < toolbarNativeHeight_) {
    setToolbarHidden(true);
    return;
  }
  setToolbarHidden(height < toolbarNativeHeight_ * 0.5);
}
