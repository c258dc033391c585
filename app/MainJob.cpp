// The main job's steps (see the header). Touches go to the window through
// the touch injector, as a touchscreen's would; the time-lapse is the
// drawing statistics' own, fed by a region watch on the canvas, so it is
// saved in the slot and read back with it.
#include "app/MainJob.h"

#include <cmath>
#include <filesystem>

#include "app/LibrarySave.h"
#include "brushes/Brush.h"
#include "brushes/BrushAirbrush.h"
#include "brushes/settings/BrushSettingsBase.h"
#include "canvas/SketchView.h"
#include "canvas/SketchWatch.h"
#include "desktop/IMDesktopView.h"
#include "documents/SketchSaveSlots.h"
#include "documents/Util.h"
#include "documents/stats/SketchStats.h"
#include "platform/base/im_clock.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_data_file.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIGraphics.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UITouchInjector.h"
#include "platform/uikit/UIWindow.h"
#include "util/paths.h"

namespace {

// Where the replay clock starts; sample times count from here.
constexpr double kReplayStart = 1000;
// The display's frame time: the canvas draws at most once a frame.
constexpr double kFrameSeconds = 1.0 / 30;
// Frames a second of the time-lapse GIF, and its frames' scale over the
// statistics' snapshot size.
constexpr int kTimelapseFps = 4;
constexpr double kTimelapseScale = 2;

// Adds a time-lapse snapshot to the drawing's statistics whenever the
// canvas delivers its watch between strokes (the statistics decide whether
// one is due), so each frame shows whole strokes.
class TimelapseWatch : public SketchWatchDelegate {
 public:
  explicit TimelapseWatch(std::weak_ptr<SketchView> canvas) : _canvas(std::move(canvas)) {}
  bool watchIsReady() override {
    auto canvas = _canvas.lock();
    return canvas && !canvas->strokeInProgress();
  }
  void watchSketchChanged(const CGContextRef& context, CGRect) override {
    if (auto canvas = _canvas.lock()) canvas->stats()->snapshotAdd(context, canvas->getCanvasSize(), false);
  }

 private:
  std::weak_ptr<SketchView> _canvas;
};

std::shared_ptr<UIImage> scaled_frame(const std::shared_ptr<UIImage>& image, CGSize size) {
  UIGraphicsBeginImageContextWithOptions(size, true, 1);
  image->drawInRect(CGRectMake(0, 0, size.width, size.height));
  auto out = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return out;
}

}  // namespace

MainJob::MainJob(std::string scriptPath, CGSize canvasSize)
    : _scriptPath(std::move(scriptPath)), _canvasSize(canvasSize) {}

MainJob::~MainJob() {
  if (_clock) im_clock_set(nullptr);
  close();
  _desktop.reset();
  _window.reset();
}

std::string MainJob::defaultScript() {
  return NSBundle::mainBundle()->pathForResource("main-job", "jsonl", "strokes");
}

bool MainJob::fail(const std::string& error) {
  _result.ok = false;
  _result.error = error;
  return false;
}

const MainJobResult& MainJob::run() {
  _result = MainJobResult();
  _result.ok = open() && draw() && saveToLibrary();
  if (!_result.ok) return _result;
  close();
  forgetAutosave();
  _result.ok = reopen() && exportFiles();
  return _result;
}

// ---- opening ----

void MainJob::newCanvas() {
  _canvas = SketchView::create();
  _desktop->addSubview(_canvas);
  _desktop->setSketchView(_canvas);
}

// Zoom 1 with the canvas filling the window: window points are canvas pixels.
void MainJob::fitCanvas() {
  _canvas->setCenter(CGPointMake(_canvasSize.width / 2, _canvasSize.height / 2));
  _canvas->setTransform(CGAffineTransformIdentity);
}

bool MainJob::open() {
  UIApplication::sharedApplication();
  _window = UIWindow::make(CGRectMake(0, 0, _canvasSize.width, _canvasSize.height));
  _window->makeKeyAndVisible();
  _desktop = IMDesktopView::make(_window->bounds());
  // The script's strokes may run anywhere in the window (it is the canvas):
  // the tablet's size bar stays out of their way.
  if (const auto& bar = _desktop->sizeFloater()) bar->setHidden(true);
  _window->addSubview(_desktop);
  _injector = std::make_unique<UITouchInjector>(_window);
  library_remove_unfinished_saves();
  newCanvas();
  if (!keepRecoveredDrawing()) return false;
  _canvas->newSketch(_canvasSize);
  fitCanvas();
  return true;
}

bool MainJob::keepRecoveredDrawing() {
  if (!_recoverAutosave || !_recoverAutosave(*_canvas)) return true;
  std::string error;
  const std::string title = library_next_title("Recovered drawing");
  if (!library_save_new_slot(*_canvas, title, &error)) return fail("keeping the recovered drawing: " + error);
  _result.recovered = true;
  _result.recoveredTitle = title;
  forgetAutosave();
  return true;
}

// ---- drawing ----

bool MainJob::draw() {
  std::vector<MainJobStep> steps;
  std::string error;
  if (!main_job_script_load(_scriptPath, &steps, &error)) return fail(error);
  _clock = std::make_shared<ImVirtualClock>(kReplayStart);
  im_clock_set(_clock);
  _timelapse = std::make_shared<TimelapseWatch>(_canvas);
  _canvas->addWatch(_timelapse, CGSizeMake(2 * SketchStats::snapshotDims(), 2 * SketchStats::snapshotDims()), 0);
  bool ok = true;
  for (const MainJobStep& step : steps) {
    if (!(ok = applyStep(step))) break;
    if (_autosave) _autosave(*_canvas);
  }
  _canvas->removeWatch(_timelapse);
  // Later steps wait for background work on the real clock.
  im_clock_set(nullptr);
  _clock.reset();
  return ok;
}

bool MainJob::applyStep(const MainJobStep& step) {
  switch (step.kind) {
    case MainJobStep::kStroke:
      playStroke(step.samples);
      return true;
    case MainJobStep::kTool:
      _canvas->setTool(step.tool);
      if (step.size) {
        if (auto settings = _canvas->getBrushSettings()) settings->setSize(*step.size);
        if (auto airbrush = std::dynamic_pointer_cast<BrushAirbrush>(Brush::sharedInstance())) airbrush->onSettingsApply();
      }
      return true;
    case MainJobStep::kColor:
      _canvas->setBrushColor(UIColor::colorWithRed(step.red, step.green, step.blue, 1));
      return true;
    case MainJobStep::kLayer:
      return selectLayer(step);
    case MainJobStep::kUndo:
    case MainJobStep::kRedo:
      if (step.kind == MainJobStep::kUndo ? !_canvas->canUndo() : !_canvas->canRedo())
        return fail("drawing script line " + std::to_string(step.line) + ": nothing to undo or redo");
      step.kind == MainJobStep::kUndo ? _canvas->undo() : _canvas->redo();
      im_run_loop_drain();
      return true;
  }
  return true;
}

// Adds layers up to the step's, makes it the active one and sets the
// properties the step gives.
bool MainJob::selectLayer(const MainJobStep& step) {
  while (_canvas->layerCount() <= step.layer) {
    const uint32_t before = _canvas->layerCount();
    _canvas->addLayer();
    if (_canvas->layerCount() == before)
      return fail("drawing script line " + std::to_string(step.line) + ": the canvas has no room for that layer");
  }
  _canvas->setActiveLayer(step.layer);
  if (step.name) _canvas->setName(*step.name, step.layer);
  if (step.opacity) _canvas->setOpacity(*step.opacity, step.layer);
  if (step.visible) _canvas->setVisible(*step.visible, step.layer, true);
  im_run_loop_drain();
  return true;
}

void MainJob::sendSample(const InputSample& sample, int phase) {
  const double t = std::max(_clock->now(), kReplayStart + sample.t);
  _clock->setNow(t);
  UITouchInjector::Input input;
  input.finger = 1;
  input.phase = UITouchPhase(phase);
  input.type = UITouchTypePencil;
  input.sample = UITouchInjector::sampleAt(CGPointMake(sample.x, sample.y), t);
  input.sample.force = sample.pressure * input.sample.maximumForce;
  input.sample.altitude = (1 - sample.tilt) * M_PI / 2;
  input.sample.azimuth = sample.azimuth * 2 * M_PI;
  _injector->send({input}, t);
}

// One stroke: the first sample touches down, the last lifts off; the
// canvas draws its frame once a display frame, and a fill's background
// work is waited for.
void MainJob::playStroke(const std::vector<InputSample>& samples) {
  sendSample(samples.front(), UITouchPhaseBegan);
  double nextFrame = _clock->now() + kFrameSeconds;
  for (size_t i = 1; i + 1 < samples.size(); ++i) {
    sendSample(samples[i], UITouchPhaseMoved);
    if (_clock->now() < nextFrame) continue;
    im_run_loop_drain();
    nextFrame = _clock->now() + kFrameSeconds;
  }
  sendSample(samples.back(), UITouchPhaseEnded);
  im_run_loop_drain();
  _canvas->flushQueue();
  im_run_loop_drain();
  _canvas->checkWatchTimers();
}

// ---- the library ----

bool MainJob::saveToLibrary() {
  const std::string title = library_next_title("Main job");
  std::string error;
  const auto slot = library_save_new_slot(*_canvas, title, &error);
  if (!slot) return fail("saving to the library: " + error);
  // The library holds the drawing now; its autosave is not written again.
  _canvas->setAutoSaveEnabled(false);
  _result.title = title;
  _result.uuid = slot->uuid();
  _result.slotPath = slot->path();
  return true;
}

void MainJob::close() {
  if (!_canvas) return;
  _canvas->flushQueue();
  _canvas->unload();
  _canvas->removeFromSuperview();
  _canvas.reset();
  im_run_loop_drain();
}

bool MainJob::reopen() {
  const auto slot = SketchSaveSlots::sharedSlots()->slotWithId(_result.uuid);
  if (!slot) return fail("the library has no slot " + _result.uuid);
  newCanvas();
  // Only read for the exports: never saved aside.
  _canvas->setAutoSaveEnabled(false);
  bool done = false;
  _canvas->loadFromObject(slot, false, [&done] { done = true; });
  if (!im_run_loop_run_until([&done] { return done; }, 300)) return fail("opening the slot did not finish");
  if (_canvas->lastLoadRefused()) return fail("the slot is larger than this device can open");
  fitCanvas();
  im_run_loop_drain();
  return true;
}

// ---- exports ----

bool MainJob::exportFiles() {
  const std::filesystem::path docs = documents_directory_path();
  std::error_code ec;
  std::filesystem::create_directories(docs, ec);
  const std::string stem =
      (docs / SketchSaveSlots::filenameForExport(SketchSaveSlots::sharedSlots()->slotWithId(_result.uuid))).string();
  _result.pngPath = stem + ".png";
  _result.psdPath = stem + ".psd";
  _result.gifPath = stem + ".gif";
  const auto image = _canvas->getSaveImageAutoRotated(false, false);
  const NSAny png = image ? UIImagePNGRepresentation(image) : NSAny();
  if (png.isNil() || !ns_data_write_to_file(png, _result.pngPath, true)) return fail("cannot write " + _result.pngPath);
  if (!_canvas->exportPSDFilename(_result.psdPath, nullptr)) return fail("cannot write " + _result.psdPath);
  return writeTimelapse(_result.gifPath);
}

// The statistics' snapshots, at twice their display size, as a looping GIF.
bool MainJob::writeTimelapse(const std::string& path) {
  const auto& stats = _canvas->stats();
  const CGSize base = stats->snapshotDisplaySize();
  const CGSize size = CGSizeMake(std::round(base.width * kTimelapseScale), std::round(base.height * kTimelapseScale));
  std::vector<std::shared_ptr<UIImage>> frames;
  for (size_t i = 0; i < stats->snapshotCount(); ++i)
    if (auto frame = stats->snapShotImage(i)) frames.push_back(scaled_frame(frame, size));
  if (frames.size() < 2) return fail("the drawing holds no time-lapse to export");
  bool done = false, written = false;
  Util::writeAnimateGif(frames, kTimelapseFps, true, path, nullptr, [&](bool ok) {
    written = ok;
    done = true;
  });
  if (!im_run_loop_run_until([&done] { return done; }, 300) || !written) return fail("cannot write " + path);
  return true;
}
