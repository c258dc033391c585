// The shell's side of the drawing screen: the one screen controller, made
// from the device's layout and the window's root while the user draws, the
// stylus adapter answering the screen's hooks (its bar button, its
// settings, its light, its panel, its read-out), and the screen told when
// the application launches or comes back to the foreground.
#include <memory>

#include "app/AppDelegate.h"
#include "app/IMDebugStylusView.h"
#include "app/IMStylus.h"
#include "desktop/IMDesktopScreenHost.h"
#include "desktop/IMDesktopViewController.h"
#include "panels/IMDeckController.h"
#include "platform/uikit/UIDevice.h"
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
  host.debugStylusView = []() -> std::shared_ptr<UIView> { return IMDebugStylusView::make(); };
}

std::shared_ptr<IMDesktopViewController> AppDelegate::drawingScreen() {
  if (!drawingScreen_) {
    installDrawingScreenHost();
    drawingScreen_ = IMDesktopViewController::initWithNibName(drawingScreenLayoutName());
  }
  return drawingScreen_;
}

void AppDelegate::showDrawingScreen() {
  if (!window_) return;
  auto screen = drawingScreen();
  if (window_->rootViewController() != screen) window_->setRootViewController(screen);
}

std::string AppDelegate::drawingScreenLayoutName() {
  auto device = UIDevice::currentDevice();
  if (device->userInterfaceIdiom() == UIUserInterfaceIdiomPad) return "IMDesktopViewController_iPad";
  return device->systemVersionValue() >= 9 ? "IMDesktopViewController_iPhoneX" : "IMDesktopViewController_iPhone";
}

void AppDelegate::drawingScreenEntersForeground(bool launch) {
  if (!window_ || !drawingScreen_ || window_->rootViewController() != drawingScreen_) return;
  drawingScreen_->enterForegroundOnLaunch(launch);
}

bool AppDelegate::applicationDidFinishLaunchingWithOptions(UIApplication& /*app*/, const NSAny& launchOptions) {
  const bool push = !launchOptions[UIApplicationLaunchOptionsRemoteNotificationKey].isNil();
  const bool shortcut = !launchOptions[UIApplicationLaunchOptionsShortcutItemKey].isNil();
  if (!push && !shortcut) drawingScreenEntersForeground(true);
  return true;
}

void AppDelegate::applicationWillEnterForeground(UIApplication& /*app*/) { drawingScreenEntersForeground(false); }
