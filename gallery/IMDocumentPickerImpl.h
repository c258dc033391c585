#pragma once
// The delegate object of one document or photo picker: it hears the
// picker's answer and its swipe dismissal, and runs what the request asked.
// Pickers hold their delegates weakly; IMDocumentPicker keeps the one of
// the picker that is up.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIDocumentPickerViewController.h"
#include "platform/uikit/UIImagePickerController.h"
#include "platform/uikit/UIPresentationController.h"

class UIImage;

class IMDocumentPickerImpl : public UIDocumentPickerDelegate,
                             public UIImagePickerControllerDelegate,
                             public UIAdaptivePresentationControllerDelegate {
 public:
  using PhotoBlock = std::function<void(const std::shared_ptr<UIImage>&, CGRect)>;
  // Takes one path (or none) for the pickers that hand one back.
  std::function<void(const std::string*)>& block() { return block_; }
  // Takes the picked photo and its crop rectangle (nil and the null one).
  PhotoBlock& photoBlock() { return photoBlock_; }
  // The controller that presented the photo picker; it dismisses it.
  std::shared_ptr<UIViewController> parentVc() const { return parentVc_.lock(); }
  void setParentVc(const std::shared_ptr<UIViewController>& vc) { parentVc_ = vc; }

  void documentPickerDidPickDocumentsAtURLs(UIDocumentPickerViewController& picker,
                                            const std::vector<std::string>& paths) override;
  void documentPickerWasCancelled(UIDocumentPickerViewController& picker) override;
  void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                          const NSAny& info) override;
  void imagePickerControllerDidCancel(UIImagePickerController& picker) override;
  void presentationControllerDidDismiss(UIPresentationController& controller) override;

 private:
  void finishPhoto(const std::shared_ptr<UIImage>& image, CGRect crop, bool dismiss);

  std::function<void(const std::string*)> block_;
  PhotoBlock photoBlock_;
  std::weak_ptr<UIViewController> parentVc_;
};
