// Pixel buffers on 256-pixel tiles: making a shared tile and handing it to
// the GPU, reading a GPU tile back for the CPU after a clear, uploading a
// drawn bitmap, recycling tiles through the free list, and tile iteration
// serial and spread over a global queue. Rates: pixels or tiles per second
// (items_per_second).
#include <benchmark/benchmark.h>

#include <atomic>

#include "gpu/im_cocoa.h"
#include "platform/uikit/UIColor.h"
#include "raster/IMGraphicsBuffer.h"
#include "raster/IMTileCache.h"
#include "raster/IMTiling.h"
#include "raster/im_raster_retain.h"

namespace {

constexpr double kTile = 256;
constexpr int64_t kTilePixels = 256 * 256;

void clear_to_red(IMGraphicsBuffer& b) {
  gpu_cmdbuf c = gpu_cmdbuf_begin("bench clear");
  b.clearWithColor(UIColor::colorWithRed(1, 0, 0, 1), c);
  gpu_cmdbuf_commit(c);
  gpu_destroy_cmdbuf(c);
}

void BM_SharedTileToGpu(benchmark::State& state) {
  im_raster_retain();
  for (auto _ : state) {
    IMGraphicsBuffer b(CGSizeMake(kTile, kTile), 0);
    benchmark::DoNotOptimize(b.gpuTexture());
  }
  state.SetItemsProcessed(state.iterations() * kTilePixels);
}
BENCHMARK(BM_SharedTileToGpu);

void BM_GpuTileReadback(benchmark::State& state) {
  im_raster_retain();
  IMGraphicsBuffer b(CGSizeMake(kTile, kTile), IMGraphicsBufferOptionGpuOnly);
  for (auto _ : state) {
    clear_to_red(b);
    benchmark::DoNotOptimize(b.lock());
    b.unlockModified(false);
  }
  state.SetItemsProcessed(state.iterations() * kTilePixels);
}
BENCHMARK(BM_GpuTileReadback)->UseRealTime();

void BM_CpuTileUpload(benchmark::State& state) {
  im_raster_retain();
  IMGraphicsBuffer b(CGSizeMake(kTile, kTile), IMGraphicsBufferOptionGpuOnly);
  b.lock();
  b.unlockModified(false);
  for (auto _ : state) {
    b.lock();
    b.unlockModified(true);
    benchmark::DoNotOptimize(b.gpuTexture());
  }
  state.SetItemsProcessed(state.iterations() * kTilePixels);
}
BENCHMARK(BM_CpuTileUpload);

void BM_TileCacheRecycle(benchmark::State& state) {
  im_raster_retain();
  IMTileCache cache;
  cache.setSize(256);
  cache.returnTile(cache.getTile());
  for (auto _ : state) cache.returnTile(cache.getTile());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TileCacheRecycle);

void BM_Tiling(benchmark::State& state) {
  std::atomic<uint64_t> sum{0};
  for (auto _ : state) {
    IMTiling::forEachTileInRect(
        CGRectMake(0, 0, 256 * 32, 256 * 32), 256, 32, 32,
        [&](uint32_t x, uint32_t y) { sum.fetch_add(x + y, std::memory_order_relaxed); }, state.range(0));
  }
  benchmark::DoNotOptimize(sum.load());
  state.SetItemsProcessed(state.iterations() * 32 * 32);
}
BENCHMARK(BM_Tiling)->Arg(0)->Arg(1)->UseRealTime();

}  // namespace
