#pragma once
// The application's main job, headless: a new canvas in the desktop view of
// a window is drawn by replaying a drawing script (app/MainJobScript.h) as
// touches sent to the window, saved as a new slot of the library, closed,
// reopened from the library and exported as a PNG, a PSD and an animated
// GIF of its time-lapse. The replay runs on a virtual clock moved to each
// sample's time, so it takes no longer than the drawing work and draws the
// same pixels every run.
//
//   MainJob job(MainJob::defaultScript());
//   const MainJobResult& r = job.run();   // r.ok, r.title, r.pngPath, ...
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MainJobScript.h"
#include "platform/cg/cg_geometry.h"

class ImVirtualClock;
class IMDesktopView;
class SketchView;
class SketchWatchDelegate;
class UITouchInjector;
class UIWindow;

struct MainJobResult {
  bool ok = false;
  std::string error;      // the failed step's reason
  std::string title;      // the new slot's title
  std::string uuid;       // and its uuid
  std::string slotPath;   // its folder
  std::string pngPath, psdPath, gifPath;
  bool recovered = false; // a drawing left by an earlier run was kept as a slot
  std::string recoveredTitle;
};

class MainJob {
 public:
  // `scriptPath` is a drawing script; the canvas is `canvasSize` pixels,
  // shown at zoom 1 in a window of that size.
  explicit MainJob(std::string scriptPath, CGSize canvasSize = CGSizeMake(640, 480));
  ~MainJob();

  // Where an autosave joins the job. At start, after the canvas opened:
  // brings back a drawing an earlier run left unsaved into the canvas and
  // says whether it did (the job then keeps it as a slot of its own and
  // starts a new drawing). After each script step: saves the drawing aside.
  // Both are empty unless set; with either set, the autosave is removed
  // once the library holds what it kept.
  std::function<bool(SketchView&)>& recoverAutosaveStep() { return _recoverAutosave; }
  std::function<void(SketchView&)>& autosaveStep() { return _autosave; }
  // The application's steps: opens the canvas's autosave when there is one
  // (false when none, or when the canvas gave up on it), and the
  // synchronous autosave of a drawing changed since the last.
  static bool recoverAutosave(SketchView& canvas);
  static void autosave(SketchView& canvas);

  // The steps of run(), in order; each false with result().error set.
  // Main thread, after the application's start-up.
  bool open();
  bool draw();
  bool saveToLibrary();
  void close();
  bool reopen();
  bool exportFiles();
  // All of the steps; stops at the first that fails.
  const MainJobResult& run();

  const std::shared_ptr<SketchView>& canvas() const { return _canvas; }
  const MainJobResult& result() const { return _result; }

  // "strokes/main-job.jsonl" of the bundle's resources.
  static std::string defaultScript();

 private:
  bool fail(const std::string& error);
  void newCanvas();
  void fitCanvas();
  bool keepRecoveredDrawing();
  void forgetAutosave();
  bool applyStep(const MainJobStep& step);
  bool selectLayer(const MainJobStep& step);
  void playStroke(const std::vector<InputSample>& samples);
  void sendSample(const InputSample& sample, int phase);
  bool writeTimelapse(const std::string& path);

  std::string _scriptPath;
  CGSize _canvasSize;
  std::function<bool(SketchView&)> _recoverAutosave;
  std::function<void(SketchView&)> _autosave;
  std::shared_ptr<UIWindow> _window;
  std::shared_ptr<IMDesktopView> _desktop;
  std::shared_ptr<SketchView> _canvas;
  std::shared_ptr<SketchWatchDelegate> _timelapse;
  std::unique_ptr<UITouchInjector> _injector;
  std::shared_ptr<ImVirtualClock> _clock;
  MainJobResult _result;
};
