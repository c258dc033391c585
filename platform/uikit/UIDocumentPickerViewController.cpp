#include "platform/uikit/UIDocumentPickerViewController.h"

#include "platform/base/im_log.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_string.h"

UIDocumentPickerViewController::UIDocumentPickerViewController(std::vector<std::string> documentTypes,
                                                               UIDocumentPickerMode mode)
    : mode_(mode), types_(std::move(documentTypes)) {
  setModalPresentationStyle(UIModalPresentationFormSheet);
}

UIDocumentPickerViewController::UIDocumentPickerViewController(UIDocumentPickerMode mode,
                                                               std::vector<std::string> paths)
    : mode_(mode), paths_(std::move(paths)) {
  setModalPresentationStyle(UIModalPresentationFormSheet);
}

bool UIDocumentPickerViewController::pickDocumentsAtPaths(std::vector<std::string> paths) {
  if (answered_ || paths.empty()) return false;
  if (mode_ != UIDocumentPickerModeImport && mode_ != UIDocumentPickerModeOpen) return false;
  if (!multiple_) paths.resize(1);
  answer(std::move(paths), false);
  return true;
}

bool UIDocumentPickerViewController::exportToFolder(const std::string& folder) {
  if (answered_) return false;
  if (mode_ != UIDocumentPickerModeExportToService && mode_ != UIDocumentPickerModeMoveToService) return false;
  auto fm = NSFileManager::defaultManager();
  std::vector<std::string> placed;
  for (auto& p : paths_) {
    auto to = NSString::stringByAppendingPathComponent(folder, NSString::lastPathComponent(p));
    NSErrorPtr error;
    bool ok = mode_ == UIDocumentPickerModeMoveToService ? fm->moveItemAtPath(p, to, &error)
                                                         : fm->copyItemAtPath(p, to, &error);
    if (!ok) {
      im_log("UIDocumentPicker: cannot put %s into %s: %s", p.c_str(), folder.c_str(),
             error ? error->localizedDescription().c_str() : "unknown error");
      answer({}, true);
      return false;
    }
    placed.push_back(to);
  }
  answer(std::move(placed), false);
  return true;
}

void UIDocumentPickerViewController::cancel() {
  if (!answered_) answer({}, true);
}

void UIDocumentPickerViewController::answer(std::vector<std::string> picked, bool cancelled) {
  answered_ = true;
  auto self = std::static_pointer_cast<UIDocumentPickerViewController>(shared_from_this());
  dismissViewControllerAnimated(true, [self, picked = std::move(picked), cancelled] {
    auto d = self->delegate();
    if (!d) return;
    if (cancelled) d->documentPickerWasCancelled(*self);
    else d->documentPickerDidPickDocumentsAtURLs(*self, picked);
  });
}
