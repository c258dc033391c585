// The application program. Without switches it runs the main job; with
// system events on its command line (SystemEvents.h) it hands them to the
// application, prints what the application delegate heard, and ends.
#include <cstdio>

#include "app/AppDelegate.h"
#include "app/AppDocuments.h"
#include "app/CanvasDialogs.h"
#include "app/IMAnalytics.h"
#include "app/IMApplication.h"
#include "app/IMSettingsController.h"
#include "app/IMStylus.h"
#include "app/MainJob.h"
#include "app/SystemEvents.h"
#include "colorlayers/ColorHelpers.h"
#include "colorlayers/ColorSampleView.h"
#include "community/IMNetwork.h"
#include "desktop/IMTextController.h"
#include "documents/IMSketchFileExport.h"
#include "documents/SketchSaveSlots.h"
#include "documents/stats/SketchStats.h"
#include "live/IMVideoRecorder.h"
#include "live/LiveStream.h"
#include "platform/base/im_log.h"
#include "platform/dispatch/dispatch.h"
#include "platform/dispatch/run_loop.h"
#include "platform/uikit/UIApplication.h"

namespace {

// The main job, run on the main thread once the application has started;
// prints where its files went.
int run_main_job() {
  MainJob job(MainJob::defaultScript());
  job.recoverAutosaveStep() = MainJob::recoverAutosave;
  job.autosaveStep() = MainJob::autosave;
  const MainJobResult& r = job.run();
  if (r.recovered) std::printf("Recovered drawing kept as slot: %s\n", r.recoveredTitle.c_str());
  if (!r.ok) {
    im_log("Main job failed: %s", r.error.c_str());
    return 1;
  }
  std::printf("Slot title: %s\nSlot folder: %s\nPNG: %s\nPSD: %s\nGIF: %s\n", r.title.c_str(),
              r.slotPath.c_str(), r.pngPath.c_str(), r.psdPath.c_str(), r.gifPath.c_str());
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  SystemEvents events;
  std::string error;
  if (!events.parse(argc, argv, &error)) {
    std::fprintf(stderr, "inkmoor: %s\n%s\n", error.c_str(), SystemEvents::kUsage);
    return 2;
  }
  im_log("Inkmoor starting");
  // The application object lets a stylus kit see each event first.
  UIApplication::setSharedApplication(std::make_shared<IMApplication>());
  // Statistics count live-stream time in the application only.
  SketchStats::setStreamingCheck(LiveStream::isStreaming);
  IMAnalytics::connectDocuments();
  IMAnalytics::connectCanvas();
  IMAnalytics::connectToolPresets();
  IMAnalytics::connectNewSketch();
  IMVideoRecorder::connectCanvas();
  IMNetwork::connectCanvas();
  IMSketchFileExport::connectCanvas();
  SketchSaveSlots::connectCanvas();
  CanvasDialogs::connect();
  IMSettingsController::connectGallery();
  // The canvas's eyedropper loupe and text editor come from the screens.
  ColorSampleView::connectCanvas();
  IMTextController::connectCanvas();
  AppDelegate::registerDefaults();
  AppDelegate::applyNetworkSettings();
  AppDocuments::connect();
  // Card pages find their layouts, and size image addresses, by the
  // community client's rules.
  IMNetwork::installResourceLookup();
  IMNetwork::installCardExpressionResizer();
  // The curve previews draw each input in a hue of the colour panels' wheel.
  color_helpers_install();
  // The pens ask the stylus adapter whether pressure comes from a stylus;
  // the canvas asks it for stroke points.
  IMStylus::connectBrushes();
  IMStylus::shared()->defaultsChanged();
  UIApplication::sharedApplication()->setDelegate(AppDelegate::shared());
  dispatch_async(dispatch_get_main_queue(), [] {
    im_log("Inkmoor started");
    AppDocuments::migrate(nullptr);
    im_run_loop_stop();
  });
  im_run_loop_run();
  if (!events.empty()) {
    events.raise();
    // A push that goes through the notification service comes back later.
    im_dispatch_wait_idle(60);
    im_run_loop_drain();
    return 0;
  }
  const int status = run_main_job();
  // Background saves and loads finish before the process tears down.
  if (!im_dispatch_wait_idle(30)) im_log("Background work still running at exit");
  return status;
}
