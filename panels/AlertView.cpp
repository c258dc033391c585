/*
 * Lays out a message strip 32 points high with one centred title. Loading the view builds the
 * strip and then places it through center(); centerTop() moves it afterwards. Both methods branch
 * on tablet or phone and work from the main screen's bounds.
 */
#include "panels/AlertView.h"

#include "panels/IMPanelHost.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"

namespace {
bool onPad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }
CGSize screenSize() { return UIScreen::mainScreen()->bounds().size; }
}  // namespace

void AlertView::loadView() {
  auto v = UIView::make(CGRectMake(0, 0, 320, 32));
  titleLabel_ = UILabel::make(v->bounds());
  titleLabel_->setTextAlignment(NSTextAlignmentCenter);
  // The title stretches with the strip when center() widens it on a phone.
  titleLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  v->addSubview(titleLabel_);
  setView(v);
}

void AlertView::viewDidLoad() {
  UIViewController::viewDidLoad();
  center();
  view()->layer()->setCornerRadius(10);
}

void AlertView::center() {
  auto v = view();
  CGSize screen = screenSize();
  if (onPad()) {
    auto insets = IMPanelHost::desktopInsets() ? IMPanelHost::desktopInsets()() : UIEdgeInsets{0, 0, 0, 0};
    float bottom = static_cast<float>(insets.bottom);
    // 16 is half the height: on a screen 1024 high with a bottom inset of 50, the strip spans 942
    // to 974.
    v->setCenter({screen.width / 2, screen.height - (bottom + 16)});
    v->setTransform(CGAffineTransformIdentity);
  } else {
    v->setCenter({screen.width / 2, 16});
    v->setBounds(CGRectMake(0, 0, screen.width, 32));
  }
}

void AlertView::centerTop() {
  auto v = view();
  CGSize screen = screenSize();
  if (onPad()) {
    v->setCenter({screen.width / 2, 60});
    v->setTransform(CGAffineTransformIdentity);
  } else {
    // The width isn't set here; it stays as center() left it.
    v->setCenter({screen.width / 2, 16});
  }
}
