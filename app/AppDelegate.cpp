#include "app/AppDelegate.h"

#include "panels/IMPanelHost.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"

std::shared_ptr<AppDelegate> AppDelegate::shared() {
  static auto delegate = std::make_shared<AppDelegate>();
  return delegate;
}

std::shared_ptr<UIViewController> AppDelegate::viewController() const {
  return window_ ? window_->rootViewController() : nullptr;
}

void AppDelegate::setWindow(std::shared_ptr<UIWindow> w) {
  window_ = std::move(w);
  std::weak_ptr<UIWindow> weak = window_;
  IMPanelHost::popoverParentView() = [weak]() -> std::shared_ptr<UIView> {
    auto window = weak.lock();
    if (!window) return nullptr;
    if (!window->subviews().empty()) return window->subviews().front();
    return window;
  };
}
