// Full-canvas recomposite through the compositor: a 2048 x 2048 canvas of
// 8 visible layers (varied premultiplied pixels, Normal blend, opacity 0.8
// on every other one) redrawn into the canvas texture tile by tile, at one
// worker (rated per second of process CPU time) and at all cores (wall
// time). Next to it, at the same thread count:
//  - pixman doing the same composition: the canvas filled white, then each
//    layer drawn OVER it, through a solid mask of the layer's opacity where
//    that is below 1;
//  - the memory floor: a loop that reads the 8 layers and writes the canvas
//    once, the least traffic any recomposite needs.
// bytes_per_second counts those bytes (8 layers read, the canvas written)
// for all three.
#include <pixman.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "bench/metal_bench.h"
#include "gpu/gpu_metal.h"
#include "gpu/im_cocoa.h"
#include "platform/metal/metal_execution.h"
#include "platform/uikit/UIColor.h"
#include "raster/IMCompositor.h"
#include "raster/IMLayer.h"
#include "raster/im_raster_retain.h"

namespace {

constexpr uint32_t kSide = 2048, kLayers = 8, kTile = 256;
constexpr size_t kLayerBytes = size_t{kSide} * kSide * 4;
constexpr size_t kMovedBytes = kLayerBytes * (kLayers + 1);

float layer_opacity(uint32_t i) { return i % 2 ? 0.8f : 1.0f; }

struct Canvas {
  IMCompositor comp;
  std::vector<std::unique_ptr<IMLayer>> layers;
  std::vector<IMLayer*> list;
  std::vector<std::vector<uint32_t>> pixels;  // the same layers for the references
  std::vector<uint32_t> target = std::vector<uint32_t>(size_t{kSide} * kSide);
  Canvas() {
    comp.resize(CGSizeMake(kSide, kSide), kTile);
    for (uint32_t i = 0; i < kLayers; ++i) {
      auto layer = std::make_unique<IMLayer>(CGSizeMake(kSide, kSide), kTile);
      layer->setVisible(true);
      layer->setOpacity(layer_opacity(i));
      pixels.push_back(MTLBenchRandomPixels(size_t{kSide} * kSide, i + 1));
      layer->setBits(pixels.back().data(), CGRectMake(0, 0, kSide, kSide));
      list.push_back(layer.get());
      layers.push_back(std::move(layer));
    }
  }
};

Canvas& canvas() {
  static Canvas* c = [] {
    im_raster_retain();
    return new Canvas;
  }();
  return *c;
}

// Runs job(y0, y1) over the canvas rows split into `threads` bands, on
// this thread alone when there is one.
void over_bands(unsigned threads, const std::function<void(int, int)>& job) {
  if (threads == 1) return job(0, int(kSide));
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back(job, int(kSide * t / threads), int(kSide * (t + 1) / threads));
  for (auto& t : pool) t.join();
}

void BM_FullCanvasRecomposite(benchmark::State& state) {
  Canvas& c = canvas();
  MTLSetWorkerCount(MTLBenchWorkers(state));
  const std::shared_ptr<UIColor> black = UIColor::colorWithRed(0, 0, 0, 1);
  for (auto _ : state) {
    gpu_cmdbuf cmds = gpu_cmdbuf_begin("drawRect");
    c.comp.update(kLayers, c.list.data(), CGRectMake(0, 0, kSide, kSide), 0, black, 0, 0, cmds);
    gpu_cmdbuf_commit(cmds);
    gpu_cmdbuf_wait(cmds);
    gpu_destroy_cmdbuf(cmds);
  }
  MTLSetWorkerCount(0);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMovedBytes));
}

void BM_PixmanRecomposite(benchmark::State& state) {
  Canvas& c = canvas();
  const unsigned threads = MTLBenchWorkers(state);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, c.target.data(),
                                                 kSide * 4);
  std::vector<pixman_image_t*> src;
  for (auto& px : c.pixels)
    src.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, px.data(), kSide * 4));
  const pixman_color_t white{0xffff, 0xffff, 0xffff, 0xffff};
  const pixman_color_t partial{0, 0, 0, uint16_t(layer_opacity(1) * 0xffff + 0.5f)};
  pixman_image_t* fill = pixman_image_create_solid_fill(&white);
  pixman_image_t* opacity = pixman_image_create_solid_fill(&partial);
  for (auto _ : state) {
    over_bands(threads, [&](int y0, int y1) {
      pixman_image_composite32(PIXMAN_OP_SRC, fill, nullptr, dst, 0, 0, 0, 0, 0, y0, kSide, y1 - y0);
      for (uint32_t i = 0; i < kLayers; ++i)
        pixman_image_composite32(PIXMAN_OP_OVER, src[i], layer_opacity(i) < 1 ? opacity : nullptr,
                                 dst, 0, y0, 0, 0, 0, y0, kSide, y1 - y0);
    });
  }
  for (pixman_image_t* s : src) pixman_image_unref(s);
  pixman_image_unref(opacity);
  pixman_image_unref(fill);
  pixman_image_unref(dst);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMovedBytes));
}

// Reads every layer once and writes the canvas once, a row at a time.
void BM_MemoryFloor(benchmark::State& state) {
  Canvas& c = canvas();
  const unsigned threads = MTLBenchWorkers(state);
  for (auto _ : state) {
    over_bands(threads, [&](int y0, int y1) {
      for (int y = y0; y < y1; ++y) {
        const size_t row = size_t(y) * kSide;
        uint32_t* out = c.target.data() + row;
        const uint32_t* in[kLayers];
        for (uint32_t i = 0; i < kLayers; ++i) in[i] = c.pixels[i].data() + row;
        for (uint32_t x = 0; x < kSide; ++x)
          out[x] = in[0][x] | in[1][x] | in[2][x] | in[3][x] | in[4][x] | in[5][x] | in[6][x] |
                   in[7][x];
      }
    });
    benchmark::DoNotOptimize(c.target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMovedBytes));
}

MTL_BENCH_BOTH(BM_FullCanvasRecomposite, benchmark::kMillisecond);
MTL_BENCH_BOTH(BM_PixmanRecomposite, benchmark::kMillisecond);
MTL_BENCH_BOTH(BM_MemoryFloor, benchmark::kMillisecond);

}  // namespace
