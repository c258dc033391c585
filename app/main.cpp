// The application program. The noise tables are seeded, the application
// object and its delegate are made and the lower libraries' hooks filled;
// then the application launches (AppDelegate.h). With a display (DISPLAY or
// WAYLAND_DISPLAY) the launch runs in a desktop window (AppWindow.h), which
// then opens the files its command line names; without one, or with
// `--main-job`, the main job runs once the launch has chosen its first
// screen. With system events on its command line (SystemEvents.h) it hands
// them to the application, prints what the application delegate heard,
// and ends.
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
#include "brushes/IMMath.h"
#include "colorlayers/ColorHelpers.h"
#include "colorlayers/ColorSampleView.h"
#include "community/IMNetwork.h"
#include "desktop/IMDesktopViewController.h"
#include "desktop/IMTextController.h"
#include "documents/IMSketchFileExport.h"
#include "documents/SketchSaveSlots.h"
#include "documents/stats/SketchStats.h"
#include "gallery/IMSketchCollectionController.h"
#include "live/IMVideoRecorder.h"
#include "live/LiveStream.h"
#include "platform/base/im_log.h"
#include "platform/dispatch/dispatch.h"
#include "platform/dispatch/run_loop.h"
#include "platform/metal/metal_execution.h"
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

// What the libraries below the application cannot reach themselves.
void fill_lower_hooks() {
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
  IMSketchCollectionController::currentUserInfo() = [] { return IMNetwork::currentUserInfo(); };
  // The canvas's eyedropper loupe and text editor come from the screens.
  ColorSampleView::connectCanvas();
  IMTextController::connectCanvas();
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
}

// The launch, headless: runs until the first screen is chosen.
void launch_headless() {
  auto app = UIApplication::sharedApplication();
  if (!app->isLaunched()) app->raiseLaunch();
  auto delegate = AppDelegate::shared();
  if (!im_run_loop_run_until([&] { return delegate->launchFinished(); }, 600)) im_log("The launch did not finish");
}

// A drawing screen the launch opened on the autosave finishes loading it
// and lets its canvas go (saved aside as it was): the main job opens that
// autosave itself, and one canvas at a time works on it.
void hand_canvas_to_main_job() {
  auto screen = AppDelegate::shared()->drawingScreen();
  if (!screen || !screen->sketchView()) return;
  for (int i = 0; i < 4; i++) {
    im_dispatch_wait_idle(60);
    im_run_loop_drain();
  }
  screen->unloadSketchView();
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
  const bool window = events.empty() && !command.mainJob && UIGtkDisplay::displayNamed();
  if (!window && !command.files.empty()) {
    std::fprintf(stderr, "inkmoor: opening %s needs a display (DISPLAY or WAYLAND_DISPLAY)\n",
                 command.files.front().c_str());
    return 2;
  }
  im_log("Inkmoor starting");
  IMMath::noiseInit();
  // The application object lets a stylus kit see each event first.
  UIApplication::setSharedApplication(std::make_shared<IMApplication>());
  fill_lower_hooks();
  UIApplication::sharedApplication()->setDelegate(AppDelegate::shared());
  if (!events.empty()) {
    events.raise();
    launch_headless();
    // A push that goes through the notification service comes back later.
    im_dispatch_wait_idle(60);
    im_run_loop_drain();
    MTLWaitUntilIdle();  // no pass may run on while statics go
    return 0;
  }
  int status = 0;
  if (window) {
    status = app_window_run(command.files);
  } else {
    launch_headless();
    hand_canvas_to_main_job();
    status = run_main_job();
  }
  // Background saves and loads finish before the process tears down.
  if (!im_dispatch_wait_idle(30)) im_log("Background work still running at exit");
  MTLWaitUntilIdle();  // no pass may run on while statics go
  return status;
}
