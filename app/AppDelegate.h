#pragma once
// The application delegate: one per process. It holds the application
// window (whose first subview is the parent of popovers) and the current
// root view controller.
#include <memory>

class UIWindow;
class UIViewController;

class AppDelegate {
 public:
  static std::shared_ptr<AppDelegate> shared();

  const std::shared_ptr<UIWindow>& window() const { return window_; }
  // Also makes the window's first subview (the window itself while it has
  // none) the panels' popover parent.
  void setWindow(std::shared_ptr<UIWindow> w);
  // The window's root view controller (exactly one at a time).
  std::shared_ptr<UIViewController> viewController() const;

 private:
  std::shared_ptr<UIWindow> window_;
};
