// The drawing screen opens the layer transform tool: from its toolbar
// button and key command (no parameters) and from IMAppTransformNotification
// (an image to place, with its parameters).
#include "canvas/SketchView.h"
#include "desktop/IMDesktopViewController.h"
#include "desktop/IMXformViewController.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UINavigationController.h"
#include "raster/IMLayer.h"

namespace {

constexpr int64_t kLayerTypeText = 1;

}  // namespace

// `note` is null for the button and key command, and then the tool opens without parameters.
void IMDesktopViewController::onTransform(const NSNotification* note) {
  popoverKill();
  // Off the tablet, a screen already presented is dismissed first and without animation, since
  // UIKit won't present a second controller from one that is still presenting.
  if (UIDevice::currentDevice()->userInterfaceIdiom() != UIUserInterfaceIdiomPad && presentedViewController())
    dismissViewControllerAnimated(false);
  auto canvas = sketchView_;
  if (!canvas) return;
  // Copied out now because `open` may run after a prompt, when the notification pointer may no
  // longer be valid.
  const NSAny params = note ? note->object() : NSAny();
  std::weak_ptr<IMDesktopViewController> weak = self();
  auto open = [weak, params] {
    auto screen = weak.lock();
    // The screen or its canvas may have gone while the prompt was up, so both are checked again.
    if (!screen || !screen->sketchView()) return;
    auto tool = IMXformViewController::make();
    tool->setSketchView(screen->sketchView());
    if (!params.isNilOrNull()) tool->setXformParams(params);
    auto nav = UINavigationController::make(tool);
    IMStyle::styleNavigationBar(*nav->navigationBar());
    nav->setModalPresentationStyle(UIModalPresentationFullScreen);
    screen->presentViewController(nav, false);
  };
  const std::shared_ptr<IMLayer> layer = canvas->getLayer(canvas->activeLayer());
  // A text layer has to be turned into pixels before this tool can open on it, so the user is
  // asked; declining leaves the tool closed. Other layers, or no layer, open it at once.
  if (layer && layer->type() == kLayerTypeText) {
    canvas->confirmRasterizeTextStoringUndo(false, [open](bool agreed) {
      if (agreed) open();
    }, "(You can instead drag the text box with one finger or transform it directly with two)");
    return;
  }
  open();
}
