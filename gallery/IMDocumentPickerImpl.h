#pragma once
// The delegate object of one document picker: it hears the picker's answer
// and its swipe dismissal, and runs what the request asked. Pickers hold
// their delegates weakly; IMDocumentPicker keeps the one of the picker
// that is up.
#include <functional>
#include <string>
#include <vector>

#include "platform/uikit/UIDocumentPickerViewController.h"
#include "platform/uikit/UIPresentationController.h"

class IMDocumentPickerImpl : public UIDocumentPickerDelegate, public UIAdaptivePresentationControllerDelegate {
 public:
  // Takes one path (or none) for the pickers that hand one back.
  std::function<void(const std::string*)>& block() { return block_; }

  void documentPickerDidPickDocumentsAtURLs(UIDocumentPickerViewController& picker,
                                            const std::vector<std::string>& paths) override;
  void documentPickerWasCancelled(UIDocumentPickerViewController& picker) override;
  void presentationControllerDidDismiss(UIPresentationController& controller) override;

 private:
  std::function<void(const std::string*)> block_;
};
