#include "app/AppDelegate.h"

#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"

std::shared_ptr<AppDelegate> AppDelegate::shared() {
  static auto delegate = std::make_shared<AppDelegate>();
  return delegate;
}

std::shared_ptr<UIViewController> AppDelegate::viewController() const {
  return window_ ? window_->rootViewController() : nullptr;
}
