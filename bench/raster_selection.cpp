// Selection and layer passes on a canvas of 2048 × 1536 (8 × 6 tiles):
// the outline pass after rasterizing an ellipse, growing by 4 pixels, the
// stored form and its restore, and a whole-layer write and bounds scan.
#include <benchmark/benchmark.h>

#include <vector>

#include "gpu/im_cocoa.h"
#include "platform/metal/metal_execution.h"
#include "raster/IMLayer.h"
#include "raster/IMSelection.h"
#include "raster/im_raster_retain.h"

namespace {

const CGSize kCanvas = CGSizeMake(2048, 1536);

void start() {
  static bool started = [] {
    im_raster_retain();
    MTLSetSynchronousExecution(true);
    return true;
  }();
  (void)started;
}

CGPathRef ellipse() {
  auto p = CGPathCreateMutable();
  CGPathAddEllipseInRect(p, nullptr, CGRectMake(200, 150, 1600, 1200));
  return p;
}

void BM_SelectionAddEllipse(benchmark::State& state) {
  start();
  IMSelection s(kCanvas, 256);
  CGPathRef path = ellipse();
  for (auto _ : state) {
    s.setPath(path);
    benchmark::DoNotOptimize(s.bounds());
  }
}
BENCHMARK(BM_SelectionAddEllipse)->Unit(benchmark::kMillisecond);

void BM_SelectionExpand(benchmark::State& state) {
  start();
  IMSelection s(kCanvas, 256);
  CGPathRef path = ellipse();
  for (auto _ : state) {
    state.PauseTiming();
    s.setPath(path);
    state.ResumeTiming();
    s.expand(4);
  }
}
BENCHMARK(BM_SelectionExpand)->Unit(benchmark::kMillisecond);

void BM_SelectionStoreRestore(benchmark::State& state) {
  start();
  IMSelection s(kCanvas, 256), t(kCanvas, 256);
  s.setPath(ellipse());
  for (auto _ : state) {
    tra_action* a = tra_action_create("selection");
    s.storeToAction(a);
    t.restoreFromAction(a);
    tra_action_destroy(a);
  }
}
BENCHMARK(BM_SelectionStoreRestore)->Unit(benchmark::kMillisecond);

void BM_LayerSetBitsAndBounds(benchmark::State& state) {
  start();
  IMLayer layer(kCanvas, 256);
  std::vector<uint32_t> pixels(size_t(kCanvas.width * kCanvas.height), 0xff336699u);
  for (auto _ : state) {
    layer.setBits(pixels.data(), CGRectMake(0, 0, kCanvas.width, kCanvas.height));
    benchmark::DoNotOptimize(layer.getBounds());
  }
}
BENCHMARK(BM_LayerSetBitsAndBounds)->Unit(benchmark::kMillisecond);

}  // namespace
