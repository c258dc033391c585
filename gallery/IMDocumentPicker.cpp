#include "gallery/IMDocumentPicker.h"

#include "gallery/IMDocumentPickerImpl.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/uikit/UIDocumentPickerViewController.h"
#include "platform/uikit/UIImagePickerController.h"

namespace {
std::shared_ptr<IMDocumentPickerImpl>& currentImpl() {
  static std::shared_ptr<IMDocumentPickerImpl> impl;
  return impl;
}
}  // namespace

std::shared_ptr<IMDocumentPickerImpl> IMDocumentPicker::current() { return currentImpl(); }

void IMDocumentPicker::clearCurrent(const IMDocumentPickerImpl* impl) {
  if (currentImpl().get() == impl) currentImpl().reset();
}

void IMDocumentPicker::pickImageWithBlock(PathBlock block, const std::shared_ptr<UIViewController>& controller) {
  auto impl = std::make_shared<IMDocumentPickerImpl>();
  impl->block() = std::move(block);
  currentImpl() = impl;
  auto picker = std::make_shared<UIDocumentPickerViewController>(std::vector<std::string>{"public.image"},
                                                                 UIDocumentPickerModeImport);
  picker->setDelegate(impl);
  picker->presentationController()->setDelegate(impl);
  if (controller) controller->presentViewController(picker, true);
  else picker->cancel();
}

void IMDocumentPicker::pickPhotoWithBlock(PhotoBlock block, const std::shared_ptr<UIViewController>& controller,
                                          bool allowEdit) {
  auto impl = std::make_shared<IMDocumentPickerImpl>();
  impl->photoBlock() = std::move(block);
  impl->setParentVc(controller);
  currentImpl() = impl;
  auto picker = std::make_shared<UIImagePickerController>();
  picker->setSourceType(UIImagePickerControllerSourceTypePhotoLibrary);
  picker->setAllowsEditing(allowEdit);
  picker->setModalPresentationStyle(UIModalPresentationFormSheet);
  picker->setDelegate(impl);
  picker->presentationController()->setDelegate(impl);
  if (controller) controller->presentViewController(picker, true);
  else picker->cancel();
}

void IMDocumentPicker::exportPath(const std::string& path, const std::shared_ptr<UIViewController>& controller,
                                  Completion completion) {
  auto impl = std::make_shared<IMDocumentPickerImpl>();
  impl->block() = [path, completion = std::move(completion)](const std::string*) {
    NSFileManager::defaultManager()->removeItemAtPath(path, nullptr);
    if (completion) completion();
  };
  currentImpl() = impl;
  auto picker = std::make_shared<UIDocumentPickerViewController>(UIDocumentPickerModeExportToService,
                                                                 std::vector<std::string>{path});
  picker->setDelegate(impl);
  picker->presentationController()->setDelegate(impl);
  if (controller) controller->presentViewController(picker, true);
  else picker->cancel();  // nowhere to show it: ends as a cancel, so the file goes
}

void IMDocumentPicker::exportPath(const std::string& path, const std::shared_ptr<UIViewController>& controller) {
  exportPath(path, controller, nullptr);
}
