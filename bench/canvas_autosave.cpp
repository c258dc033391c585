// The autosave of one stroke on a 2048 x 2048 drawing of 8 painted layers
// (512 tiles, all saved once before): per iteration a stroke's rectangle
// of new pixels on the active layer, meeting 12 tiles, then the timer's
// autosave, from its call on the main thread until the save queue has
// written and flushed the 12 tiles (LZ4) and the list. Two figures: the
// whole autosave in wall time and in process CPU time, and its main-thread
// part (the timer's call, which returns once the work is queued), in wall
// time with the main thread's CPU time as a counter. The save leaves the
// flush of its list's name (the folder) and the deletion of the files it no
// longer names to a sweep on a worker; "AutosaveWithSweep" waits for that
// too. In the same run, on one thread, the reference: LZ4 compressing the same 12 tiles' pixels and a
// plain write of each into a file of its own (no flush to the disk).
// "AutosaveOverReference" runs both in turn in each iteration and gives
// their ratios. "AutosaveOverListFlushedReference" does the same against a
// reference that also makes a file of the list's length durable the usual
// way: written to a temporary file, flushed, renamed over the last one,
// and the folder flushed; the same two flushes as the save's of the list
// and its folder. "AutosaveOverDurableReference" makes the reference's
// tiles durable too, as the save makes its tile files: each written over a
// file of its own kept from round to round, its write-out started as it is
// written, then each flushed (fdatasync); so that its ratios show what is
// left once both pay for the same cache flushes of the disk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <lz4.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/canvas_bench.h"
#include "canvas/AutosaveSweeper.h"
#include "canvas/SketchView.h"
#include "platform/dispatch/run_loop.h"
#include "raster/IMLayer.h"
#include "raster/SketchLayerTile.h"

namespace {

constexpr uint32_t kW = 2048, kH = 2048, kLayers = 8, kTile = 256, kActive = 3;
constexpr size_t kTileBytes = size_t{kTile} * kTile * 4;
// Columns 1-4, rows 2-4 of the 8 x 8 grid.
const CGRect kStroke = CGRectMake(300, 560, 800, 600);

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The stroke's pixels for round `round`: premultiplied ink whose colour
// moves from round to round, so every autosave writes new tile content.
std::vector<uint32_t> strokePixels(uint32_t round) {
  const uint32_t w = uint32_t(kStroke.size.width), h = uint32_t(kStroke.size.height);
  std::vector<uint32_t> px(size_t{w} * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      px[size_t(y) * w + x] = canvas_bench_band(round % 5, x + round * 7, y, h) | 0x10000000u;
  return px;
}

struct Bench {
  std::shared_ptr<SketchView> canvas;
  std::string folder;
  uint32_t round = 0;
  Bench() {
    folder = canvas_bench_scratch("inkmoor-bench-autosave-" + std::to_string(getpid()), kW, kH);
    canvas = SketchView::create();
    canvas->newSketch(CGSizeMake(kW, kH));
    while (canvas->layerCount() < kLayers) canvas->addLayer();
    for (uint32_t i = 0; i < kLayers; ++i) canvas_bench_paint_bands(*canvas, i, kW, kH);
    canvas->setActiveLayer(kActive);
    im_run_loop_drain();
    canvas->setAutoSaveEnabled(true);
    if (!canvas->autoSave()) std::abort();
  }
  // One stroke's change, as the canvas records it.
  void stroke() {
    const std::vector<uint32_t> px = strokePixels(round++);
    canvas->getLayer(kActive)->setBits(px.data(), kStroke);
    canvas->dirtyLayer(kActive);
  }
};

Bench& bench() {
  static Bench* b = new Bench;
  return *b;
}

// With `sweep`, until the sweep after the save is done.
void autosaveOneStroke(benchmark::State& state, bool sweep) {
  Bench& b = bench();
  double mainWall = 0, mainCpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b.stroke();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const double cpu = threadCpuSeconds();
    b.canvas->timerAutoSave();
    mainCpu += threadCpuSeconds() - cpu;
    mainWall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    b.canvas->flushQueue();
    if (sweep) AutosaveSweeper::shared().wait();
    if (b.canvas->changedSinceAutoSave() != 0) state.SkipWithError("the autosave did not write the stroke");
  }
  state.counters["main_wall_ms"] = 1e3 * mainWall / double(state.iterations());
  state.counters["main_cpu_ms"] = 1e3 * mainCpu / double(state.iterations());
}
void BM_AutosaveOneStroke(benchmark::State& state) { autosaveOneStroke(state, false); }
void BM_AutosaveWithSweep(benchmark::State& state) { autosaveOneStroke(state, true); }
BENCHMARK(BM_AutosaveOneStroke)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Name("AutosaveOneStroke/cpu");
BENCHMARK(BM_AutosaveOneStroke)->Unit(benchmark::kMillisecond)->UseRealTime()->Name("AutosaveOneStroke/wall");
BENCHMARK(BM_AutosaveWithSweep)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Name("AutosaveWithSweep/cpu");
BENCHMARK(BM_AutosaveWithSweep)->Unit(benchmark::kMillisecond)->UseRealTime()->Name("AutosaveWithSweep/wall");

// The main-thread part alone, as manual time: the timer's call.
void BM_AutosaveMainThread(benchmark::State& state) {
  Bench& b = bench();
  double cpu = 0;
  for (auto _ : state) {
    b.stroke();
    const auto start = std::chrono::steady_clock::now();
    const double before = threadCpuSeconds();
    b.canvas->timerAutoSave();
    cpu += threadCpuSeconds() - before;
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    b.canvas->flushQueue();
  }
  state.counters["main_cpu_ms"] = 1e3 * cpu / double(state.iterations());
}
BENCHMARK(BM_AutosaveMainThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Name("AutosaveMainThread");

// The stroke's tiles as the autosave stores them: rows top-down, R and
// B of the layer's BGRA swapped.
std::vector<std::vector<char>> strokeTiles(Bench& b) {
  std::vector<std::vector<char>> tiles;
  const IMLayer::TileGrid grid = b.canvas->getLayer(kActive)->tileGrid();
  for (uint32_t ty = 2; ty <= 4; ++ty) {
    for (uint32_t tx = 1; tx <= 4; ++tx) {
      SketchLayerTile& source = *grid[tx + ty * (kW / kTile)];
      source.syncCpuIfDirty();
      uint32_t stride = 0;
      const auto* bits = static_cast<const char*>(source.lockBitsWithStride(&stride));
      std::vector<char> tile(kTileBytes);
      for (uint32_t y = 0; y < kTile; ++y) std::memcpy(&tile[size_t(y) * kTile * 4], bits + size_t(y) * stride, kTile * 4);
      source.unlockBits();
      for (size_t i = 0; i < kTileBytes; i += 4) std::swap(tile[i], tile[i + 2]);
      tiles.push_back(std::move(tile));
    }
  }
  return tiles;
}

// One round of the reference: each tile LZ4-compressed into `packed` and
// written into a new file (as the autosave's new tile ids are); false when
// a write failed. `bytes` gets the compressed total.
bool referenceRound(const Bench& b, const std::vector<std::vector<char>>& tiles, std::vector<char>& packed,
                    uint64_t round, size_t& bytes) {
  bool ok = true;
  bytes = 0;
  for (size_t i = 0; i < tiles.size(); ++i) {
    const int n = LZ4_compress_default(tiles[i].data(), packed.data(), int(kTileBytes), int(packed.size()));
    const std::string path = b.folder + "/ref-" + std::to_string(round) + "-" + std::to_string(i);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || n <= 0 || std::fwrite(packed.data(), 1, size_t(n), f) != size_t(n)) ok = false;
    if (f) std::fclose(f);
    bytes += size_t(n);
  }
  return ok;
}

// The reference's tiles as durable as the autosave's: each compressed tile
// written over its own file kept from round to round (cut to length), its
// write-out started at once, then all flushed and closed in turn; false
// when any step failed.
bool durableTilesRound(const Bench& b, const std::vector<std::vector<char>>& tiles, std::vector<char>& packed,
                       size_t& bytes) {
  bool ok = true;
  bytes = 0;
  std::vector<int> files;
  for (size_t i = 0; i < tiles.size(); ++i) {
    const int n = LZ4_compress_default(tiles[i].data(), packed.data(), int(kTileBytes), int(packed.size()));
    const std::string path = b.folder + "/ref-durable-" + std::to_string(i);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ok = ok && fd >= 0 && n > 0 && ::write(fd, packed.data(), size_t(n)) == n && ::ftruncate(fd, n) == 0;
    if (fd < 0) continue;
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);  // a hint: the flush below waits either way
    files.push_back(fd);
    bytes += size_t(n);
  }
  for (const int fd : files) {
    ok = ::fdatasync(fd) == 0 && ok;
    ::close(fd);
  }
  return ok;
}

void removeReferenceFiles(const Bench& b, size_t count, uint64_t round) {
  for (size_t i = 0; i < count; ++i)
    std::remove((b.folder + "/ref-" + std::to_string(round) + "-" + std::to_string(i)).c_str());
}

double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Reference: the stroke's 12 tiles (RGBA rows, as the autosave stores
// them) LZ4-compressed and written plainly, one file each, on one thread.
void BM_Lz4AndPlainWrite(benchmark::State& state) {
  Bench& b = bench();
  b.stroke();
  const std::vector<std::vector<char>> tiles = strokeTiles(b);
  std::vector<char> packed(static_cast<size_t>(LZ4_compressBound(static_cast<int>(kTileBytes))));
  size_t bytes = 0;
  uint64_t round = 0;
  for (auto _ : state) {
    ++round;
    if (!referenceRound(b, tiles, packed, round, bytes)) state.SkipWithError("write failed");
    state.PauseTiming();
    removeReferenceFiles(b, tiles.size(), round);
    state.ResumeTiming();
  }
  state.counters["lz4_KB"] = double(bytes) / 1e3;
}
BENCHMARK(BM_Lz4AndPlainWrite)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Name("Lz4AndPlainWrite/cpu");
BENCHMARK(BM_Lz4AndPlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Name("Lz4AndPlainWrite/wall");

// The reference's share of durability: `length` bytes (the autosave
// list's) in a temporary file beside its tiles, flushed, renamed over the
// last round's, then the folder flushed; false when any step failed.
bool flushedListRound(const Bench& b, size_t length) {
  const std::vector<char> list(length, 'l');
  const std::string temp = b.folder + "/ref-list.tmp", path = b.folder + "/ref-list";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = fd >= 0 && ::write(fd, list.data(), length) == ssize_t(length) && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  const int dir = ::open(b.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ok = ok && dir >= 0 && ::rename(temp.c_str(), path.c_str()) == 0 && ::fsync(dir) == 0;
  if (dir >= 0) ::close(dir);
  return ok;
}

// How durable the reference is made.
enum class Durable {
  none,   // tiles written plainly, nothing flushed
  list,   // and a file of the list's length made durable (flushedListRound)
  tiles,  // the tiles too, as the autosave flushes its tile files (durableTilesRound)
};

// Both in turn in every iteration (a stroke, its autosave, then the
// reference on that stroke's tiles), so that a change of load between
// benchmarks moves neither ratio: process CPU and wall time of each, and
// the autosave over the reference. The autosave's CPU time ends once the
// flush of the list's name is done too; its wall time when the save queue
// is done, or, against a reference that flushes, when the list's name is
// flushed, as the reference's ends after its flushes.
void autosaveOverReference(benchmark::State& state, Durable durable) {
  Bench& b = bench();
  std::vector<char> packed(static_cast<size_t>(LZ4_compressBound(static_cast<int>(kTileBytes))));
  double saveCpu = 0, saveWall = 0, refCpu = 0, refWall = 0, flushCpu = 0;
  size_t bytes = 0;
  uint64_t round = 1u << 20;
  struct stat list {};
  const bool flushes = durable != Durable::none;
  for (auto _ : state) {
    b.stroke();
    auto start = std::chrono::steady_clock::now();
    double cpu = processCpuSeconds();
    b.canvas->timerAutoSave();
    b.canvas->flushQueue();
    if (!flushes) saveWall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The list's flush too, wherever it runs, so that none of its CPU time
    // falls into the reference's.
    AutosaveSweeper::shared().wait();
    saveCpu += processCpuSeconds() - cpu;
    if (flushes) saveWall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (b.canvas->changedSinceAutoSave() != 0) state.SkipWithError("the autosave did not write the stroke");
    if (flushes && ::stat((SketchView::autosaveFolder() + "/autosave").c_str(), &list) != 0)
      state.SkipWithError("no autosave list");
    // The reference's tiles, ready in memory as in Lz4AndPlainWrite.
    const std::vector<std::vector<char>> tiles = strokeTiles(b);
    start = std::chrono::steady_clock::now();
    cpu = processCpuSeconds();
    const bool written = durable == Durable::tiles ? durableTilesRound(b, tiles, packed, bytes)
                                                   : referenceRound(b, tiles, packed, ++round, bytes);
    if (!written) state.SkipWithError("write failed");
    if (flushes) {
      const double before = processCpuSeconds();
      if (!flushedListRound(b, size_t(list.st_size))) state.SkipWithError("flush failed");
      flushCpu += processCpuSeconds() - before;
    }
    refCpu += processCpuSeconds() - cpu;
    refWall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (durable != Durable::tiles) removeReferenceFiles(b, tiles.size(), round);
  }
  const double n = double(state.iterations());
  state.counters["save_cpu_ms"] = 1e3 * saveCpu / n;
  state.counters["ref_cpu_ms"] = 1e3 * refCpu / n;
  state.counters["cpu_ratio"] = saveCpu / refCpu;
  state.counters["save_wall_ms"] = 1e3 * saveWall / n;
  state.counters["ref_wall_ms"] = 1e3 * refWall / n;
  state.counters["wall_ratio"] = saveWall / refWall;
  if (flushes) state.counters["ref_flush_cpu_ms"] = 1e3 * flushCpu / n;
}
void BM_AutosaveOverReference(benchmark::State& state) { autosaveOverReference(state, Durable::none); }
void BM_AutosaveOverListFlushedReference(benchmark::State& state) { autosaveOverReference(state, Durable::list); }
void BM_AutosaveOverDurableReference(benchmark::State& state) { autosaveOverReference(state, Durable::tiles); }
BENCHMARK(BM_AutosaveOverReference)->Unit(benchmark::kMillisecond)->Name("AutosaveOverReference");
BENCHMARK(BM_AutosaveOverListFlushedReference)
    ->Unit(benchmark::kMillisecond)
    ->Name("AutosaveOverListFlushedReference");
BENCHMARK(BM_AutosaveOverDurableReference)->Unit(benchmark::kMillisecond)->Name("AutosaveOverDurableReference");

}  // namespace
