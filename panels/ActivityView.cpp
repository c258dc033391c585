/*
 * Shows a dimming overlay with a centred panel and keeps the current one in a single shared slot.
 * showActivityForView clears that slot, builds a new overlay, stores it and attaches it to a
 * parent, where it fades in. The static setters act on whatever the slot holds and do nothing when
 * it is empty. Changes that affect size only request a layout, and layoutSubviews then computes
 * the whole panel from the label, spinner and bar. Removal empties the slot at once, or after the
 * fade when animated.
 */
#include "panels/ActivityView.h"

#include <cmath>

#include "panels/IMStyle.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIProgressView.h"
#include "platform/uikit/UIWindow.h"

namespace {
// This strong reference keeps the overlay alive apart from its superview, so removal must both
// detach the view and reset the slot.
std::shared_ptr<ActivityView>& currentHUD() {
  static std::shared_ptr<ActivityView> hud;
  return hud;
}
}  // namespace

ActivityView::ActivityView(const std::string& label, bool progress) : UIView(CGRectZero) {
  setOpaque(false);
  setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  setBackgroundColor(UIColor::colorWithWhite(0, 0.35));
  setUserInteractionEnabled(true);
  setExclusiveTouch(true);
  indicator_ = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhite);
  indicator_->setColor(IMStyle::color(kIMStyleTextColor));
  indicator_->startAnimating();
  label_ = UILabel::make();
  label_->setFont(UIFont::boldSystemFontOfSize(17));
  label_->setTextAlignment(NSTextAlignmentCenter);
  label_->setTextColor(UIColor::whiteColor());
  label_->setBackgroundColor(UIColor::clearColor());
  label_->setText(label);
  IMStyle::styleLabel(*label_);
  border_ = UIView::make();
  border_->setOpaque(false);
  border_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                               UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
  border_->layer()->setCornerRadius(10);
  // A bare spinner, with neither text nor bar, gets no panel background.
  if (!label.empty() || progress) border_->setBackgroundColor(IMStyle::color(kIMStyleBodyBg)->colorWithAlphaComponent(0.75));
  if (progress) {
    // Stays null without a bar; attach, setProgress and layoutSubviews test for that.
    progress_ = std::make_shared<UIProgressView>(UIProgressViewStyleDefault);
    progress_->setTintColor(IMStyle::color(kIMStyleSelection));
  }
}

ActivityView::~ActivityView() = default;

void ActivityView::attach(const std::shared_ptr<UIView>& parent) {
  // The subviews are joined here and not in the constructor, because sharedView() is needed first
  // and the object now has its shared_ptr.
  parent->addSubview(sharedView());
  addSubview(border_);
  border_->addSubview(indicator_);
  border_->addSubview(label_);
  if (progress_) border_->addSubview(progress_);
  setNeedsLayout();
  layoutIfNeeded();
  animateShow();
}

void ActivityView::animateShow() {
  setAlpha(0);
  std::weak_ptr<UIView> weak = sharedView();
  UIView::animateWithDuration(0.2, [weak] {
    if (auto self = weak.lock()) self->setAlpha(1);
  });
}

void ActivityView::animateRemove() {
  // layoutSubviews skips a transformed panel, so the transform is cleared before the fade.
  border_->setTransform(CGAffineTransformIdentity);
  std::weak_ptr<UIView> weak = sharedView();
  UIView::animateWithDuration(0.2, [weak] {
    if (auto self = weak.lock()) self->setAlpha(0);
  }, [weak](bool) {
    // Only the HUD that faded goes; a HUD shown during the fade stays up.
    auto self = std::static_pointer_cast<ActivityView>(weak.lock());
    if (!self) return;
    self->removeFromSuperview();
    // During the fade the slot still holds this overlay, so active() stays true. If another has
    // replaced it by then, the comparison fails and the newer one stays.
    if (currentHUD() == self) currentHUD().reset();
  });
}

std::shared_ptr<ActivityView> ActivityView::showActivityForView(const std::shared_ptr<UIView>& view,
                                                                const std::string& label, bool progress) {
  // The old overlay goes first, without a fade, even if no parent is found below and null is
  // returned.
  removeViewAnimated(false);
  std::shared_ptr<UIView> parent = view;
  if (!parent) {
    // Without a view, the overlay covers the key window.
    auto app = UIApplication::sharedApplication();
    parent = app ? app->keyWindow() : nullptr;
  }
  if (!parent) return nullptr;
  auto hud = std::make_shared<ActivityView>(label, progress);
  currentHUD() = hud;
  hud->attach(parent);
  return hud;
}

void ActivityView::removeViewAnimated(bool animated) {
  auto hud = currentHUD();
  if (!hud) return;
  if (animated) {
    hud->animateRemove();
    return;
  }
  hud->removeFromSuperview();
  currentHUD().reset();
}

bool ActivityView::active() { return currentHUD() != nullptr; }
std::shared_ptr<ActivityView> ActivityView::current() { return currentHUD(); }

void ActivityView::setTitle(const std::string& title) {
  if (auto hud = currentHUD()) {
    hud->label_->setText(title);
    // The panel's width depends on the label, so new text needs a new layout.
    hud->setNeedsLayout();
  }
}

void ActivityView::setProgress(float progress) {
  if (auto hud = currentHUD(); hud && hud->progress_) hud->progress_->setProgress(progress);
}

void ActivityView::forceFullScreen() {
  if (auto hud = currentHUD()) {
    hud->forceFullscreen_ = true;
    hud->setNeedsLayout();
  }
}

void ActivityView::rotateToOrientation() {
  if (auto hud = currentHUD()) hud->rotate_ = true;
}

void ActivityView::layoutSubviews() {
  UIView::layoutSubviews();
  // A view's frame is undefined under a non-identity transform, so the layout leaves everything as
  // it is.
  if (!CGAffineTransformIsIdentity(border_->transform())) return;
  std::shared_ptr<UIView> cover = forceFullscreen_ ? std::static_pointer_cast<UIView>(window()) : superview();
  if (cover) setFrame(cover->bounds());
  // The huge limit yields the label's natural size without wrapping.
  CGSize l = label_->sizeThatFits({1e6, 1e6});
  CGSize i = indicator_->bounds().size;
  // With a 20 x 20 spinner and a label 100 wide, w = 15 + 20 + 15 + 100 + 15 = 165 and h = 50. A
  // bar 4 high raises h to 69 and sits at y = 69 - 15 - 4 = 50, 135 wide.
  CGFloat w = kMargin + i.width + kMargin + l.width + kMargin;
  CGFloat h = kMargin + i.height + kMargin;
  if (progress_) h += progress_->bounds().size.height + kMargin;
  border_->setFrame(CGRectMake(0, 0, w, h));
  indicator_->setFrame(CGRectMake(kMargin, kMargin, i.width, i.height));
  // Centres the label on the spinner; a label taller than it gets a negative offset and starts
  // slightly above.
  label_->setFrame(CGRectMake(kMargin + i.width + kMargin, kMargin + std::floor((i.height - l.height) / 2), l.width,
                              l.height));
  if (progress_)
    progress_->setFrame(CGRectMake(kMargin, h - kMargin - progress_->bounds().size.height, w - 2 * kMargin,
                                   progress_->bounds().size.height));
  CGRect b = bounds();
  border_->setCenter({CGRectGetMidX(b), CGRectGetMidY(b)});
}
