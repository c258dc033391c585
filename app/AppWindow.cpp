// The application in the desktop window (see the header).
#include "app/AppWindow.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/AppDelegate.h"
#include "canvas/SketchView.h"
#include "desktop/IMDesktopView.h"
#include "desktop/IMDesktopViewController.h"
#include "platform/dispatch/dispatch.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_url.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "platform/uikit/gtk/UIGtkDisplay.h"

namespace {

void openFilesAfterLaunch(const std::shared_ptr<AppDelegate>& delegate, const std::vector<std::string>& files) {
  if (files.empty()) return;
  if (!delegate->launchFinished()) {
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 50 * NSEC_PER_MSEC), dispatch_get_main_queue(),
                   [delegate, files] { openFilesAfterLaunch(delegate, files); });
    return;
  }
  for (const std::string& file : files) UIApplication::sharedApplication()->raiseOpenURL(NSURL::fileURLWithPath(file));
}

}  // namespace

int app_window_run(const std::vector<std::string>& files) {
  // A desktop display is wider than tall: the device lies in landscape.
  ImDeviceProfile device = im_device_profile();
  if (device.screenHeight > device.screenWidth) {
    std::swap(device.screenWidth, device.screenHeight);
    im_device_set_profile(device);
  }
  auto window = UIWindow::make(CGRectMake(0, 0, device.screenWidth, device.screenHeight));
  UIGtkDisplay display;
  std::string error;
  if (!display.open(window, "Inkmoor", &error)) {
    std::fprintf(stderr, "inkmoor: %s (run `inkmoor --main-job` to work without one)\n", error.c_str());
    return 2;
  }
  auto app = UIApplication::sharedApplication();
  auto delegate = AppDelegate::shared();
  // The launch shows its screens in this window.
  delegate->setWindow(window);
  app->raiseLaunch();
  // The loading screen shows while the launch queue works; the files are
  // opened over the first screen.
  openFilesAfterLaunch(delegate, files);
  // Closing the window is the system ending the application: the delegate
  // saves the drawing aside.
  display.setCloseHandler([app](bool) { app->raiseTerminate(); });
  display.run();
  im_run_loop_drain();
  delegate->releaseWindow();
  window.reset();
  im_run_loop_drain();
  return 0;
}
