// The desktop window's launch (see the header). The window's first screen
// is the drawing screen until the launch chooses one itself.
#include "app/AppWindow.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/AppDelegate.h"
#include "canvas/SketchView.h"
#include "desktop/IMDesktopView.h"
#include "desktop/IMDesktopViewController.h"
#include "documents/SketchSaveSlots.h"
#include "platform/base/im_log.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/im_device.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_url.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "platform/uikit/gtk/UIGtkDisplay.h"

namespace {

// The drawing an earlier run left comes back; else a new sketch of the
// screen's pixels.
void openCanvas(IMDesktopViewController& screen, CGSize pixels) {
  const auto& canvas = screen.sketchView();
  if (!canvas) return;
  bool recovered = false;
  if (SketchView::autosaveExists()) {
    canvas->loadFromAutoSaveAsync(false);
    im_run_loop_drain();
    recovered = canvas->autosaveLoadedWhole();
    if (!recovered) im_log("The drawing left by the last run could not be read whole: a new sketch starts");
  }
  if (!recovered) canvas->newSketch(pixels);
  if (screen.desktopView()) screen.desktopView()->resetTransform();
  canvas->setNeedsDisplay();
}

// The application's answer to "will terminate": the drawing is saved
// aside, and the save finishes before the process ends.
void saveAside(const std::shared_ptr<IMDesktopViewController>& screen) {
  const auto canvas = screen ? screen->sketchView() : nullptr;
  if (!canvas) return;
  canvas->flushQueue();
  if (canvas->changedSinceAutoSave() != 0 && !canvas->autoSave()) im_log("The drawing could not be saved aside");
  canvas->flushQueue();
}

}  // namespace

bool app_window_open_file(const std::string& path, std::string* message) {
  NSErrorPtr error;
  const NSAny slot = SketchSaveSlots::importToSlotFromFile(path, NSAny(), NSAny(), false, nullptr, &error);
  if (!slot.isNil()) return true;
  if (message)
    *message = path + " is not a drawing this application opens" +
               (error ? ": " + error->localizedDescription() : std::string());
  return false;
}

int app_window_run(const std::vector<std::string>& files) {
  // A desktop display is wider than tall: the device lies in landscape.
  ImDeviceProfile device = im_device_profile();
  if (device.screenHeight > device.screenWidth) {
    std::swap(device.screenWidth, device.screenHeight);
    im_device_set_profile(device);
  }
  const CGSize points = CGSizeMake(device.screenWidth, device.screenHeight);
  auto window = UIWindow::make(CGRectMake(0, 0, points.width, points.height));
  UIGtkDisplay display;
  std::string error;
  if (!display.open(window, "Inkmoor", &error)) {
    std::fprintf(stderr, "inkmoor: %s (run `inkmoor --main-job` to work without one)\n", error.c_str());
    return 2;
  }
  auto app = UIApplication::sharedApplication();
  auto delegate = AppDelegate::shared();
  delegate->setWindow(window);
  window->makeKeyAndVisible();
  delegate->showDrawingScreen();
  auto screen = delegate->drawingScreen();
  const auto center = NSNotificationCenter::defaultCenter();
  const auto terminate = center->addObserverForName(UIApplicationWillTerminateNotification, NSAny(),
                                                    [screen](const NSNotification&) { saveAside(screen); });
  const auto opened = center->addObserverForName("handleOpenURL", NSAny(), [](const NSNotification& note) {
    const auto url = note.object().objectAs<NSURL>();
    std::string message;
    if (url && !app_window_open_file(url->path(), &message)) {
      std::fprintf(stderr, "inkmoor: %s\n", message.c_str());
      im_log("%s", message.c_str());
    }
  });
  app->raiseLaunch();
  im_run_loop_drain();
  const CGFloat scale = UIScreen::mainScreen()->scale();
  openCanvas(*screen, CGSizeMake(points.width * scale, points.height * scale));
  for (const std::string& file : files) app->raiseOpenURL(NSURL::fileURLWithPath(file));
  display.setCloseHandler([app](bool) { app->raiseTerminate(); });
  display.run();
  center->removeObserver(terminate);
  center->removeObserver(opened);
  im_run_loop_drain();
  screen.reset();
  delegate->releaseWindow();
  window.reset();
  im_run_loop_drain();
  return 0;
}
