// Stamp brush throughput: round soft dabs (hardness 0.5, opacity 0.6,
// spacing a quarter of the radius) through the whole stamp path (walker,
// stage tiles, applying the stage to a layer) on a 4096 x 4096 canvas, in
// batches of 1,000 dabs, on one worker and on every core. Next to it, the
// same dabs drawn by libmypaint on its fixed tiled surface of the same size
// (one atomic section per batch; its OpenMP threads set to one or to every
// core). Both sides work out their dab positions inside the timed loop
// (ours in the walker, libmypaint's along the same path). OpenMP waits
// passively (OMP_WAIT_POLICY=passive, set before the runtime starts): its
// default spinning would let idle threads take the cores from everything
// else on a shared machine. One-thread runs are rated per second of process
// CPU time, all-core runs per second of wall time. Counters: dabs/s and dab
// area (Mpix/s).
#include <benchmark/benchmark.h>
#include <mypaint-fixed-tiled-surface.h>
#include <omp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/stamp_strokes.h"

namespace {

using namespace stamp_bench;

void BM_StampDabs(benchmark::State& state) { run_brush_dabs(state); }

// The fixed surface starts with every byte 255; ours start transparent.
void clear_surface(MyPaintTiledSurface* surface) {
  int tiles = kSide / surface->tile_size;
  for (int ty = 0; ty < tiles; ++ty) {
    for (int tx = 0; tx < tiles; ++tx) {
      MyPaintTileRequest request;
      mypaint_tile_request_init(&request, 0, tx, ty, FALSE);
      mypaint_tiled_surface_tile_request_start(surface, &request);
      std::memset(request.buffer, 0, sizeof(uint16_t) * 4 * surface->tile_size * surface->tile_size);
      mypaint_tiled_surface_tile_request_end(surface, &request);
    }
  }
}

void BM_MyPaintDabs(benchmark::State& state) {
  unsigned threads = static_cast<unsigned>(state.range(1));
  omp_set_num_threads(static_cast<int>(threads ? threads : std::thread::hardware_concurrency()));
  float r = static_cast<float>(state.range(0));
  const std::vector<Point> path = serpentine(r);
  MyPaintFixedTiledSurface* surface = mypaint_fixed_tiled_surface_new(kSide, kSide);
  MyPaintSurface* s = mypaint_fixed_tiled_surface_interface(surface);
  // The fixed surface hands out plain pointers into its own buffer (every
  // dab here lies inside it), so its tile requests are thread-safe; saying
  // so lets end_atomic spread the tiles over the OpenMP threads.
  auto* tiled = reinterpret_cast<MyPaintTiledSurface*>(surface);
  tiled->threadsafe_tile_requests = TRUE;
  clear_surface(tiled);
  size_t dab_count = 0;
  for (auto _ : state) {
    const std::vector<Point> dabs = points_along(path, r / 4, kDabs);
    dab_count = dabs.size();
    mypaint_surface_begin_atomic(s);
    for (const Point& p : dabs) {
      mypaint_surface_draw_dab(s, p.x, p.y, r, kColor[0], kColor[1], kColor[2], kOpacity, kHardness,
                               1.0f /* alpha_eraser: paint */, 1.0f /* aspect */, 0.0f /* angle */,
                               0.0f /* lock_alpha */, 0.0f /* colorize */);
    }
    MyPaintRectangle roi;
    mypaint_surface_end_atomic(s, &roi);
  }
  state.counters["dabs"] = static_cast<double>(dab_count);
  set_counters(state, r);
  mypaint_surface_unref(s);
}

BENCHMARK(BM_StampDabs)
    ->ArgsProduct({{2, 8, 32, 64, 128}, {1}})
    ->ArgNames({"radius", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_StampDabs)
    ->ArgsProduct({{2, 8, 32, 64, 128}, {0}})
    ->ArgNames({"radius", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_MyPaintDabs)
    ->ArgsProduct({{2, 8, 32, 64, 128}, {1}})
    ->ArgNames({"radius", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_MyPaintDabs)
    ->ArgsProduct({{2, 8, 32, 64, 128}, {0}})
    ->ArgNames({"radius", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

// The OpenMP runtime reads its wait policy when it loads, before any code
// of ours runs, so the program starts itself again with the policy set.
int main(int argc, char** argv) {
  if (!std::getenv("OMP_WAIT_POLICY")) {
    setenv("OMP_WAIT_POLICY", "passive", 1);
    execv("/proc/self/exe", argv);
    std::perror("execv");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
