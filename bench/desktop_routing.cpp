// The working area's touch routing on the drawing path: a recorded stroke
// (a touch-down, 1,000 move events of 4 samples each, lift-off) played
// through a window into the desktop view, which routes it to the canvas's
// input; in the same run, the same events through the same window to a
// plain view that hands every touch straight to the canvas's input (the
// canvas input benchmark's path without the routing). Both end in the
// stamp brush on a 1024 x 768 canvas with no frame until lift-off, on one
// thread, rated per second of process CPU time. Allocations are counted
// per move event (operator new) for both paths: the routing adds none.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "bench/desktop_bench.h"
#include "canvas/tra_manager.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "raster/IMLayer.h"

// The counting operator new below pairs with free in operator delete, which
// GCC takes for a mismatch where it inlines both.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
std::atomic<uint64_t> g_allocations{0};
}

void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

constexpr CGFloat kW = 1024, kH = 768;
constexpr int kEvents = 1000, kPerEvent = 4;

// Every touch straight to the canvas's input, nothing routed.
class StraightView : public UIView {
 public:
  using UIView::UIView;
  std::weak_ptr<SketchView> canvas;
  void touchesBegan(const UITouchSet& t, const std::shared_ptr<UIEvent>&) override { canvas.lock()->inputBegan(t.front()); }
  void touchesMoved(const UITouchSet& t, const std::shared_ptr<UIEvent>& e) override {
    canvas.lock()->inputMoved(t.front(), e);
  }
  void touchesEnded(const UITouchSet& t, const std::shared_ptr<UIEvent>& e) override {
    canvas.lock()->inputEnded(t.front(), e);
  }
};

struct Bench : DesktopBench {
  std::vector<UITouch::Sample> samples;
  std::shared_ptr<StraightView> straight;
  Bench() : DesktopBench("inkmoor-bench-desktop-routing", kW, kH, 1) {
    selectBrush();
    straight = std::make_shared<StraightView>(window->bounds());
    straight->canvas = canvas;
    for (int i = 0; i <= kEvents * kPerEvent; i++)
      samples.push_back(UITouchInjector::sampleAt(
          CGPointMake(60 + i * 0.22, kH / 2 + 250 * std::sin(i * 0.004)), i / 120.0));
    im_run_loop_drain();
  }
  // Plays the stroke; returns the allocations made while the moves were sent.
  uint64_t play() {
    injector->send({input(UITouchPhaseBegan, samples[0])}, samples[0].timestamp);
    std::vector<UITouchInjector::Input> move{input(UITouchPhaseMoved, samples[0])};
    move[0].coalesced.reserve(kPerEvent);
    uint64_t allocations = 0;
    for (int e = 0; e < kEvents; e++) {
      move[0].sample = samples[size_t(e + 1) * kPerEvent];
      move[0].coalesced.assign(samples.begin() + e * kPerEvent + 1, samples.begin() + (e + 1) * kPerEvent);
      const uint64_t before = g_allocations.load(std::memory_order_relaxed);
      injector->send(move, move[0].sample.timestamp);
      allocations += g_allocations.load(std::memory_order_relaxed) - before;
    }
    const UITouch::Sample& last = samples.back();
    injector->send({input(UITouchPhaseEnded, last)}, last.timestamp + 0.001);
    im_run_loop_drain();
    return allocations;
  }
};

Bench& bench() {
  static Bench* b = new Bench;
  return *b;
}

void run(benchmark::State& state, bool throughDesktop, bool taps = true) {
  Bench& b = bench();
  for (const char* key : {"gesture-two", "gesture-three", "gesture-four"})
    NSUserDefaults::standardUserDefaults()->setObject(NSAny::string(taps ? "undo" : "none"), key);
  b.desktop->defaultsChanged();
  if (throughDesktop)
    b.straight->removeFromSuperview();
  else
    b.window->addSubview(b.straight);
  uint64_t allocations = 0, strokes = 0;
  for (auto _ : state) {
    allocations += b.play();
    strokes++;
    state.PauseTiming();
    if (tra_manager_get_undo_count(b.canvas->undoManager()) != 1) state.SkipWithError("the stroke made no step");
    b.canvas->clearUndoRedoStack();
    b.canvas->getLayer(0)->clear();
    state.ResumeTiming();
  }
  state.counters["allocs_per_event"] = double(allocations) / double(strokes * kEvents);
}

void BM_StrokeThroughDesktopView(benchmark::State& state) { run(state, true); }
void BM_StrokeStraightToCanvasInput(benchmark::State& state) { run(state, false); }
// Without the finger-tap recognisers, which see every touch of the view.
void BM_StrokeThroughDesktopViewNoTaps(benchmark::State& state) { run(state, true, false); }

BENCHMARK(BM_StrokeThroughDesktopView)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5);
BENCHMARK(BM_StrokeStraightToCanvasInput)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5);
BENCHMARK(BM_StrokeThroughDesktopViewNoTaps)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5);

}  // namespace
