// The community web view in place of the drawing screen: it becomes the
// key window's root (the drawing screen stays alive, held by the shell)
// and its close button puts the drawing screen back, which it refers to
// only weakly.
#include <cstdio>
#include <memory>
#include <string>

#include "canvas/SketchView.h"
#include "community/IMWebViewController.h"
#include "desktop/IMDesktopViewController.h"
#include "panels/IMStyle.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIWindow.h"

void IMDesktopViewController::switchToWebViewWithPath(const std::string& path) {
  if (sketchView_) sketchView_->autoSave();
  auto app = UIApplication::sharedApplication();
  auto window = app ? app->keyWindow() : nullptr;
  if (!window) return;
  auto web = IMWebViewController::make();
  web->setStartPage(path);
  auto nav = UINavigationController::make(web);
  IMStyle::styleNavigationBar(*nav->navigationBar());
  nav->setModalTransitionStyle(UIModalTransitionStyleCrossDissolve);
  std::weak_ptr<IMDesktopViewController> weak = self();
  std::weak_ptr<UIWindow> weakWindow = window;
  web->setCloseBlock([weak, weakWindow] {
    auto screen = weak.lock();
    auto window = weakWindow.lock();
    if (screen && window) window->setRootViewController(screen);
  });
  window->setRootViewController(nav);
}

void IMDesktopViewController::viewOnlineActivity(const NSAny& activity) {
  popoverKill();
  if (activity.isNumber()) {
    char path[32];
    std::snprintf(path, sizeof path, "/sketch/%u", static_cast<unsigned>(activity.integerValue()));
    return switchToWebViewWithPath(path);
  }
  if (activity.isString()) return switchToWebViewWithPath(activity.string());
  switchToWebViewWithPath("activity");
}
