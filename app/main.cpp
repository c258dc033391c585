// The application program.
#include "app/AppDelegate.h"
#include "app/AppDocuments.h"
#include "app/CanvasDialogs.h"
#include "app/EngineDemo.h"
#include "app/IMAnalytics.h"
#include "app/IMStylus.h"
#include "app/StrokeReplay.h"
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

int main() {
  im_log("Inkmoor starting");
  // Statistics count live-stream time in the application only.
  SketchStats::setStreamingCheck(LiveStream::isStreaming);
  IMAnalytics::connectDocuments();
  IMAnalytics::connectCanvas();
  IMVideoRecorder::connectCanvas();
  IMNetwork::connectCanvas();
  IMSketchFileExport::connectCanvas();
  SketchSaveSlots::connectCanvas();
  CanvasDialogs::connect();
  // The canvas's eyedropper loupe and text editor come from the screens.
  ColorSampleView::connectCanvas();
  IMTextController::connectCanvas();
  AppDelegate::registerDefaults();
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
  int status = 0;
  dispatch_async(dispatch_get_main_queue(), [&status] {
    im_log("Inkmoor started");
    AppDocuments::migrate(nullptr);
    const EngineDemoResult demo = engine_demo_run(engine_demo_default_path());
    if (demo.ok) {
      im_log("Engine picture written to %s", demo.pngPath.c_str());
    } else {
      im_log("Engine picture could not be written to %s", demo.pngPath.c_str());
      status = 1;
    }
    const StrokeReplayResult stroke =
        stroke_replay_run(stroke_replay_default_samples(), stroke_replay_default_png());
    if (stroke.ok) {
      im_log("Replayed stroke written to %s", stroke.pngPath.c_str());
    } else {
      im_log("Replayed stroke failed: %s", stroke.error.c_str());
      status = 1;
    }
    im_run_loop_stop();
  });
  im_run_loop_run();
  // Background saves and loads finish before the process tears down.
  if (!im_dispatch_wait_idle(30)) im_log("Background work still running at exit");
  return status;
}
