// Frames of the canvas view: a 2048 x 1536 canvas of 8 visible layers
// (varied premultiplied pixels, Normal, opacity 1), marked dirty and drawn
// (composite of the region, present of the canvas texture, GPU work
// awaited), once whole and once for a 64 x 64 dirty rectangle; at one
// worker (rated per second of process CPU time) and at all cores (wall
// time). The 64 x 64 frame once more with a stroke on the stage (dabs
// across the rectangle, on the active layer, through the airbrush at its
// default opacity): the layers below the active one may then be kept, the
// active layer with the stage and those above it are drawn. In the same run, on one thread:
//  - pixman compositing the same layers over white (fill, then each layer
//    OVER), the reference for the whole frame;
//  - memcpy of the canvas (12 MB), once between the same two buffers
//    (which a large cache may hold) and once into two buffers taken in
//    turn, as frames take the layer's free drawables; and memcpy of the
//    small frame's 64 x 64 pixels, row by row out of the canvas.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/canvas_bench.h"
#include "brushes/BrushAirbrush.h"
#include "bench/metal_bench.h"
#include "canvas/SketchView.h"
#include "platform/metal/metal_execution.h"
#include "raster/IMCompositor.h"
#include "raster/IMLayer.h"
#include "raster/IMStage.h"

namespace {

constexpr uint32_t kW = 2048, kH = 1536, kLayers = 8;
constexpr size_t kCanvasBytes = size_t{kW} * kH * 4;

struct Bench {
  std::vector<std::vector<uint32_t>> pixels;
  std::shared_ptr<SketchView> canvas;
  std::vector<uint32_t> target = std::vector<uint32_t>(size_t{kW} * kH);
  std::vector<uint32_t> target2 = std::vector<uint32_t>(size_t{kW} * kH);
  Bench() {
    canvas = CanvasBenchCreate("inkmoor-bench-canvas-frames", kW, kH);
    while (canvas->layerCount() < kLayers) canvas->addLayer();
    for (uint32_t i = 0; i < kLayers; ++i) {
      pixels.push_back(MTLBenchRandomPixels(size_t{kW} * kH, i + 1));
      canvas->getLayer(i)->setBits(pixels.back().data(), CGRectMake(0, 0, kW, kH));
    }
  }
};

Bench& bench() {
  static Bench* b = new Bench;
  return *b;
}

// Frames marking `dirty` as changed; with `other` too, the two in turn.
void frames(benchmark::State& state, CGRect dirty, CGRect other = CGRectNull) {
  Bench& b = bench();
  if (b.canvas->getCanvasSize().width != kW || b.canvas->layerCount() != kLayers) {
    state.SkipWithError("the canvas is not 2048 x 1536 with 8 layers");
    return;
  }
  MTLSetWorkerCount(MTLBenchWorkers(state));
  const uint64_t before = b.canvas->metalLayer()->presentedCount();
  bool second = false;
  for (auto _ : state) {
    if (CGRectIsNull(dirty)) {
      b.canvas->setNeedsDisplay();
    } else {
      b.canvas->setNeedsDisplayInRect(second ? other : dirty);
      second = !second && !CGRectIsNull(other);
    }
    b.canvas->drawIfNeeded();
    MTLWaitUntilIdle();
  }
  MTLSetWorkerCount(0);
  if (b.canvas->metalLayer()->presentedCount() - before != uint64_t(state.iterations()))
    state.SkipWithError("a frame was not presented");
}

void BM_WholeFrame(benchmark::State& state) { frames(state, CGRectNull); }

void BM_SmallFrame(benchmark::State& state) { frames(state, CGRectMake(1000, 700, 64, 64)); }

// The same region and the one beside it in turn: the canvas texture never
// already holds the region a frame redraws from the frame before, so every
// frame copies its 64 x 64 pixels from the kept composites. A drawable,
// presented every third frame, is stale in both regions.
void BM_SmallFrameCopying(benchmark::State& state) {
  frames(state, CGRectMake(1000, 700, 64, 64), CGRectMake(1064, 700, 64, 64));
}

// A stroke on the stage for the length of one benchmark: dabs of a soft
// round nib along the small frame's rectangle (coverage in half floats, as
// a brush leaves it) and a brush whose opacity shows them.
class StrokeOnStage {
 public:
  StrokeOnStage(SketchView& canvas, CGRect rect) : _stage(*canvas.compositor()->stage()) {
    std::vector<uint8_t> nib(33 * 33);
    for (int y = 0; y < 33; ++y)
      for (int x = 0; x < 33; ++x) {
        const int d2 = (x - 16) * (x - 16) + (y - 16) * (y - 16);
        nib[size_t(y * 33 + x)] = uint8_t(d2 >= 256 ? 0 : 255 - d2 * 255 / 256);
      }
    const uint8_t* levels[1] = {nib.data()};
    _nib = IMStage::stampCreateFromBytes(levels, 1, 33, 33, false);
    for (int i = 0; i <= 8; ++i) {
      const double t = i / 8.0;
      _stage.stamp(_nib, 0.6f, float(rect.origin.x + t * rect.size.width),
                   float(rect.origin.y + t * rect.size.height), CGSizeMake(1.5, 1.5), 0);
    }
    _stage.flush();
    _previous = Brush::sharedInstance();
    Brush::sharedSelect(std::make_shared<BrushAirbrush>(""));
  }
  ~StrokeOnStage() {
    _stage.clear();
    _stage.setBufferRect(CGRectNull);
    _stage.stampFree(_nib);
    Brush::sharedSelect(_previous);
  }
  bool shows() const {
    return !CGRectIsNull(_stage.bufferRect()) && Brush::sharedInstance()->getOpacity() > 0;
  }

 private:
  IMStage& _stage;
  uint32_t _nib = 0;
  std::shared_ptr<Brush> _previous;
};

void BM_SmallStrokeFrame(benchmark::State& state) {
  const CGRect rect = CGRectMake(1000, 700, 64, 64);
  StrokeOnStage stroke(*bench().canvas, rect);
  if (!stroke.shows()) {
    state.SkipWithError("the stroke does not show");
    return;
  }
  frames(state, rect);
  state.counters["active_layer"] = double(bench().canvas->activeLayer());
}

void BM_PixmanOverWhite(benchmark::State& state) {
  Bench& b = bench();
  CanvasBenchPixmanOverWhite(state, b.pixels, b.target.data(), kW, kH);
}

void BM_MemcpyCanvas(benchmark::State& state) {
  Bench& b = bench();
  for (auto _ : state) {
    std::memcpy(b.target.data(), b.pixels[0].data(), kCanvasBytes);
    benchmark::DoNotOptimize(b.target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kCanvasBytes));
}

void BM_MemcpyCanvasAlternating(benchmark::State& state) {
  Bench& b = bench();
  bool second = false;
  for (auto _ : state) {
    std::memcpy((second ? b.target2 : b.target).data(), b.pixels[0].data(), kCanvasBytes);
    second = !second;
    benchmark::DoNotOptimize(b.target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kCanvasBytes));
}

void BM_Memcpy64(benchmark::State& state) {
  Bench& b = bench();
  for (auto _ : state) {
    for (uint32_t y = 700; y < 764; ++y)
      std::memcpy(&b.target[size_t{y} * kW + 1000], &b.pixels[0][size_t{y} * kW + 1000], 64 * 4);
    benchmark::DoNotOptimize(b.target.data());
    benchmark::ClobberMemory();
  }
}

MTL_BENCH_BOTH(BM_WholeFrame, benchmark::kMillisecond);
MTL_BENCH_BOTH(BM_SmallFrame, benchmark::kMicrosecond);
MTL_BENCH_BOTH(BM_SmallFrameCopying, benchmark::kMicrosecond);
MTL_BENCH_BOTH(BM_SmallStrokeFrame, benchmark::kMicrosecond);
BENCHMARK(BM_PixmanOverWhite)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_MemcpyCanvas)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_MemcpyCanvasAlternating)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Memcpy64)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace
