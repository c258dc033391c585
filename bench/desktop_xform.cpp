// The transform tool's redraw: a 2048 x 1536 canvas of 5 layers with the
// middle one shown through a perspective (the transform view's draw: the
// compositor's transform preview over the whole visible canvas, bilinear),
// at one worker (per second of process CPU time) and at all cores (wall
// time). Next to it pixman compositing that one layer through the same
// projective transform with its bilinear filter over a white canvas, split
// into bands of rows across the same number of threads.
#include <pixman.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "bench/metal_bench.h"
#include "desktop/xform_geometry.h"
#include "gpu/gpu_metal.h"
#include "platform/metal/metal_execution.h"
#include "raster/IMCompositor.h"
#include "raster/IMGraphicsBuffer.h"
#include "raster/IMLayer.h"
#include "raster/im_raster_retain.h"

namespace {

constexpr uint32_t kW = 2048, kH = 1536, kLayers = 5, kXformLayer = 2, kTile = 256;
constexpr int32_t kBilinear = 1;

struct Scene {
  IMCompositor comp;
  std::vector<std::unique_ptr<IMLayer>> layers;
  std::vector<IMLayer*> list;
  std::vector<uint32_t> moved;  // the transformed layer's pixels, for pixman
  std::shared_ptr<IMGraphicsBuffer> buffer;
  CATransform3D xform;
  Scene() {
    comp.resize(CGSizeMake(kW, kH), kTile);
    for (uint32_t i = 0; i < kLayers; ++i) {
      auto layer = std::make_unique<IMLayer>(CGSizeMake(kW, kH), kTile);
      layer->setVisible(true);
      layer->setOpacity(1);
      std::vector<uint32_t> px = MTLBenchRandomPixels(size_t{kW} * kH, i + 1);
      layer->setBits(px.data(), CGRectMake(0, 0, kW, kH));
      if (i == kXformLayer) moved = std::move(px);
      list.push_back(layer.get());
      layers.push_back(std::move(layer));
    }
    buffer = layers[kXformLayer]->deTileToBufferWithBounds(CGRectMake(0, 0, kW, kH), false, 32, gpu_cmdbuf{0});
    const CGPoint corners[4] = {{180, 120}, {1900, 260}, {120, 1420}, {1980, 1300}};
    xform_from_corners(corners, CGSizeMake(kW, kH), &xform);
  }
};

Scene& scene() {
  static Scene* s = [] {
    im_raster_retain();
    return new Scene;
  }();
  return *s;
}

void over_bands(unsigned threads, const std::function<void(int, int)>& job) {
  if (threads == 1) return job(0, int(kH));
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(job, int(kH * t / threads), int(kH * (t + 1) / threads));
  for (auto& t : pool) t.join();
}

// Range 1: the layer list (all 5, or the transformed layer alone, the
// same work as the pixman reference).
void BM_XformViewRedraw(benchmark::State& state) {
  Scene& s = scene();
  MTLSetWorkerCount(MTLBenchWorkers(state));
  const bool alone = state.range(1) == 1;
  IMLayer* const* list = alone ? s.list.data() + kXformLayer : s.list.data();
  const uint32_t count = alone ? 1 : kLayers, index = alone ? 0 : kXformLayer;
  state.SetLabel(alone ? "transformed layer alone" : "5 layers");
  for (auto _ : state) {
    gpu_cmdbuf cmds = gpu_cmdbuf_begin("xform draw");
    s.comp.update(count, list, CGRectMake(0, 0, kW, kH), index, s.buffer, s.xform, false, false, kBilinear, cmds);
    gpu_cmdbuf_commit(cmds);
    gpu_cmdbuf_wait(cmds);
    gpu_destroy_cmdbuf(cmds);
  }
  MTLSetWorkerCount(0);
}

// Canvas pixel -> source pixel: the inverse of source -> canvas, where the
// transform works on centred pixels (row vectors, projective).
pixman_transform_t pixmanInverse(const CATransform3D& t) {
  const double W = kW, H = kH;
  // Row-vector 3 x 3: [m11 m12 m14; m21 m22 m24; m41 m42 m44], centred on both sides.
  double a[3][3] = {{t.m11, t.m12, t.m14}, {t.m21, t.m22, t.m24}, {t.m41, t.m42, t.m44}};
  double shiftIn[3][3] = {{1, 0, 0}, {0, 1, 0}, {-W / 2, -H / 2, 1}};
  double shiftOut[3][3] = {{1, 0, 0}, {0, 1, 0}, {W / 2, H / 2, 1}};
  auto mul = [](const double x[3][3], const double y[3][3], double out[3][3]) {
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++) out[r][c] = x[r][0] * y[0][c] + x[r][1] * y[1][c] + x[r][2] * y[2][c];
  };
  double m1[3][3], m[3][3];
  mul(shiftIn, a, m1);
  mul(m1, shiftOut, m);
  pixman_f_transform_t forward, inverse;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) forward.m[r][c] = m[c][r];  // column vectors
  pixman_f_transform_invert(&inverse, &forward);
  pixman_transform_t fixed;
  pixman_transform_from_pixman_f_transform(&fixed, &inverse);
  return fixed;
}

void BM_PixmanProjectiveLayer(benchmark::State& state) {
  Scene& s = scene();
  const unsigned threads = MTLBenchWorkers(state);
  std::vector<uint32_t> target(size_t{kW} * kH);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, target.data(), kW * 4);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, s.moved.data(), kW * 4);
  const pixman_transform_t inverse = pixmanInverse(s.xform);
  pixman_image_set_transform(src, &inverse);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  const pixman_color_t white{0xffff, 0xffff, 0xffff, 0xffff};
  pixman_image_t* fill = pixman_image_create_solid_fill(&white);
  for (auto _ : state) {
    over_bands(threads, [&](int y0, int y1) {
      pixman_image_composite32(PIXMAN_OP_SRC, fill, nullptr, dst, 0, 0, 0, 0, 0, y0, kW, y1 - y0);
      pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, y0, 0, 0, 0, y0, kW, y1 - y0);
    });
    benchmark::DoNotOptimize(target.data());
  }
  pixman_image_unref(fill);
  pixman_image_unref(src);
  pixman_image_unref(dst);
}

BENCHMARK(BM_XformViewRedraw)->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_XformViewRedraw)->Args({0, 0})->Args({0, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
MTL_BENCH_BOTH(BM_PixmanProjectiveLayer, benchmark::kMillisecond);

}  // namespace
