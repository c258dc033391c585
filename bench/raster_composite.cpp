// Layer composite for every layer blend key: one 4096 x 4096 BGRA8 layer
// composited onto another through the composite pipeline on one worker,
// next to pixman's operator for the same mode on the same pixels (one
// thread). Both are rated per second of process CPU time (the pipeline runs
// on its own thread, so wall time on a busy machine would measure the
// machine). Rates are pixels per second (items_per_second).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "gpu/gpu_metal.h"
#include "gpu/im.h"
#include "platform/metal/metal.h"
#include "raster/im_composite.h"

namespace {

constexpr uint32_t kSide = 4096;

// Premultiplied pixels of varied colour and alpha (a fifth opaque, a tenth
// clear).
std::vector<uint32_t> random_pixels(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> px(size_t{kSide} * kSide);
  for (uint32_t& p : px) {
    uint32_t r = rng();
    uint32_t a = r & 0xff;
    if ((r >> 8) % 5 == 0) a = 255;
    if ((r >> 8) % 10 == 1) a = 0;
    uint32_t c0 = ((r >> 12) & 0xff) * a / 255, c1 = ((r >> 20) & 0xff) * a / 255,
             c2 = (rng() & 0xff) * a / 255;
    p = (a << 24) | (c2 << 16) | (c1 << 8) | c0;
  }
  return px;
}

struct Scene {
  std::vector<uint32_t> layer_px = random_pixels(1), canvas_px = random_pixels(2);
  gpu_texture layer{0}, canvas{0}, below{0};

  Scene() {
    gpu_setup_desc desc;
    gpu_setup(&desc);
    im_prewarm();
    layer = make(layer_px);
    canvas = make(canvas_px);
    below = make(canvas_px);
  }
  static gpu_texture make(const std::vector<uint32_t>& px) {
    gpu_texture_desc d;
    d.dims_x = d.dims_y = kSide;
    d.format = gpu_format_rgba8unorm;
    d.mips = 1;
    d.render_target = true;
    gpu_texture t = gpu_create_texture(&d);
    gpu_texture_set_bits(t, 0, 0, kSide * kSide * 4, px.data(), 0);
    return t;
  }
  void composite(int32_t blend, bool clipped) {
    gpu_cmdbuf cmds = gpu_cmdbuf_begin("bench");
    gpu_render_desc rd;
    rd.color = canvas;
    rd.color_load = gpu_load_load;
    rd.color_store = gpu_store_store;
    gpu_encoder enc = gpu_render_begin(cmds, &rd);
    im_composite_layer(enc, layer, clipped ? below : gpu_texture{0}, blend, 1.0f, 0, 0, kSide,
                       kSide);
    gpu_render_end(enc);
    gpu_destroy_encoder(enc);
    gpu_cmdbuf_commit(cmds);
    gpu_cmdbuf_wait(cmds);
    gpu_destroy_cmdbuf(cmds);
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

// Layer blend key -> shader value (20 "On" is blend 0 clipped by the layer
// below: the layer scaled by the alpha of the layer below, then drawn over,
// which pixman does as OVER with the layer below as mask).
struct Mode {
  int key;
  pixman_op_t op;
};
const Mode kModes[] = {
    {0, PIXMAN_OP_OVER},        {1, PIXMAN_OP_MULTIPLY},       {2, PIXMAN_OP_SCREEN},
    {3, PIXMAN_OP_OVERLAY},     {4, PIXMAN_OP_DARKEN},         {5, PIXMAN_OP_LIGHTEN},
    {6, PIXMAN_OP_COLOR_DODGE}, {7, PIXMAN_OP_COLOR_BURN},     {8, PIXMAN_OP_SOFT_LIGHT},
    {9, PIXMAN_OP_HARD_LIGHT},  {10, PIXMAN_OP_DIFFERENCE},    {11, PIXMAN_OP_EXCLUSION},
    {12, PIXMAN_OP_HSL_HUE},    {13, PIXMAN_OP_HSL_SATURATION}, {14, PIXMAN_OP_HSL_COLOR},
    {15, PIXMAN_OP_HSL_LUMINOSITY}, {20, PIXMAN_OP_OVER},
};

void BM_LayerComposite(benchmark::State& state) {
  const Mode& m = kModes[state.range(0)];
  MTLSetWorkerCount(1);
  Scene& s = scene();
  for (auto _ : state) s.composite(m.key == 20 ? 0 : m.key, m.key == 20);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide);
  state.SetLabel("key " + std::to_string(m.key));
}

void BM_Pixman(benchmark::State& state) {
  const Mode& m = kModes[state.range(0)];
  std::vector<uint32_t> src = random_pixels(1), dst = random_pixels(2);
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, src.data(), kSide * 4);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, dst.data(), kSide * 4);
  // The layer below is the canvas's own pixels, as in the pipeline's scene.
  std::vector<uint32_t> below_px = random_pixels(2);
  pixman_image_t* below =
      m.key == 20 ? pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, below_px.data(), kSide * 4)
                  : nullptr;
  for (auto _ : state) pixman_image_composite32(m.op, s, below, d, 0, 0, 0, 0, 0, 0, kSide, kSide);
  if (below) pixman_image_unref(below);
  pixman_image_unref(s);
  pixman_image_unref(d);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide);
  state.SetLabel("key " + std::to_string(m.key));
}

BENCHMARK(BM_LayerComposite)->DenseRange(0, 16)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Pixman)->DenseRange(0, 16)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
