// The shell's side of the drawing screen: its layout by device, the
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

std::string AppDelegate::drawingScreenLayoutName() {
  auto device = UIDevice::currentDevice();
  if (device->userInterfaceIdiom() == UIUserInterfaceIdiomPad) return "IMDesktopViewController_iPad";
  return device->systemVersionValue() >= 9 ? "IMDesktopViewController_iPhoneX" : "IMDesktopViewController_iPhone";
}

void AppDelegate::drawingScreenEntersForeground(bool launch) {
  if (!drawingScreen_ || viewController() != drawingScreen_) return;
  drawingScreen_->enterForegroundOnLaunch(launch);
}
