// Saving a 2048 x 2048 drawing of 8 stroke layers into its slot folder,
// from the call to the completion (thumbnail, statistics, settings, the 8
// layer PNGs encoded in parallel, each written and flushed to disk), at one
// worker rated per second of process CPU time and at all cores in wall
// time. In the same run, the reference: libpng at its default settings
// (zlib level 6, adaptive filters) writing the same 8 layers' straight RGBA
// rows, ready in memory, one file after another.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/canvas_bench.h"
#include "bench/metal_bench.h"
#include "canvas/SketchView.h"
#include "documents/SketchSaveSlots.h"
#include "platform/dispatch/run_loop.h"
#include "platform/metal/metal_execution.h"
#include "raster/IMLayer.h"

namespace {

constexpr uint32_t kW = 2048, kH = 2048, kLayers = 8;
constexpr size_t kPixels = size_t{kW} * kH;

struct Bench {
  std::shared_ptr<SketchView> canvas;
  std::shared_ptr<Slot> slot;
  std::string folder;
  std::vector<std::vector<uint8_t>> rows;  // straight RGBA, top row first, per layer
  Bench() {
    folder = canvas_bench_scratch("inkmoor-bench-save-" + std::to_string(getpid()), kW, kH);
    canvas = SketchView::create();
    canvas->newSketch(CGSizeMake(kW, kH));
    while (canvas->layerCount() < kLayers) canvas->addLayer();
    for (uint32_t i = 0; i < kLayers; ++i) {
      canvas_bench_paint_bands(*canvas, i, kW, kH);
      auto layer = canvas->getLayer(i);
      rows.emplace_back(kPixels * 4);
      uint8_t* out = rows.back().data();
      layer->exportRowsWithBlock([&](uint32_t row, const uint8_t* rgba) { std::copy_n(rgba, kW * 4, out + row * kW * 4); },
                                 true, true);
    }
    canvas->setNeedsDisplay();
    im_run_loop_drain();
    auto slots = SketchSaveSlots::sharedSlots();
    slot = slots->newSlot();
    slots->saveChanges();
  }
};

Bench& bench() {
  static Bench* b = new Bench;
  return *b;
}

void BM_SaveToSlot(benchmark::State& state) {
  Bench& b = bench();
  MTLSetWorkerCount(MTLBenchWorkers(state));
  for (auto _ : state) {
    bool done = false;
    b.canvas->saveToObject(b.slot, [&] { done = true; });
    if (!im_run_loop_run_until([&] { return done; }, 600)) state.SkipWithError("the save never completed");
  }
  MTLSetWorkerCount(0);
  uint64_t bytes = 0;
  for (uint32_t i = 0; i < kLayers; ++i) bytes += std::filesystem::file_size(b.slot->path() + "/" + std::to_string(i) + ".png");
  state.counters["png_MB"] = double(bytes) / 1e6;
}
MTL_BENCH_BOTH(BM_SaveToSlot, benchmark::kMillisecond);

// Reference: libpng defaults, the layers one after another on one thread.
void BM_LibpngDefaultsLayers(benchmark::State& state) {
  Bench& b = bench();
  uint64_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (uint32_t i = 0; i < kLayers; ++i) {
      const std::string path = b.folder + "/ref" + std::to_string(i) + ".png";
      if (!canvas_bench_write_png(path, b.rows[i].data(), kW, kH)) state.SkipWithError("libpng failed");
      bytes += std::filesystem::file_size(path);
    }
  }
  state.counters["png_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_LibpngDefaultsLayers)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_LibpngDefaultsLayers)->Unit(benchmark::kMillisecond)->UseRealTime()->Name("BM_LibpngDefaultsLayers/wall");

}  // namespace
