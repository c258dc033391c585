// The connecting sheet: the box is sized from its contents at every layout
// pass (and made square when that fits across the view), so a new text
// re-centres it at the next pass.
#include "live/SkNetModalViewController.h"

#include <algorithm>

#include "panels/IMStyle.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIVisualEffectView.h"

namespace {
constexpr CGFloat kLargeTitleSize = 34;  // the large-title text style
}

// The subviews are made here rather than in viewDidLoad, so the text can be set before the view
// exists.
SkNetModalViewController::SkNetModalViewController(const std::string& text)
    : background_(UIView::make()),
      button_(UIButton::buttonWithType(UIButtonTypeCustom)),
      indicator_(std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhiteLarge)),
      label_(UILabel::make()) {
  label_->setText(text);
}

void SkNetModalViewController::setText(const std::string& text) {
  label_->setText(text);
  // The box is measured only in viewDidLayoutSubviews; without this request it would keep the size
  // of the old text.
  view()->setNeedsLayout();
}

void SkNetModalViewController::handleCancel() {
  if (cancelCallback_) cancelCallback_();
}

void SkNetModalViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  label_->setFont(UIFont::systemFontOfSize(kLargeTitleSize));
  button_->setTitle(NSLocalizedString("Cancel", ""), UIControlStateNormal);
  // The button belongs to this controller, so its closure holds the controller weakly to avoid a
  // cycle.
  std::weak_ptr<SkNetModalViewController> weak =
      std::static_pointer_cast<SkNetModalViewController>(shared_from_this());
  button_->addTarget(
      shared_from_this(),
      [weak](UIControl&, const std::shared_ptr<UIEvent>&) {
        if (auto self = weak.lock()) self->handleCancel();
      },
      UIControlEventTouchUpInside);
  button_->setTitleColor(IMStyle::color(kIMStyleTextColor), UIControlStateNormal);
  button_->setBackgroundColor(IMStyle::color(kIMStyleAccent));
  button_->layer()->setCornerRadius(5);
  button_->layer()->setMasksToBounds(true);

  auto v = view();
  v->setBackgroundColor(UIColor::clearColor());
  auto blur = std::make_shared<UIVisualEffectView>(UIBlurEffect::effectWithStyle(UIBlurEffectStyleDark));
  // Index 0 puts the blur behind the box, which is added later.
  v->insertSubview(blur, 0);
  // Otherwise the constraints made from the autoresizing mask would conflict with the ones below.
  blur->setTranslatesAutoresizingMaskIntoConstraints(false);
  NSLayoutConstraint::activateConstraints({blur->heightAnchor()->constraintEqualToAnchor(v->heightAnchor()),
                                           blur->widthAnchor()->constraintEqualToAnchor(v->widthAnchor())});

  background_->setBackgroundColor(IMStyle::color(kIMStyleBodyBg));
  background_->layer()->setCornerRadius(10);
  background_->layer()->setMasksToBounds(true);
  // Alpha covers the subviews too, so the text, spinner and button are also drawn at 75 percent.
  background_->setAlpha(0.75);
  IMStyle::styleLabel(*label_);
  indicator_->setColor(IMStyle::color(kIMStyleTextColor));

  v->addSubview(background_);
  for (const std::shared_ptr<UIView>& sub : {std::shared_ptr<UIView>(label_), std::shared_ptr<UIView>(indicator_),
                                             std::shared_ptr<UIView>(button_)})
    background_->addSubview(sub);
  indicator_->startAnimating();
}

void SkNetModalViewController::viewDidLayoutSubviews() {
  UIViewController::viewDidLayoutSubviews();
  // Every pass must measure afresh, because the frames set below are larger than the fitted ones.
  // Read back unfitted, the button would grow 30 wider and the spinner 20 taller at each layout.
  label_->sizeToFit();
  indicator_->sizeToFit();
  button_->sizeToFit();
  const CGFloat bw = button_->frame().size.width + 30, bh = button_->frame().size.height;
  const CGFloat lw = label_->frame().size.width, lh = label_->frame().size.height;
  const CGFloat iw = indicator_->frame().size.width, ih = indicator_->frame().size.height;
  CGFloat a = std::max(bw, std::max(lw, iw)) + 60;
  // Top to bottom: margins of 30 above and below, the label, 20 of slack for the spinner, the
  // spinner, a gap of 40 and the button. Heights of 41, 37 and 34 give 232.
  const CGFloat h = lh + 60 + 20 + ih + 40 + bh;
  const CGRect bounds = view()->bounds();
  // Only a box taller than wide is widened. With h = 232, a width of 160 becomes 232 in a view 375
  // wide, but stays 160 in a view 220 wide.
  if (a < h && h < bounds.size.width) a = h;
  background_->setFrame(CGRectMake((bounds.size.width - a) / 2, (bounds.size.height - h) / 2, a, h));
  label_->setFrame(CGRectMake((a - lw) / 2, 30, lw, lh));
  button_->setFrame(CGRectMake((a - bw) / 2, h - 30 - bh, bw, bh));
  const CGFloat labelBottom = 30 + lh, buttonTop = h - 30 - bh;
  // The height works out to ih + 20, leaving 40 above the button. For the heights above, the label
  // ends at 71 and the button starts at 168, so the spinner gets 57. The full width lets the
  // spinner centre itself.
  indicator_->setFrame(CGRectMake(0, labelBottom, a, buttonTop - labelBottom - 40));
}
