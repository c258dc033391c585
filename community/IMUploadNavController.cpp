// The upload sheet's navigation controller.
#include "community/IMUploadNavController.h"

// Makes a navigation controller and pushes the root without animation; a null root leaves the
// stack empty.
std::shared_ptr<IMUploadNavController> IMUploadNavController::make(const std::shared_ptr<UIViewController>& root) {
  auto nav = std::make_shared<IMUploadNavController>();
  if (root) nav->pushViewController(root, false);
  return nav;
}
