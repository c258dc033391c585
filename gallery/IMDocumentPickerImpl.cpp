#include "gallery/IMDocumentPickerImpl.h"

#include "gallery/IMDocumentPicker.h"
#include "platform/uikit/NSValue.h"
#include "platform/uikit/UIImage.h"

namespace {
// Lets go of the object that keeps `self` alive only after its block ran.
void finish(IMDocumentPickerImpl& self, const std::string* path) {
  auto keep = IMDocumentPicker::current();
  auto block = std::move(self.block());
  self.block() = nullptr;
  if (block) block(path);
  IMDocumentPicker::clearCurrent(&self);
}
}  // namespace

void IMDocumentPickerImpl::documentPickerDidPickDocumentsAtURLs(UIDocumentPickerViewController&,
                                                                const std::vector<std::string>& paths) {
  finish(*this, paths.empty() ? nullptr : &paths.front());
}

void IMDocumentPickerImpl::documentPickerWasCancelled(UIDocumentPickerViewController&) { finish(*this, nullptr); }

void IMDocumentPickerImpl::finishPhoto(const std::shared_ptr<UIImage>& image, CGRect crop, bool dismiss) {
  auto keep = IMDocumentPicker::current();
  auto block = std::move(photoBlock_);
  photoBlock_ = nullptr;
  if (block) block(image, crop);
  if (auto parent = parentVc(); parent && dismiss) parent->dismissViewControllerAnimated(true);
  IMDocumentPicker::clearCurrent(this);
}

void IMDocumentPickerImpl::imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController&,
                                                                              const NSAny& info) {
  auto image = info[UIImagePickerControllerOriginalImage].objectAs<UIImage>();
  NSAny crop = info[UIImagePickerControllerCropRect];
  finishPhoto(image, crop.isNilOrNull() ? CGRectZero : NSValue::CGRectValue(crop), true);
}

void IMDocumentPickerImpl::imagePickerControllerDidCancel(UIImagePickerController&) {
  finishPhoto(nullptr, CGRectNull, true);
}

void IMDocumentPickerImpl::presentationControllerDidDismiss(UIPresentationController&) {
  block_ = nullptr;  // a swipe runs no file or export block
  if (photoBlock_) finishPhoto(nullptr, CGRectNull, false);
  IMDocumentPicker::clearCurrent(this);
}
