// What the main menu and the panels open beyond exports: statistics, photos
// placed by the transform tool, pasted and dropped images, the layer filter
// editor, brushes from the selection or a photo, and printing. A photo or
// paste that gives no usable image says so and changes nothing.
#include <memory>
#include <string>
#include <vector>

#include "brushes/Brush.h"
#include "brushes/settings/BrushAirbrushSettings.h"
#include "canvas/SketchView.h"
#include "colorlayers/LayerFilterViewController.h"
#include "desktop/IMDesktopNotifications.h"
#include "desktop/IMDesktopViewController.h"
#include "documents/screens/SketchStatsTable.h"
#include "documents/stats/SketchStats.h"
#include "gallery/IMDocumentPicker.h"
#include "panels/IMAlertController.h"
#include "panels/IMNavigationController.h"
#include "panels/IMStyle.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/NSItemProvider.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImagePickerController.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPopoverController.h"
#include "platform/uikit/UIPrintInteractionController.h"
#include "platform/uikit/UIVisualEffectView.h"
#include "raster/IMLayer.h"
#include "toolsettings/BrushAirbrushImages.h"
#include "util/image.h"

namespace {

// Opens the screens behind the menu and panels that bring pictures in, turn them into brushes, or
// send the drawing to print. Picked and pasted images take a common route: once checked, they are
// posted to the transform tool with a block that records the placement in the drawing's
// statistics. Brush pictures go to the image store of the current brush, which exists only for
// airbrush settings. The photo delegate, popover, blur and print controller are held in fields of
// the screen, because they must outlast the call that creates them.
bool screens_on_tablet() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }

// The number given to performAction when an image has been placed.
constexpr int kPlacedImageAction = 8;
// A layer of this type is turned into pixels, with the user's consent, before the filter editor
// opens.
constexpr int64_t kTextLayerType = 1;

// The picker answers the drawing screen, which it refers to weakly.
class IMDesktopPhotoPicker : public UIImagePickerControllerDelegate {
 public:
  explicit IMDesktopPhotoPicker(std::weak_ptr<IMDesktopViewController> screen) : screen_(std::move(screen)) {}
  void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker, const NSAny& info) override {
    // The delegate is detached first, so the picker cannot report a second choice while it is
    // being dismissed.
    picker.setDelegate(nullptr);
    // The block below captures this copy and not the delegate itself, so it still works if the
    // delegate is freed before the dismissal ends.
    std::weak_ptr<IMDesktopViewController> weak = screen_;
    auto after = [weak, info] {
      if (auto screen = weak.lock()) screen->imagePicked(info);
    };
    // The image is handed over after the dismissal, so the screen is free to show an alert or the
    // transform tool. A picker that nothing presents has no dismissal to wait for.
    if (auto from = picker.presentingViewController()) return from->dismissViewControllerAnimated(true, after);
    after();
  }

 private:
  std::weak_ptr<IMDesktopViewController> screen_;
};

// The block the transform tool runs once it placed the image: the action
// and the image go into the drawing's statistics.
NSAny screens_placed_block(const std::weak_ptr<SketchView>& canvas, const UIImageRef& image) {
  // The drawing is held weakly, so a pending placement does not keep it alive, while the image is
  // held until the block goes. If the drawing or its statistics are missing, nothing is counted.
  auto block = std::make_shared<SketchViewBlock>([canvas, image] {
    auto sketch = canvas.lock();
    if (!sketch || !sketch->getSketchStats()) return;
    sketch->getSketchStats()->performAction(kPlacedImageAction);
    sketch->getSketchStats()->imageAdd(image);
  });
  return NSAny::object(block);
}

std::shared_ptr<BrushAirbrushImages> screens_brush_images() {
  auto brush = Brush::sharedInstance();
  // The cast gives null for a missing brush as well as for settings of another kind, so callers
  // have to check the result.
  auto settings = std::dynamic_pointer_cast<BrushAirbrushSettings>(brush ? brush->getSettings() : nullptr);
  return settings ? BrushAirbrushImages::make(settings, {}) : nullptr;
}

}  // namespace

void IMDesktopViewController::ioMenuOnStats() {
  ensureSketchView();
  auto table = SketchStatsTable::make();
  table->setCanvasSize(sketchView_->getCanvasSize());
  table->setStats(sketchView_->getSketchStats());
  std::weak_ptr<IMDesktopViewController> weak = self();
  table->navigationItem().setRightBarButtonItem(UIBarButtonItem::itemWithBarButtonSystemItem(
      UIBarButtonSystemItemDone, [weak](UIBarButtonItem&) {
        if (auto screen = weak.lock()) screen->actionsDone();
      }));
  auto nav = UINavigationController::make(table);
  IMStyle::styleNavigationBar(*nav->navigationBar());
  if (screens_on_tablet()) blurView_ = IMStyle::addBlurForDialogWithParent(view());
  nav->setModalPresentationStyle(UIModalPresentationFormSheet);
  // From system version 13 a sheet can be swiped away. This prevents it, so the screen is left
  // through Done and actionsDone runs.
  if (UIDevice::currentDevice()->systemVersionValue() >= 13) nav->setModalInPresentation(true);
  // On a phone the menu is itself a presented controller and has to go before this one can be
  // presented.
  menuDismissOnPhone();
  presentViewController(nav, true);
}

void IMDesktopViewController::ioMenuOnImportPhotos() { menuPickPhoto(kPopoverMenu, actionsButton_); }
void IMDesktopViewController::mainMenuPickImage() { menuPickPhoto(kPopoverLayers, layersButton_); }

// Import and the layer panel share this path and differ in the popover kind and the button it
// points at. The old popover is closed first, since the fields set below describe the new one.
void IMDesktopViewController::menuPickPhoto(int kind, const std::shared_ptr<UIBarButtonItem>& anchor) {
  popoverKill();
  auto picker = std::make_shared<UIImagePickerController>();
  // Kept in a field so that the delegate is still there when the user has chosen.
  pickerDelegate_ = std::make_shared<IMDesktopPhotoPicker>(self());
  picker->setDelegate(pickerDelegate_);
  if (screens_on_tablet()) {
    // Recording the kind lets popoverKill report it later; handleMenuTapped compares that answer
    // with kPopoverMenu.
    popoverKind_ = kind;
    popover_ = std::make_shared<UIPopoverController>(picker);
    popover_->setPopoverContentSize(CGSizeMake(320, 464));
    IMStyle::stylePopover(*popover_);
    popover_->presentPopoverFromBarButtonItem(anchor, arrowDirection(), true);
    return;
  }
  // Dismissed without animation, because the picker is presented right after it.
  if (presentedViewController()) dismissViewControllerAnimated(false);
  picker->setModalPresentationStyle(UIModalPresentationFullScreen);
  presentViewController(picker, true);
}

void IMDesktopViewController::imagePicked(const NSAny& info) {
  popoverKill();
  if (presentedViewController()) dismissViewControllerAnimated(true);
  auto image = info[UIImagePickerControllerOriginalImage].objectAs<UIImage>();
  // An image object alone is not enough: without pixel data or with an empty side it could not be
  // placed, so it ends in the alert and the transform tool is not started.
  if (!image || !image->CGImage() || image->size().width <= 0 || image->size().height <= 0) {
    IMAlertController::alertWithTitle(NSLocalizedString("Error", ""),
                                      NSLocalizedString("There was an error importing this photo.", ""));
    return;
  }
  NSAny params = NSAny::dictionary();
  params.setObject(NSAny::string(NSLocalizedString("Place image", "")), "title");
  params.setObject(NSAny::object(image), "image");
  params.setObject(NSAny::integer(0), "x");
  params.setObject(NSAny::integer(0), "y");
  // The tool receives the block inside the parameters and runs it when the image is placed, so an
  // import that is given up is not counted.
  params.setObject(screens_placed_block(sketchView_, image), "done_cb");
  NSNotificationCenter::defaultCenter()->postNotificationName(IMAppTransformNotification, params);
}

// Takes the first provider that can supply an image and ignores those after it, so a paste of
// three pictures places one. If no provider can, nothing happens.
void IMDesktopViewController::pasteItemProviders(const std::vector<std::shared_ptr<NSItemProvider>>& providers) {
  for (const auto& provider : providers) {
    if (!provider || !provider->canLoadObjectOfClass<UIImage>()) continue;
    std::weak_ptr<IMDesktopViewController> weak = self();
    provider->loadObjectOfClass<UIImage>([weak](const std::shared_ptr<UIImage>& image, const NSErrorPtr& error) {
      // The answer may come on another thread, so the alert, the screen and the notification are
      // left to the main queue.
      dispatch_async(dispatch_get_main_queue(), [weak, image, error] {
        auto screen = weak.lock();
        if (!screen) return;
        // A missing image without an error also ends here, with an empty message.
        if (error || !image) {
          IMAlertController::alertWithTitle(NSLocalizedString("Error", ""), error ? error->localizedDescription() : "");
          return;
        }
        NSAny params = NSAny::dictionary();
        params.setObject(NSAny::object(image), "image");
        params.setObject(NSAny::string("Drop image"), "description");
        params.setObject(screens_placed_block(screen->sketchView_, image), "done_cb");
        NSNotificationCenter::defaultCenter()->postNotificationName(IMAppTransformNotification, params);
      });
    });
    // Returns once loading has started, which is what limits a paste to one image.
    return;
  }
}

void IMDesktopViewController::mainMenuLayerFilter() {
  popoverKill();
  if (!screens_on_tablet() && presentedViewController()) dismissViewControllerAnimated(false);
  auto canvas = sketchView_;
  if (!canvas) return;
  std::weak_ptr<IMDesktopViewController> weak = self();
  // The canvas and the active layer are looked up afresh, because this may run much later, after
  // the user has answered the question about text.
  auto open = [weak] {
    auto screen = weak.lock();
    auto canvas = screen ? screen->sketchView_ : nullptr;
    auto layer = canvas ? canvas->getLayer(canvas->activeLayer()) : nullptr;
    if (!layer) return;
    auto editor = LayerFilterViewController::make();
    editor->setImage(layer->createImageWithSize(canvas->getCanvasSize(), false, false));
    editor->setSketchView(canvas);
    auto nav = IMNavigationController::make(editor);
    nav->setModalPresentationStyle(UIModalPresentationFullScreen);
    screen->presentViewController(nav, false);
  };
  auto layer = canvas->getLayer(canvas->activeLayer());
  // A text layer is changed only with the user's agreement; a refusal leaves it as text and the
  // editor closed. Other layers open directly.
  if (layer && layer->type() == kTextLayerType) {
    canvas->confirmRasterizeTextStoringUndo(false, [open](bool agreed) {
      if (agreed) open();
    }, "");
    return;
  }
  open();
}

void IMDesktopViewController::onBrushImageFromSelection(const NSNotification& note) {
  auto canvas = sketchView_;
  auto layer = canvas ? canvas->getLayer(canvas->activeLayer()) : nullptr;
  auto images = screens_brush_images();
  const NSAny which = note.object()["which"];
  // A layer is found only through a canvas, so passing this check also means that the canvas below
  // is not null.
  if (!layer || !images || !which.isString()) return;
  auto selection = canvas->selection();
  CGPoint origin = CGPointZero;
  // When the copy yields no picture, the brush keeps the image it has.
  if (auto picture = layer->copySelection(selection.get(), &origin)) images->setImage(picture, which.string());
}

// The mode "selection" makes a brush from the active layer's selected part; any other mode, or
// none, asks for a photo. The first path leaves open panels alone, the second closes them before
// the picker appears.
void IMDesktopViewController::onBrushAddCustom(const NSNotification& note) {
  auto canvas = sketchView_;
  const NSAny mode = note.object()["mode"];
  if (mode.isString() && mode.string() == "selection") {
    auto layer = canvas ? canvas->getLayer(canvas->activeLayer()) : nullptr;
    auto images = screens_brush_images();
    CGPoint origin = CGPointZero;
    auto picture = layer ? layer->copySelection(canvas->selection().get(), &origin) : nullptr;
    if (images && picture) images->createNewBrushWithImage(picture);
    return;
  }
  if (presentedViewController()) dismissViewControllerAnimated(true);
  popoverKill();
  IMDocumentPicker::pickPhotoWithBlock(
      [](const std::shared_ptr<UIImage>& image, CGRect crop) {
        // The brush is looked up after the choice, so the new image goes to the brush that is
        // current then. If it is no longer an airbrush, the photo is dropped.
        auto images = screens_brush_images();
        if (!image || !images) return;
        if (auto cropped = image_cropped_to_rect(image, crop)) images->createNewBrushWithImage(cropped);
      },
      self(), true);
}

// Prepares the shared print controller with the flattened drawing. When no image could be made, an
// empty item is set, which also replaces the one from an earlier job.
std::shared_ptr<UIPrintInteractionController> IMDesktopViewController::printJob(SketchView& canvas) {
  auto image = canvas.getSaveImageAutoRotated(true, false);
  auto info = UIPrintInfo::printInfo();
  info->setJobName("Inkmoor Sketch");
  info->setOutputType(UIPrintInfoOutputPhoto);
  auto printer = UIPrintInteractionController::sharedPrintController();
  printer->setPrintInfo(info);
  printer->setPrintingItem(image ? NSAny::object(image) : NSAny());
  // Called for its effect and not its result: on phones before system version 15 it presents an
  // empty sheet, which printDone takes down again.
  printInteractionControllerParentViewController();
  return printer;
}

UIPrintInteractionController::Completion IMDesktopViewController::printDone() {
  std::weak_ptr<IMDesktopViewController> weak = self();
  return [weak](UIPrintInteractionController&, bool, const NSErrorPtr&) {
    if (auto screen = weak.lock()) screen->printInteractionControllerDidDismissPrinterOptions();
  };
}

void IMDesktopViewController::menuPrint() {
  ensureSketchView();
  auto printer = printJob(*sketchView_);
  if (screens_on_tablet()) printer->presentAnimated(true, printDone());
  else printer->presentFromBarButtonItem(actionsButton_, true, printDone());
}

// The test for tablets and version 15 must stay the same as in the dismissal below; otherwise the
// sheet would be presented without being removed.
std::shared_ptr<UIViewController> IMDesktopViewController::printInteractionControllerParentViewController() {
  if (screens_on_tablet() || UIDevice::currentDevice()->systemVersionValue() >= 15) return nullptr;
  auto nav = IMNavigationController::make();
  nav->view()->setBackgroundColor(IMStyle::color("$body-bg"));
  nav->setModalPresentationStyle(UIModalPresentationFormSheet);
  printController_ = nav;
  presentViewController(nav, true);
  return nav;
}

void IMDesktopViewController::printInteractionControllerDidDismissPrinterOptions() {
  // Clearing the field after the dismissal makes a second call harmless, as it then returns here.
  if (screens_on_tablet() || UIDevice::currentDevice()->systemVersionValue() >= 15 || !printController_) return;
  printController_->dismissViewControllerAnimated(true);
  printController_.reset();
}
