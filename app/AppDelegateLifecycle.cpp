// What the delegate does as the application comes and goes: the drawing
// is saved aside inside a background task, the recorder stops in the
// background, memory is given back on warnings, and orientation changes
// are announced (see the header).
#include "app/AppDelegate.h"
#include "app/IMAnalytics.h"
#include "canvas/SketchView.h"
#include "community/IMNetwork.h"
#include "community/IMWebViewController.h"
#include "desktop/IMDesktopViewController.h"
#include "gpu/gpu_metal.h"
#include "live/IMVideoRecorder.h"
#include "platform/net/ImageDownloadCache.h"
#include "platform/uikit/RatingPrompt.h"
#include "platform/uikit/UIApplication.h"
#include "raster/IMCompositor.h"
#include "raster/IMGraphicsBuffer.h"
#include "toolsettings/ToolPresets.h"
#include "util/screen.h"

namespace {

// There may be no shared image cache yet, as applyNetworkSettings is what installs it.
void emptyImageCacheMemory() {
  if (auto cache = ImageDownloadCache::shared()) cache->clearMemory();
}

}  // namespace

// The background task asks the system for time to finish the save if the application is being
// suspended. It is begun before the save and ended once autoSave returns. Without a drawing screen
// or sketch view nothing is saved, but the task is still opened and closed.
void AppDelegate::autoSaveInBackgroundTask() {
  auto app = UIApplication::sharedApplication();
  const UIBackgroundTaskIdentifier task =
      app->beginBackgroundTaskWithExpirationHandler([] { IMAnalytics::logEvent("autoSaveExpired"); });
  if (drawingScreen_ && drawingScreen_->sketchView()) drawingScreen_->sketchView()->autoSave();
  // Reached on both paths, because each begun task needs its matching end; the system may
  // terminate an application that leaves one open.
  app->endBackgroundTask(task);
}

// UIKit calls this before the application enters the background, and also for brief interruptions
// such as an incoming call, so the save here may run often. The compositor's memory is trimmed
// before the save.
void AppDelegate::applicationWillResignActive(UIApplication&) {
  if (drawingScreen_ && drawingScreen_->sketchView()) {
    if (auto* compositor = drawingScreen_->sketchView()->compositor()) compositor->trimMemory();
  }
  autoSaveInBackgroundTask();
}

void AppDelegate::applicationWillTerminate(UIApplication&) { autoSaveInBackgroundTask(); }

// No save is made here, since applicationWillResignActive comes first and has already made one.
void AppDelegate::applicationDidEnterBackground(UIApplication&) {
  if (IMVideoRecorder::isRecording()) IMVideoRecorder::stopCurrent();
  NSNotificationCenter::defaultCenter()->postNotificationName(kAlarmServiceEnteredBackgroundNotification,
                                                              NSAny::object(shared_from_this()));
}

void AppDelegate::applicationWillEnterForeground(UIApplication& app) {
  RatingPrompt::shared()->appEnteredForeground(true);
  drawingScreenEntersForeground(false);
  // The drawing screen can exist without being the root, so holding a pointer to it is not enough
  // to treat the canvas as showing.
  const bool drawing = drawingScreen_ && viewController() == drawingScreen_ && drawingScreen_->sketchView();
  // The canvas hides the status bar whatever the device. With a web page open, or another root,
  // show_status_bar decides as it does at launch.
  if (drawing && !IMWebViewController::isOpen()) {
    app.setStatusBarHidden(true);
  } else {
    app.setStatusBarHidden(!show_status_bar());
  }
  NSNotificationCenter::defaultCenter()->postNotificationName(kAlarmServiceEnteredForegroundNotification,
                                                              NSAny::object(shared_from_this()));
}

void AppDelegate::applicationDidBecomeActive(UIApplication&) {}

void AppDelegate::applicationDidReceiveMemoryWarning(UIApplication&) {
  emptyImageCacheMemory();
  ToolPresets::clearMemory();
  IMGraphicsBuffer::trimPoolMemory();
  gpu_purge_free_buffers();
}

// Posted before the rotation, with its duration and the new orientation as an integer, so
// observers can animate along with it. The notification sent afterwards carries no values.
void AppDelegate::applicationWillChangeStatusBarOrientation(UIApplication&, UIInterfaceOrientation orientation,
                                                            double duration) {
  NSNotificationCenter::defaultCenter()->postNotificationName(
      IMOrientationChangeNotification, NSAny::dictionary({{"duration", NSAny(duration)},
                                                          {"orientation", NSAny::integer(int64_t(orientation))}}));
}

void AppDelegate::applicationDidChangeStatusBarOrientation(UIApplication&, UIInterfaceOrientation) {
  NSNotificationCenter::defaultCenter()->postNotificationName(IMOrientationDidChangeNotification);
}

// Goes further than the memory warning in two ways: it drops the community client's memory, and it
// passes the warning to the drawing screen when that is the root. Unlike the warning handler, it
// does not purge the free GPU buffers.
void AppDelegate::emergencyFlushMemory() {
  emptyImageCacheMemory();
  ToolPresets::clearMemory();
  IMNetwork::clearMemory();
  if (auto self = shared(); self->drawingScreen_ && self->viewController() == self->drawingScreen_)
    self->drawingScreen_->didReceiveMemoryWarning();
  // Trimmed last, so that buffers the steps above hand back to the pool can be released too.
  IMGraphicsBuffer::trimPoolMemory();
}
