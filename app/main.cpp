// The application program. With a display (DISPLAY or WAYLAND_DISPLAY) it
// opens the application in a desktop window (AppWindow.h), opening the
// files its command line names; without one, or with `--main-job`, it runs
// the main job. With system events on its command line (SystemEvents.h) it
// hands them to the application, prints what the application delegate
// heard, and ends.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/AppDocuments.h"
#include "app/AppWindow.h"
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
#include "platform/uikit/gtk/UIGtkDisplay.h"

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

// Splits the command line: `--main-job`, file names, and the system
// events' switches with their values (left in `rest` for SystemEvents).
struct CommandLine {
  bool mainJob = false;
  std::vector<std::string> files;
  std::vector<char*> rest;
};

CommandLine split_command_line(int argc, char** argv) {
  CommandLine c;
  c.rest.push_back(argv[0]);
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--main-job") == 0) {
      c.mainJob = true;
    } else if (std::strncmp(argv[i], "--", 2) == 0) {
      c.rest.push_back(argv[i]);
      if (i + 1 < argc) c.rest.push_back(argv[++i]);
    } else {
      c.files.push_back(argv[i]);
    }
  }
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine command = split_command_line(argc, argv);
  SystemEvents events;
  std::string error;
  if (!events.parse(int(command.rest.size()), command.rest.data(), &error)) {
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
  const bool window = !command.mainJob && UIGtkDisplay::displayNamed();
  if (!window && !command.files.empty()) {
    std::fprintf(stderr, "inkmoor: opening %s needs a display (DISPLAY or WAYLAND_DISPLAY)\n",
                 command.files.front().c_str());
    return 2;
  }
  const int status = window ? app_window_run(command.files) : run_main_job();
  // Background saves and loads finish before the process tears down.
  if (!im_dispatch_wait_idle(30)) im_log("Background work still running at exit");
  return status;
}
