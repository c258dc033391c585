// The panels the drawing screen opens over its toolbar. One pair of
// operations presents and closes them and remembers which kind is open, so
// a second tap on a button closes its panel and a tap on another swaps.
#include <memory>

#include "canvas/SketchView.h"
#include "colorlayers/ColorPanelViewController.h"
#include "colorlayers/IMLayerController.h"
#include "desktop/IMDesktopViewController.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPopoverController.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UIToolbar.h"

int IMDesktopViewController::popoverKill() {
  if (sketchView_) sketchView_->colorPickCancel();
  const int kind = popoverKind_;
  popoverKind_ = kPopoverNone;
  if (!popoverVc_) return kPopoverNone;
  auto presented = popoverVc_;
  popoverVc_.reset();
  if (auto presenter = presented->presentingViewController()) presenter->dismissViewControllerAnimated(false);
  return kind;
}

void IMDesktopViewController::popoverPresent(const std::shared_ptr<UIViewController>& controller) {
  popoverVc_ = controller;
  controller->setModalPresentationStyle(UIModalPresentationPopover);
  if (auto popover = controller->popoverPresentationController()) {
    popover->setDelegate(std::static_pointer_cast<UIPopoverPresentationControllerDelegate>(self()));
    if (toolBar_) popover->setPassthroughViews({toolBar_});
  }
  presentViewController(controller, true);
}

UIModalPresentationStyle IMDesktopViewController::adaptivePresentationStyleForPresentationController(
    UIPresentationController&) {
  return UIModalPresentationNone;
}

void IMDesktopViewController::popoverPresentationControllerDidDismissPopover(UIPopoverPresentationController&) {
  popoverKind_ = kPopoverNone;
  popoverVc_.reset();
}

void IMDesktopViewController::layersIconTapped(const NSNotification* /*note*/) {
  ensureSketchView();
  if (popoverKill() == kPopoverLayers) return;
  auto panel = IMLayerController::make();
  panel->setSketch(sketchView_);
  auto nav = UINavigationController::make(panel);
  popoverKind_ = kPopoverLayers;
  panel->setPreferredContentSize(CGSizeMake(340, 480));
  nav->setPreferredContentSize(CGSizeMake(340, 480));
  popoverPresent(nav);
}

void IMDesktopViewController::colorPreviewWasTapped(const std::shared_ptr<ColorPreview>& /*preview*/) {
  if (popoverKill() == kPopoverColor) return;
  ensureSketchView();
  auto panel = ColorPanelViewController::make();
  panel->setColor(sketchView_->brushColor());
  panel->setTitle(NSLocalizedString("Color Wheel", ""));
  panel->setColorChangeBlock([](std::shared_ptr<UIColor> color) {
    CGFloat r = 0, g = 0, b = 0, a = 0;
    color->getRed(&r, &g, &b, &a);
    auto opaque = UIColor::colorWithRed(r, g, b, 1);
    NSNotificationCenter::defaultCenter()->postNotificationName(IMColorChangeNotification, NSAny::object(opaque));
  });
  auto nav = UINavigationController::make(panel);
  popoverKind_ = kPopoverColor;
  nav->setPreferredContentSize(CGSizeMake(320, 464));
  popoverPresent(nav);
}
