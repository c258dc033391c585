#include "gallery/IMDocumentPickerImpl.h"

#include "gallery/IMDocumentPicker.h"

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

void IMDocumentPickerImpl::presentationControllerDidDismiss(UIPresentationController&) {
  block_ = nullptr;  // a swipe runs nothing
  IMDocumentPicker::clearCurrent(this);
}
