// A stroke's undo step on a 2048 x 1536 canvas: recording the 12 tiles a
// stroke's rectangle meets (`undoStore`, the rectangle snapshot LZ4-packing
// each tile) and undoing it (packing the same tiles as the redo step and
// unpacking the stored ones into the layer). Each runs rated per second of
// process CPU time (the work of all threads: the one-thread cost) and per
// second of wall time (the tiles spread over all cores). In the same run,
// on one thread, the references: LZ4 compressing the same 12 tiles, and
// compressing and decompressing them. The wall-time runs also time their
// reference on one thread themselves and report both medians per step
// ("step_wall_ms", "lz4_1thread_cpu_ms") and "lz4_over_step": above 1
// when a step on all cores takes less wall time than LZ4 alone takes CPU.
#include <benchmark/benchmark.h>
#include <lz4.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/canvas_bench.h"
#include "canvas/SketchView.h"
#include "canvas/tra_manager.h"
#include "platform/base/im_thread.h"
#include "platform/foundation/ns_paths.h"
#include "platform/foundation/im_device.h"
#include "raster/IMLayer.h"

namespace {

constexpr uint32_t kW = 2048, kH = 1536, kTile = 256;
constexpr size_t kTileBytes = size_t{kTile} * kTile * 4;
// Columns 1-4, rows 1-3 of the 8 x 6 grid.
const CGRect kStroke = CGRectMake(300, 300, 800, 600);

// Premultiplied pixels like painted content: smooth colour fields with
// grain, alpha varying over the canvas.
std::vector<uint32_t> painted_pixels() {
  std::vector<uint32_t> px(size_t{kW} * kH);
  uint32_t grain = 2463534242u;
  for (uint32_t y = 0; y < kH; y++) {
    for (uint32_t x = 0; x < kW; x++) {
      grain ^= grain << 13, grain ^= grain >> 17, grain ^= grain << 5;
      const uint32_t a = 160 + uint32_t(95 * (0.5 + 0.5 * std::sin(x * 0.013 + y * 0.007)));
      const uint32_t r = (uint32_t(128 + 120 * std::sin(x * 0.01)) + (grain & 7)) * a / 255;
      const uint32_t g = (uint32_t(128 + 120 * std::cos(y * 0.012)) + ((grain >> 3) & 7)) * a / 255;
      const uint32_t b = (uint32_t((x + y) / 16 % 256) + ((grain >> 6) & 3)) * a / 255;
      px[size_t(y) * kW + x] = a << 24 | std::min(r, a) << 16 | std::min(g, a) << 8 | std::min(b, a);
    }
  }
  return px;
}

struct Bench {
  std::shared_ptr<SketchView> canvas;
  std::vector<std::vector<char>> tiles;  // the 12 tiles, packed rows
  Bench() {
    canvas_bench_start("inkmoor-bench-stroke-undo", kW, kH);
    canvas = SketchView::create();
    const std::vector<uint32_t> px = painted_pixels();
    canvas->getLayer(0)->setBits(px.data(), CGRectMake(0, 0, kW, kH));
    canvas->setActiveLayer(0);
    for (uint32_t ty = 1; ty <= 3; ty++) {
      for (uint32_t tx = 1; tx <= 4; tx++) {
        std::vector<char> tile(kTileBytes);
        for (uint32_t row = 0; row < kTile; row++)
          std::memcpy(&tile[size_t(row) * kTile * 4], &px[size_t(ty * kTile + row) * kW + tx * kTile], kTile * 4);
        tiles.push_back(std::move(tile));
      }
    }
  }
};

Bench& bench() {
  static Bench* b = new Bench;
  return *b;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Wall milliseconds of one call.
template <class F>
double wall_ms(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

std::vector<std::vector<char>> compress_all(const std::vector<std::vector<char>>& tiles);
void decompress_all(const std::vector<std::vector<char>>& blocks, std::vector<std::vector<char>>& out);

// The reference's median CPU time on this thread: packing the 12 tiles,
// and unpacking them too when `unpack`.
double reference_cpu_ms(bool unpack) {
  Bench& b = bench();
  std::vector<std::vector<char>> out(12, std::vector<char>(kTileBytes));
  std::vector<double> ms;
  for (int i = 0; i < 15; i++) {
    const double t0 = thread_cpu_ms();
    const std::vector<std::vector<char>> blocks = compress_all(b.tiles);
    if (unpack) decompress_all(blocks, out);
    ms.push_back(thread_cpu_ms() - t0);
  }
  return median(ms);
}

void compare_counters(benchmark::State& state, const std::vector<double>& stepMs, bool unpack) {
  const double step = median(stepMs), reference = reference_cpu_ms(unpack);
  state.counters["step_wall_ms"] = step;
  state.counters["lz4_1thread_cpu_ms"] = reference;
  state.counters["lz4_over_step"] = step > 0 ? reference / step : 0;
}

void stroke_record(benchmark::State& state, bool compare) {
  Bench& b = bench();
  std::vector<double> ms;
  for (auto _ : state) {
    ms.push_back(wall_ms([&] { b.canvas->undoStore(kStroke, "Pen"); }));
    state.PauseTiming();
    b.canvas->clearUndoRedoStack();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 12 * int64_t(kTileBytes));
  if (compare) compare_counters(state, ms, false);
}

void BM_StrokeRecord(benchmark::State& state) { stroke_record(state, false); }
void BM_StrokeRecordWall(benchmark::State& state) { stroke_record(state, true); }

// Undo and redo of the step alternate; each packs 12 tiles and unpacks 12.
void stroke_undo(benchmark::State& state, bool compare) {
  Bench& b = bench();
  b.canvas->clearUndoRedoStack();
  b.canvas->undoStore(kStroke, "Pen");
  bool undo = true;
  std::vector<double> ms;
  for (auto _ : state) {
    ms.push_back(wall_ms([&] {
      if (undo) {
        b.canvas->undo();
      } else {
        b.canvas->redo();
      }
    }));
    undo = !undo;
  }
  if (tra_manager_get_undo_count(b.canvas->undoManager()) + tra_manager_get_redo_count(b.canvas->undoManager()) != 1)
    state.SkipWithError("the step was lost");
  b.canvas->clearUndoRedoStack();
  state.SetBytesProcessed(int64_t(state.iterations()) * 12 * int64_t(kTileBytes));
  if (compare) compare_counters(state, ms, true);
}

void BM_StrokeUndo(benchmark::State& state) { stroke_undo(state, false); }
void BM_StrokeUndoWall(benchmark::State& state) { stroke_undo(state, true); }

std::vector<std::vector<char>> compress_all(const std::vector<std::vector<char>>& tiles) {
  std::vector<std::vector<char>> out;
  std::vector<char> scratch(size_t{unsigned(LZ4_compressBound(int{kTileBytes}))});
  for (const auto& t : tiles) {
    const int n = LZ4_compress_default(t.data(), scratch.data(), int(kTileBytes), int(scratch.size()));
    out.emplace_back(scratch.data(), scratch.data() + n);
  }
  return out;
}

void BM_Lz4Compress12(benchmark::State& state) {
  Bench& b = bench();
  for (auto _ : state) benchmark::DoNotOptimize(compress_all(b.tiles));
  state.SetBytesProcessed(int64_t(state.iterations()) * 12 * int64_t(kTileBytes));
}

// Decompressing into 12 tiles of their own, as an undo writes 12 layer tiles.
void decompress_all(const std::vector<std::vector<char>>& blocks, std::vector<std::vector<char>>& out) {
  for (size_t i = 0; i < blocks.size(); i++) {
    LZ4_decompress_safe(blocks[i].data(), out[i].data(), int(blocks[i].size()), int(kTileBytes));
    benchmark::DoNotOptimize(out[i].data());
  }
}

void BM_Lz4CompressDecompress12(benchmark::State& state) {
  Bench& b = bench();
  std::vector<std::vector<char>> out(12, std::vector<char>(kTileBytes));
  for (auto _ : state) decompress_all(compress_all(b.tiles), out);
  state.SetBytesProcessed(int64_t(state.iterations()) * 12 * int64_t(kTileBytes));
}

BENCHMARK(BM_StrokeRecord)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Name("StrokeRecord/cpu");
BENCHMARK(BM_StrokeRecordWall)->Unit(benchmark::kMillisecond)->UseRealTime()->Name("StrokeRecord/wall");
BENCHMARK(BM_StrokeUndo)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Name("StrokeUndo/cpu");
BENCHMARK(BM_StrokeUndoWall)->Unit(benchmark::kMillisecond)->UseRealTime()->Name("StrokeUndo/wall");
BENCHMARK(BM_Lz4Compress12)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Lz4CompressDecompress12)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
