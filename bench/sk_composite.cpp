// The live canvas's full composite: 1536 x 2048 with 8 visible layers (every
// cell of every layer its own tile), every cell dirty, at 1 worker and at all
// cores, next to memcpy of the layers' 192 MiB on one core. Rates are in
// canvas pixels per second (items) and layer bytes per second.
#include <cstring>
#include <random>
#include <vector>

#include "bench/metal_bench.h"
#include "platform/metal/metal.h"
#include "sk/sk_canvas.h"
#include "sk/sk_device_metal.h"
#include "sk/sk_image.h"
#include "sk/sk_layer.h"
#include "sk/sk_pool.h"
#include "sk/sk_state.h"
#include "sk/sk_tile.h"

namespace {

constexpr uint32_t kWidth = 1536, kHeight = 2048, kLayers = 8;
constexpr size_t kLayerBytes = size_t{kWidth} * kHeight * 8;

struct Scene {
  sk_state_s* state = sk_state_create(kWidth, kHeight);
  std::vector<uint16_t> pixels;  // every layer tile's pixels, one after another
  std::vector<uint16_t> copy;

  Scene() {
    auto mtl = MTLCreateSystemDefaultDevice();
    sk_device_set(state, mtl, mtl->newCommandQueue());
    sk_canvas_s* canvas = state->canvas;
    for (uint32_t i = 1; i < kLayers; ++i) canvas->add_layer(static_cast<uint16_t>(i), static_cast<int32_t>(i));
    std::mt19937 rng(7);
    size_t tile_values = 256 * 256 * 4, cells = canvas->layers[0]->tiles.size();
    pixels.resize(kLayers * cells * tile_values);
    for (size_t i = 0; i < pixels.size(); i += 4) {
      uint32_t a = 16384 + rng() % 49152;  // mostly translucent, so every layer shows
      pixels[i + 3] = static_cast<uint16_t>(a);
      for (int c = 0; c < 3; ++c) pixels[i + c] = static_cast<uint16_t>(rng() % (a + 1));
    }
    copy.resize(pixels.size());
    for (uint32_t i = 0; i < kLayers; ++i) {
      sk_layer_s* layer = canvas->layers[i];
      for (size_t j = 0; j < cells; ++j) {
        sk_tile_s* tile = sk_pool_get_tile(state->pool);
        const uint16_t* px = &pixels[(i * cells + j) * tile_values];
        gpu_texture_get_native(tile->image->tex)->replaceRegion(MTLRegionMake2D(0, 0, 256, 256), 0, px, 256 * 8);
        tile->image->needs_clear = false;
        layer->tiles[j] = tile;
      }
    }
  }

  void composite() {
    sk_canvas_add_dirty_all(state->canvas);
    state->device->begin_updates();
    state->canvas->update_composite();
    state->device->end_updates();
    MTLWaitUntilIdle();
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

void BM_CanvasComposite(benchmark::State& state) {
  Scene& s = scene();
  MTLSetWorkerCount(MTLBenchWorkers(state));
  s.composite();  // the composite tiles exist before timing
  for (auto _ : state) s.composite();
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kLayerBytes * kLayers));
}

void BM_MemcpyLayers(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    std::memcpy(s.copy.data(), s.pixels.data(), s.pixels.size() * 2);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.pixels.size() * 2));
}

MTL_BENCH_BOTH(BM_CanvasComposite, benchmark::kMillisecond);
BENCHMARK(BM_MemcpyLayers)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
