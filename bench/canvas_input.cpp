// A recorded stroke through the canvas's input on a 2048 x 1536 and on a
// 4096 x 4096 canvas: a touch-down, 1,000 move events of 4 samples each (3 coalesced and the
// touch's own), played through a window, the desktop view and the input
// operations into the stamp brush, a frame after every event (the brush's
// update, the composite of what it changed, the present), then lift-off
// (stroke end, the undo step, the merge into the layer), after one untimed
// stroke that makes what a first stroke makes; once more with no
// frame until lift-off (the input and the stroke end alone), the reference
// for the frames. GPU work runs on the committing thread, or (gpu_thread:1)
// on the GPU thread as in the application, a frame's passes beside the
// next event's input; the stroke is timed until its last work completed. In the same run, the older reference: the application's stroke replay feeding the same 4,001
// samples straight to the same brush on a compositor of the same size (an
// update every 4 samples, then the merge into a layer), with no canvas,
// input, frames or undo. Both driven from one thread; passes large enough to
// share run on the worker pool too (the stroke without frames renders its
// whole stroke at lift-off, on several cores), so both are rated per second
// of the process's CPU time, all threads together. Pressure is 1 throughout
// (finger input without force touch).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/StrokeReplay.h"
#include "bench/desktop_bench.h"
#include "brushes/BrushAirbrush.h"
#include "brushes/BrushStrokeParams.h"
#include "brushes/settings/BrushAirbrushSettings.h"
#include "canvas/tra_manager.h"
#include "platform/metal/CAMetalLayer.h"
#include "platform/dispatch/run_loop.h"
#include "raster/IMCompositor.h"
#include "raster/IMLayer.h"
#include "raster/IMStage.h"

namespace {

constexpr uint32_t kW = 2048, kH = 1536;  // the replay's canvas
constexpr int kEvents = 1000, kPerEvent = 4;

// A wave across the canvas, 120 samples a second.
std::vector<InputSample> wave() {
  std::vector<InputSample> samples;
  for (int i = 0; i <= kEvents * kPerEvent; i++) {
    InputSample s;
    s.x = 100 + i * 0.45f;
    s.y = 768 + 500 * std::sin(i * 0.004f);
    s.t = i / 120.0;
    samples.push_back(s);
  }
  return samples;
}

void configure(BrushAirbrush& brush) {
  brush.settings()->setSize(14);
  brush.settings()->setFlow(0.6f);
  brush.onSettingsApply();
}

struct Bench : DesktopBench {
  std::vector<InputSample> samples = wave();
  Bench(uint32_t w, uint32_t h) : DesktopBench("inkmoor-bench-canvas-input", w, h, 2) {}
  void selectBrush() {
    canvas->setTool(SketchView::kToolBrush);
    auto brush = std::make_shared<BrushAirbrush>("");
    configure(*brush);
    Brush::sharedSelect(brush);
  }
  UITouch::Sample at(size_t i) const {
    return UITouchInjector::sampleAt(CGPointMake(samples[i].x, samples[i].y), samples[i].t);
  }
  // The stroke through the window, a frame after every event (or, with
  // `frames` off, only after lift-off: the brush then renders at the end).
  void play(bool frames) {
    injector->send({input(UITouchPhaseBegan, at(0))}, samples[0].t);
    im_run_loop_drain();
    for (int e = 0; e < kEvents; e++) {
      UITouchInjector::Input move = input(UITouchPhaseMoved, at(size_t(e + 1) * kPerEvent));
      for (int k = 1; k < kPerEvent; k++) move.coalesced.push_back(at(size_t(e) * kPerEvent + k));
      injector->send({move}, move.sample.timestamp);
      if (frames) im_run_loop_drain();
    }
    const UITouch::Sample last = at(samples.size() - 1);
    injector->send({input(UITouchPhaseEnded, last)}, last.timestamp + 0.001);
    im_run_loop_drain();
    MTLWaitUntilIdle();
  }
};

// The process's context switches so far, all threads together: a thread's
// sleep (voluntary) and its core taken by another (involuntary).
struct Switches {
  double voluntary = 0, involuntary = 0;
};
Switches switches() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return {double(u.ru_nvcsw), double(u.ru_nivcsw)};
}

// One canvas of each size, made on first use and kept (its window stays key).
Bench& bench(uint32_t w, uint32_t h) {
  static Bench* small = nullptr;
  static Bench* large = nullptr;
  Bench*& b = w == kW ? small : large;
  if (!b) b = new Bench(w, h);
  b->window->makeKeyAndVisible();
  return *b;
}

void BM_CanvasInputStroke(benchmark::State& state) {
  Bench& b = bench(uint32_t(state.range(1)), uint32_t(state.range(2)));
  MTLSetSynchronousExecution(state.range(3) == 0);
  b.selectBrush();
  auto reset = [&] {
    b.canvas->clearUndoRedoStack();
    b.canvas->getLayer(0)->clear();
  };
  b.play(state.range(0) != 0);  // untimed: the drawables, tiles and buffers a first stroke makes
  reset();
  const uint64_t presented = b.canvas->metalLayer()->presentedCount();
  const Switches before = switches();
  for (auto _ : state) {
    b.play(state.range(0) != 0);
    state.PauseTiming();
    const size_t steps = tra_manager_get_undo_count(b.canvas->undoManager());
    if (steps != 1) {
      state.SkipWithError(("the stroke made " + std::to_string(steps) + " undo steps, not one").c_str());
      break;
    }
    reset();
    state.ResumeTiming();
  }
  const Switches after = switches();
  MTLSetSynchronousExecution(true);
  const double strokes = double(std::max<int64_t>(state.iterations(), 1));
  // Context switches per stroke (the reset between strokes counted too).
  state.counters["sleeps"] = (after.voluntary - before.voluntary) / strokes;
  state.counters["preempted"] = (after.involuntary - before.involuntary) / strokes;
  // Frames presented per stroke (the input alone presents once, after lift-off).
  state.counters["frames"] =
      double(b.canvas->metalLayer()->presentedCount() - presented) / double(std::max<int64_t>(state.iterations(), 1));
}

void BM_StrokeReplaySameSamples(benchmark::State& state) {
  Bench& b = bench(kW, kH);
  IMCompositor comp;
  comp.resize(CGSizeMake(kW, kH), SketchView::kTileSize);
  IMLayer ink(CGSizeMake(kW, kH), SketchView::kTileSize);
  ink.setVisible(true);
  auto params = std::make_shared<BrushStrokeParams>();
  params->setCanvasSize(CGSizeMake(kW, kH));
  params->setCanvasScale(1);
  params->setStage(comp.stage());
  params->setColor(UIColor::colorWithRed(0.12, 0.22, 0.6, 1));
  auto brush = std::make_shared<BrushAirbrush>("");
  configure(*brush);
  brush->setStrokeParams(params);
  for (auto _ : state) {
    benchmark::DoNotOptimize(stroke_replay_feed(*brush, b.samples, kPerEvent));
    comp.applyBufferToLayer(ink, params->blendMode(), params->color(), brush->getOpacity());
    comp.stage()->clear();
    state.PauseTiming();
    ink.clear();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_CanvasInputStroke)
    ->ArgNames({"frames", "w", "h", "gpu_thread"})
    ->Args({1, kW, kH, 0})
    ->Args({0, kW, kH, 0})
    ->Args({1, 4096, 4096, 0})
    ->Args({0, 4096, 4096, 0})
    ->Args({1, kW, kH, 1})
    ->Args({0, kW, kH, 1})
    ->Args({1, 4096, 4096, 1})
    ->Args({0, 4096, 4096, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_StrokeReplaySameSamples)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
