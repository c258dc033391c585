// Photo import from the gallery: the photo-library picker with the gallery
// as its delegate. The new-sketch request is posted only after the picker
// has gone, so the shell never presents over a closing picker.
#include "documents/Slot.h"
#include "gallery/SkGalleryController.h"
#include "gallery/SkGalleryNotifications.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/UIImage.h"

void SkGalleryController::handleImport() {
  auto picker = std::make_shared<UIImagePickerController>();
  picker->setSourceType(UIImagePickerControllerSourceTypePhotoLibrary);
  picker->setDelegate(std::dynamic_pointer_cast<UIImagePickerControllerDelegate>(sharedController()));
  presentViewController(picker, true);
}

void SkGalleryController::imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                                            const NSAny& info) {
  auto image = info.objectForKey(UIImagePickerControllerOriginalImage).objectAs<UIImage>();
  NSAny shown = folder_ ? NSAny::object(folder_) : NSAny::null();
  picker.dismissViewControllerAnimated(true, [image, shown] {
    if (!image) return;
    NSNotificationCenter::defaultCenter()->postNotificationName(
        IMAppNewSketchNotification, NSAny::dictionary({{"folder", shown}, {"image", NSAny::object(image)}}));
  });
}
