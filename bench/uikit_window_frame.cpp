// A pointer stroke on a 2732 x 2048 canvas, from event to the desktop
// window's pixels: a touch-down, 1,000 move events (3 coalesced samples and
// the touch's own each) through the window, the desktop view and the stamp
// brush, a frame after every event (the brush's update, the composite of
// what it changed, the present), and after every frame the window's pixels
// brought up to date where they changed (UIWindowFrame: what a desktop
// window copies to the screen); then lift-off. In the same run, the
// reference: the same events replayed headless, a frame after each, with
// nothing shown. Both on one thread, per second of process CPU time; the
// counter "us_per_event" is main-thread time per move event.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/InputSamples.h"
#include "bench/desktop_bench.h"
#include "canvas/tra_manager.h"
#include "platform/dispatch/run_loop.h"
#include "platform/uikit/UIWindowFrame.h"
#include "raster/IMLayer.h"

namespace {

constexpr uint32_t kW = 2732, kH = 2048;
constexpr int kEvents = 1000, kPerEvent = 4;

std::vector<InputSample> pointerWave() {
  std::vector<InputSample> samples;
  for (int i = 0; i <= kEvents * kPerEvent; i++) {
    InputSample s;
    s.x = 150 + i * 0.6f;
    s.y = 1024 + 600 * std::sin(i * 0.004f);
    s.t = i / 120.0;
    samples.push_back(s);
  }
  return samples;
}

struct WindowBench : DesktopBench {
  std::vector<InputSample> samples = pointerWave();
  UIWindowFrame frame{window};
  WindowBench() : DesktopBench("inkmoor-bench-window-frame", kW, kH, 2) {
    selectBrush();
  }
  UITouch::Sample at(size_t i) const {
    UITouch::Sample s = UITouchInjector::sampleAt(CGPointMake(samples[i].x, samples[i].y), samples[i].t);
    s.force = 0;  // the mouse: a finger of force 0
    return s;
  }
  void turn(bool show) {
    im_run_loop_drain();
    if (!show) return;
    const CGRect r = frame.update();
    if (!CGRectIsNull(r)) area += r.size.width * r.size.height;
  }
  double area = 0;  // window pixels brought up to date
  void play(bool show) {
    injector->send({input(UITouchPhaseBegan, at(0))}, samples[0].t);
    turn(show);
    for (int e = 0; e < kEvents; e++) {
      UITouchInjector::Input move = input(UITouchPhaseMoved, at(size_t(e + 1) * kPerEvent));
      for (int k = 1; k < kPerEvent; k++) move.coalesced.push_back(at(size_t(e) * kPerEvent + k));
      injector->send({move}, move.sample.timestamp);
      turn(show);
    }
    const UITouch::Sample last = at(samples.size() - 1);
    injector->send({input(UITouchPhaseEnded, last)}, last.timestamp + 0.001);
    turn(show);
  }
};

WindowBench& bench() {
  static WindowBench* b = new WindowBench();
  return *b;
}

void BM_PointerStrokeToWindow(benchmark::State& state) {
  WindowBench& b = bench();
  const bool show = state.range(0) != 0;
  auto reset = [&] {
    b.canvas->clearUndoRedoStack();
    b.canvas->getLayer(0)->clear();
    b.turn(show);
  };
  b.play(show);  // untimed: what a first stroke and a first whole window make
  reset();
  const uint64_t paintsBefore = b.frame.treePaints();
  b.area = 0;
  for (auto _ : state) {
    b.play(show);
    state.PauseTiming();
    const double area = b.area;
    if (tra_manager_get_undo_count(b.canvas->undoManager()) != 1) state.SkipWithError("the stroke made no step");
    reset();
    b.area = area;
    state.ResumeTiming();
  }
  state.counters["us_per_event"] =
      benchmark::Counter(double(kEvents) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  if (show) state.counters["px_per_event"] = b.area / double(state.iterations()) / kEvents;
  if (show) state.counters["tree_paints"] = double(b.frame.treePaints() - paintsBefore) / double(state.iterations());
}

BENCHMARK(BM_PointerStrokeToWindow)
    ->ArgNames({"window"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace
