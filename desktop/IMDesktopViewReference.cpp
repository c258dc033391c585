// The desktop view's reference picture: the picture button (or the
// toggle notification) opens the photo library's picker or closes the open
// picture; a picked picture grows out of the button, and its colour picks
// become the canvas's brush colour.
#include "canvas/SketchView.h"
#include "desktop/IMButtonFloater.h"
#include "desktop/IMDesktopView.h"
#include "desktop/ReferenceFloater.h"
#include "panels/IMStyle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIPopoverController.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UIViewController.h"

namespace {

constexpr double kReferenceSeconds = 0.25;
constexpr CGFloat kButtonSide = 24;
constexpr CGFloat kPickerWidth = 320, kPickerHeight = 460;

bool reference_on_tablet() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }

}  // namespace

void IMDesktopView::referenceImageToggle(const std::shared_ptr<UIView>& anchor) {
  if (auto floater = referenceFloater_) {
    referenceFloater_.reset();
    const CGPoint target = referenceButton_ ? referenceButton_->center() : floater->center();
    UIView::animateWithDuration(
        kReferenceSeconds,
        [floater, target] {
          floater->setBounds(CGRectMake(0, 0, kButtonSide, kButtonSide));
          floater->setCenter(target);
          floater->setTransform(CGAffineTransformIdentity);
          floater->setAlpha(0);
        },
        [floater](bool) { floater->removeFromSuperview(); });
    return;
  }
  auto picker = std::make_shared<UIImagePickerController>();
  picker->setSourceType(UIImagePickerControllerSourceTypePhotoLibrary);
  picker->setDelegate(self());
  if (reference_on_tablet()) {
    const std::shared_ptr<UIView> from = anchor ? anchor : std::static_pointer_cast<UIView>(referenceButton_);
    referencePopover_ = std::make_shared<UIPopoverController>(picker);
    referencePopover_->setPopoverContentSize(CGSizeMake(kPickerWidth, kPickerHeight));
    IMStyle::stylePopover(*referencePopover_);
    referencePopover_->presentPopoverFromRect(from ? from->bounds() : CGRectZero, from ? from : sharedView(),
                                              UIPopoverArrowDirectionAny, true);
    return;
  }
  if (auto parent = parentViewController()) parent->presentViewController(picker, true);
}

void IMDesktopView::imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                                      const NSAny& info) {
  auto image = info[UIImagePickerControllerOriginalImage].objectAs<UIImage>();
  if (!image) image = info[UIImagePickerControllerEditedImage].objectAs<UIImage>();
  if (image) {
    if (referenceFloater_) referenceFloater_->removeFromSuperview();
    auto floater = ReferenceFloater::make(image);
    const CGPoint from = referenceButton_ ? referenceButton_->center() : center();
    const CGAffineTransform turn = referenceButton_ ? referenceButton_->transform() : CGAffineTransformIdentity;
    floater->setCenter(from);
    floater->setBounds(CGRectMake(0, 0, kButtonSide, kButtonSide));
    floater->setAlpha(0);
    floater->setTransform(turn);
    floater->setOriginalTransform(turn);
    std::weak_ptr<IMDesktopView> weak = self();
    floater->setColorPickBlock([weak](const std::shared_ptr<UIColor>& color) {
      auto v = weak.lock();
      if (auto canvas = v ? v->sketchView() : nullptr) canvas->setBrushColor(color);
      NSNotificationCenter::defaultCenter()->postNotificationName(IMColorChangeNotification, NSAny::object(color));
    });
    referenceFloater_ = floater;
    addSubview(floater);
    const CGRect size = floater->nativeBounds();
    const CGPoint middle = CGPointMake(bounds().size.width / 2, bounds().size.height / 2);
    const CGPoint to = CGPointMake(from.x + (middle.x - from.x) / 4, from.y + (middle.y - from.y) / 4);
    UIView::animateWithDuration(kReferenceSeconds, [floater, size, to] {
      floater->setAlpha(1);
      floater->setBounds(size);
      floater->setCenter(to);
    });
  }
  dismissReferencePicker(picker);
}

void IMDesktopView::imagePickerControllerDidCancel(UIImagePickerController& picker) { dismissReferencePicker(picker); }

void IMDesktopView::dismissReferencePicker(UIImagePickerController& picker) {
  if (referencePopover_) {
    auto popover = std::move(referencePopover_);
    popover->dismissPopoverAnimated(true);
    return;
  }
  if (auto parent = parentViewController())
    parent->dismissViewControllerAnimated(true);
  else
    picker.dismissViewControllerAnimated(true);
}

void IMDesktopView::navigationControllerWillShowViewController(UINavigationController&,
                                                               const std::shared_ptr<UIViewController>&, bool) {
  if (auto app = UIApplication::sharedApplication()) app->setStatusBarHidden(true);
}
