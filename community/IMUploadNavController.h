#pragma once
// The navigation controller the upload sheet is presented in: the keyboard
// goes away as soon as no form field has focus, form sheet or not, and the
// status bar is hidden.
#include <memory>

#include "platform/uikit/UINavigationController.h"

class IMUploadNavController : public UINavigationController {
 public:
  static std::shared_ptr<IMUploadNavController> make(const std::shared_ptr<UIViewController>& root);
  std::string className() const override { return "IMUploadNavController"; }
  // A form sheet keeps the keyboard up by default; this one does not.
  bool disablesAutomaticKeyboardDismissal() const { return false; }
  bool prefersStatusBarHidden() const override { return true; }
};
