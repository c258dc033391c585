// The shell's side of the drawing screen: the one screen controller, made
// the window's root while the user draws, and the stylus adapter answering
// the screen's hooks (its bar button, its settings, its light, its panel).
#include <memory>

#include "app/AppDelegate.h"
#include "app/IMStylus.h"
#include "desktop/IMDesktopScreenHost.h"
#include "desktop/IMDesktopViewController.h"
#include "panels/IMDeckController.h"
#include "platform/uikit/UIWindow.h"

void AppDelegate::installDrawingScreenHost() {
  auto& host = IMDesktopScreenHost::shared();
  host.stylusStartup = [](const std::shared_ptr<UIBarButtonItem>& button) {
    auto stylus = IMStylus::shared();
    stylus->setBarButton(button);
    stylus->startup();
  };
  host.stylusBarButton = [](const std::shared_ptr<UIBarButtonItem>& button) { IMStylus::shared()->setBarButton(button); };
  host.stylusDefaultsChanged = [] { IMStylus::shared()->defaultsChanged(); };
  host.stylusLEDColor = [](const std::shared_ptr<UIColor>& color) { IMStylus::shared()->setLEDColor(color); };
  host.stylusPanel = [] { return IMStylus::shared()->presentViewController(); };
}

std::shared_ptr<IMDesktopViewController> AppDelegate::drawingScreen() {
  if (!drawingScreen_) {
    installDrawingScreenHost();
    drawingScreen_ = IMDesktopViewController::make();
  }
  return drawingScreen_;
}

void AppDelegate::showDrawingScreen() {
  if (!window_) return;
  auto screen = drawingScreen();
  if (window_->rootViewController() != screen) window_->setRootViewController(screen);
}
