// New drawings: from a picture (turned upright, brought within the GPU's
// largest texture) or from the new-canvas dialog, each in a new slot of
// the library that becomes the active one, on the drawing screen.
#include <algorithm>
#include <cmath>

#include "app/AppDelegate.h"
#include "canvas/SketchView.h"
#include "desktop/IMDesktopViewController.h"
#include "documents/SketchSaveSlots.h"
#include "documents/Slot.h"
#include "gallery/NewSketchViewController2.h"
#include "gpu/gpu_metal.h"
#include "panels/IMNavigationController.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIVisualEffectView.h"
#include "util/image.h"

namespace {

// The size matters for the form sheet on a pad; a full-screen presentation takes the whole screen.
constexpr CGSize kDialogSize{589, 579};

// Decides three things in presentNewSketchDialog: the blurred backdrop, the transition and the
// presentation style.
bool on_pad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }

// A new sketch record titled `title` under `folder`, saved, remembered as
// the last slot and made the active one.
std::shared_ptr<Slot> new_active_slot(const NSAny& title, const std::shared_ptr<Slot>& folder) {
  // Callers check that the drawing screen has a canvas before coming here, so a failed switch
  // leaves no empty record in the library.
  auto slots = SketchSaveSlots::sharedSlots();
  auto slot = slots->newSlot();
  slot->setTitle(title);
  if (folder) slot->setParent(folder);
  // Title and folder are set before this save so that the stored record includes them. With a null
  // folder the parent is left as newSlot made it.
  slots->saveChanges();
  NSUserDefaults::standardUserDefaults()->setObject(NSAny::string(slot->uuid()), "IMLastSlotUUID");
  slots->setActiveSlotId(NSAny::string(slot->uuid()));
  return slot;
}

// Accepts null, which is what the dialog passes when it has no backdrop. The blocks hold the view
// until the quarter-second fade ends and it can be removed.
void fade_out(const std::shared_ptr<UIView>& view) {
  if (!view) return;
  UIView::animateWithDuration(0.25, [view] { view->setAlpha(0); }, [view](bool) { view->removeFromSuperview(); });
}

}  // namespace

// Sizes within the limit, or exactly at it, come back unchanged. Larger ones shrink by one factor
// for both sides: 8192 by 2048 with a limit of 4096 has scale 0.5 and becomes 4096 by 1024.
CGSize AppDelegate::newSketchImageSize(CGSize pixels, double maxSide) {
  if (pixels.width <= maxSide && pixels.height <= maxSide) return pixels;
  const float scale = float(maxSide) / float(std::max(pixels.width, pixels.height));
  // Rounding down keeps the longer side from passing the limit. A very thin picture can reach zero
  // this way, so each side is held to at least 1: 16384 by 2 at 4096 gives 0.5, then 0, then 1.
  const float width = std::floor(float(pixels.width) * scale), height = std::floor(float(pixels.height) * scale);
  return CGSizeMake(std::max(width, 1.0f), std::max(height, 1.0f));
}

void AppDelegate::onNotifyNewSketch(const NSNotification& note) {
  const NSAny& object = note.object();
  // NSNull, or anything that is not a slot, means no folder.
  const std::shared_ptr<Slot> folder = object["folder"].objectAs<Slot>();
  // A picture in the notification skips the dialog, since its own size decides the canvas.
  if (auto image = object["image"].objectAs<UIImage>()) {
    newSketchFromImage(image, folder);
    return;
  }
  presentNewSketchDialog(folder);
}

// The picture is turned and scaled before the screen is switched, so one that fails either step
// leaves the current screen and library untouched.
void AppDelegate::newSketchFromImage(std::shared_ptr<UIImage> image, const std::shared_ptr<Slot>& folder) {
  if (!image || !image->CGImage()) return;
  if (image->imageOrientation() != UIImageOrientationUp) {
    // The CGImage holds the pixels as stored, without the orientation. Wrapping it afresh drops
    // the orientation tag, so the turn is applied once and not twice.
    auto raw = UIImage::imageWithCGImage(image->CGImage());
    image = image_rotated_by_degrees(raw, float(orientation_code_value(image->imageOrientation())));
    if (!image) return;
  }
  // Measured after the turn, because a quarter turn swaps width and height, and in pixels rather
  // than points, because the texture limit counts pixels.
  const CGSize pixels = CGSizeMake(CGImageGetWidth(image->CGImage()), CGImageGetHeight(image->CGImage()));
  const CGSize size = newSketchImageSize(pixels, gpu_max_texture_size());
  if (size.width != pixels.width || size.height != pixels.height)
    image = image_scaled_to_size(image, size.width, size.height);
  if (!image) return;
  auto screen = switchToDrawingScreen();
  if (!screen || !screen->sketchView()) return;
  auto slot = new_active_slot(NSAny::string(NSLocalizedString("Untitled", "")), folder);
  const auto& canvas = screen->sketchView();
  // The canvas takes the picture's final size, so layer 0 and the picture match pixel for pixel.
  canvas->newSketch(size);
  canvas->fillLayer(0, image, true, false);
  canvas->saveToObject(slot, [] {});
}

void AppDelegate::presentNewSketchDialog(const std::shared_ptr<Slot>& folder) {
  auto root = viewController();
  if (!root) return;
  std::shared_ptr<UIView> backdrop;
  if (on_pad()) backdrop = IMStyle::addBlurForDialogWithParent(root->view());
  auto dialog = NewSketchViewController2::make();
  auto nav = IMNavigationController::make(dialog);
  if (!on_pad()) nav->setModalTransitionStyle(UIModalTransitionStyleCrossDissolve);
  nav->setModalPresentationStyle(on_pad() ? UIModalPresentationFormSheet : UIModalPresentationFullScreen);
  dialog->setPreferredContentSize(kDialogSize);
  // The dialog stores the block below; a strong pointer to itself in there would form a cycle and
  // keep it alive.
  std::weak_ptr<NewSketchViewController2> weakDialog = dialog;
  dialog->setBlock([weak = weak_from_this(), weakDialog, backdrop, folder](
                       const std::optional<std::string>& name, const std::optional<std::string>&,
                       const std::optional<std::string>& imageName, double width, double height, double) {
    // The backdrop goes on cancel as well, because this runs before the size is looked at.
    fade_out(backdrop);
    auto shown = weakDialog.lock();
    if (!shown) return;
    // The new sketch starts from the dismissal's completion, so the root is not switched while the
    // dialog is still over it.
    shown->dismissViewControllerAnimated(true, [weak, name, imageName, width, height, folder] {
      // A zero size is the dialog's cancel.
      if (!(width > 0 && height > 0)) return;
      if (auto self = weak.lock())
        self->newSketchFromDialog(name.value_or(""), CGSizeMake(width, height), imageName.value_or(""), folder);
    });
  });
  root->presentViewController(nav, true);
}

void AppDelegate::newSketchFromDialog(const std::string& name, CGSize size, const std::string& imageName,
                                      const std::shared_ptr<Slot>& folder) {
  auto screen = switchToDrawingScreen();
  if (!screen || !screen->sketchView()) return;
  auto slot = new_active_slot(NSAny::string(name), folder);
  const auto& canvas = screen->sketchView();
  canvas->newSketch(size);
  // An empty name, or one that matches no image, leaves the new canvas without a fill.
  if (!imageName.empty())
    if (auto image = UIImage::imageNamed(imageName)) canvas->fillLayer(0, image, false, true);
  canvas->saveToObject(slot, [] {});
}
