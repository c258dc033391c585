// Full-canvas recomposite through the compositor: a 2048 x 2048 canvas of
// 8 visible layers (varied premultiplied pixels, Normal blend, opacity
// below 1 on some) redrawn into the canvas texture tile by tile, next to a
// memcpy of the same bytes the redraw reads and writes (8 layers plus the
// canvas). bytes_per_second counts those bytes for both.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "gpu/gpu_metal.h"
#include "gpu/im_cocoa.h"
#include "platform/uikit/UIColor.h"
#include "raster/IMCompositor.h"
#include "raster/IMLayer.h"
#include "raster/im_raster_retain.h"

namespace {

constexpr uint32_t kSide = 2048, kLayers = 8, kTile = 256;
constexpr size_t kLayerBytes = size_t{kSide} * kSide * 4;
constexpr size_t kMovedBytes = kLayerBytes * (kLayers + 1);

std::vector<uint32_t> random_pixels(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> px(size_t{kSide} * kSide);
  for (uint32_t& p : px) {
    const uint32_t r = rng(), a = (r & 3) == 0 ? 255 : (r >> 24);
    p = (a << 24) | ((((r >> 8) & 0xff) * a / 255) << 16) | ((((r >> 16) & 0xff) * a / 255) << 8) |
        ((r & 0xff) * a / 255);
  }
  return px;
}

struct Canvas {
  IMCompositor comp;
  std::vector<std::unique_ptr<IMLayer>> layers;
  std::vector<IMLayer*> list;
  Canvas() {
    comp.resize(CGSizeMake(kSide, kSide), kTile);
    for (uint32_t i = 0; i < kLayers; ++i) {
      auto layer = std::make_unique<IMLayer>(CGSizeMake(kSide, kSide), kTile);
      layer->setVisible(true);
      layer->setOpacity(i % 2 ? 0.8f : 1.0f);
      const std::vector<uint32_t> px = random_pixels(i + 1);
      layer->setBits(px.data(), CGRectMake(0, 0, kSide, kSide));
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

void BM_FullCanvasRecomposite(benchmark::State& state) {
  Canvas& c = canvas();
  const std::shared_ptr<UIColor> black = UIColor::colorWithRed(0, 0, 0, 1);
  for (auto _ : state) {
    gpu_cmdbuf cmds = gpu_cmdbuf_begin("drawRect");
    c.comp.update(kLayers, c.list.data(), CGRectMake(0, 0, kSide, kSide), 0, black, 0, 0, cmds);
    gpu_cmdbuf_commit(cmds);
    gpu_cmdbuf_wait(cmds);
    gpu_destroy_cmdbuf(cmds);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMovedBytes));
}
BENCHMARK(BM_FullCanvasRecomposite)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes copied: each layer's pixels into one canvas-sized buffer.
void BM_MemcpySameBytes(benchmark::State& state) {
  std::vector<std::vector<uint8_t>> src(kLayers, std::vector<uint8_t>(kLayerBytes, 1));
  std::vector<uint8_t> dst(kLayerBytes);
  for (auto _ : state) {
    for (const auto& s : src) std::memcpy(dst.data(), s.data(), kLayerBytes);
    std::memcpy(dst.data(), src[0].data(), kLayerBytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMovedBytes));
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
