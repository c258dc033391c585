/*
 * Keeps the navigation bar in the application's theme, styling it once the view has loaded and
 * again on every theme change.
 */
#include "panels/IMNavigationController.h"

#include "panels/IMStyle.h"
#include "platform/foundation/ns_notification_center.h"

std::shared_ptr<IMNavigationController> IMNavigationController::make(const std::shared_ptr<UIViewController>& root) {
  auto nav = std::make_shared<IMNavigationController>();
  // Without a root the controller starts with an empty stack.
  if (root) nav->pushViewController(root, false);
  return nav;
}

IMNavigationController::~IMNavigationController() = default;

void IMNavigationController::viewDidLoad() {
  UINavigationController::viewDidLoad();
  // Registers one observer even if viewDidLoad runs again; a second would style the bar twice per
  // change.
  if (!observing_) {
    observing_ = true;
    // Weak, so the block does not keep the controller alive.
    std::weak_ptr<IMNavigationController> weak = std::static_pointer_cast<IMNavigationController>(sharedController());
    // Held for this controller: the centre drops it when the controller goes.
    NSNotificationCenter::defaultCenter()->addObserver(sharedController(), IMAppThemeChangedNotification, NSAny(),
                                                       [weak](const NSNotification&) {
                                                         if (auto self = weak.lock()) self->onThemeChanged();
                                                       });
  }
  IMStyle::styleNavigationBar(*navigationBar());
}

void IMNavigationController::onThemeChanged() { IMStyle::styleNavigationBar(*navigationBar()); }
