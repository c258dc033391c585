// The debug panel's stroke bench on a 2048 x 1536 canvas with the stamp
// brush: its 32 strokes sent from a worker thread through the main queue
// (moves queued, each stroke's end waited for), without the pauses between
// moves, while the main thread runs its loop; and, in the same run, the
// reference: the same points handed to the canvas input directly on the
// main thread with no queue hops. Wall time, since the bench uses two
// threads. The aim is the queued run within 1.2x of the direct one.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "app/IMDebugPanel.h"
#include "app/IMDebugTouch.h"
#include "bench/desktop_bench.h"
#include "brushes/BrushAirbrush.h"
#include "brushes/settings/BrushAirbrushSettings.h"
#include "canvas/tra_manager.h"
#include "platform/base/im_clock.h"
#include "platform/dispatch/dispatch.h"
#include "platform/dispatch/run_loop.h"
#include "raster/IMLayer.h"

namespace {

constexpr uint32_t kW = 2048, kH = 1536;

DesktopBench& bench() {
  static DesktopBench* b = nullptr;
  if (!b) {
    b = new DesktopBench("inkmoor-bench-stroke-bench", kW, kH, 2);
    b->canvas->setTool(SketchView::kToolBrush);
    auto brush = std::make_shared<BrushAirbrush>("");
    brush->settings()->setSize(8);
    brush->onSettingsApply();
    Brush::sharedSelect(brush);
  }
  return *b;
}

void reset(DesktopBench& b) {
  b.canvas->clearUndoRedoStack();
  b.canvas->getLayer(0)->clear();
}

void BM_StrokeBenchThroughTheMainQueue(benchmark::State& state) {
  DesktopBench& b = bench();
  auto canvas = b.canvas;
  IMStrokeBenchInput input{
      [canvas](const std::shared_ptr<UITouch>& t) { canvas->inputBegan(t); },
      [canvas](const std::shared_ptr<UITouch>& t) { canvas->inputMoved(t, nullptr); },
      [canvas](const std::shared_ptr<UITouch>& t) { canvas->inputEnded(t, nullptr); },
  };
  // The bench's progress lines go to /dev/null while it runs.
  std::fflush(stdout);
  const int console = dup(1), quiet = open("/dev/null", O_WRONLY);
  dup2(quiet, 1);
  for (auto _ : state) {
    std::atomic<bool> done{false};
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] {
      IMDebugPanel::runStrokeBench(CGSizeMake(kW, kH), input, 0);
      done = true;
    });
    im_run_loop_run_until([&] { return done.load(); }, 3600);
    im_run_loop_drain();
    state.PauseTiming();
    if (tra_manager_get_undo_count(b.canvas->undoManager()) == 0) state.SkipWithError("no strokes");
    reset(b);
    state.ResumeTiming();
  }
  std::fflush(stdout);
  dup2(console, 1);
  close(console);
  close(quiet);
}

void BM_StrokeBenchPointsDirect(benchmark::State& state) {
  DesktopBench& b = bench();
  auto canvas = b.canvas;
  for (auto _ : state) {
    IMDebugPanel::strokeBenchPoints(CGSizeMake(kW, kH), [&](int, IMStrokeBenchPhase phase, CGPoint at) {
      std::shared_ptr<UITouch> touch = IMDebugTouch::make(at, im_clock_now());
      if (phase == IMStrokeBenchBegan) canvas->inputBegan(touch);
      if (phase == IMStrokeBenchMoved) canvas->inputMoved(touch, nullptr);
      if (phase == IMStrokeBenchEnded) canvas->inputEnded(touch, nullptr);
    });
    im_run_loop_drain();
    state.PauseTiming();
    if (tra_manager_get_undo_count(b.canvas->undoManager()) == 0) state.SkipWithError("no strokes");
    reset(b);
    state.ResumeTiming();
  }
}

BENCHMARK(BM_StrokeBenchPointsDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_StrokeBenchThroughTheMainQueue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
