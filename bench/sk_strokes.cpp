// Live strokes: the stamp benchmarks' serpentine strokes (1,000 soft dabs
// of radius 8, 32 or 128: nib hardness 0.5, flow 0.6, spacing a quarter of
// the radius, on a 4096 x 4096 canvas) drawn by the live engine as a
// participant's stroke: moves of 8 input points (one every 8 px), an update
// after each, then the commit and one more update (one untimed stroke first
// fills the pool and makes the layer's tiles). The reference, in the
// same run: the main canvas's stamp brush on the same strokes and canvas
// (walker, stage, apply). One worker is rated per second of process CPU
// time, all cores per second of wall time. Counters: dabs/s (the live
// brush's: the stamps it emitted) and the process's CPU time per stroke.
//
// The display composite of those updates on its own, one worker: the
// rectangles each update of a stroke changed (what a frame drawn after each
// update composites; the updates themselves leave it to the next read of
// the composite, which no stroke above makes), composited again over the
// stroke's layer and stage tiles (`UpdateComposites`), against pixman
// putting the same layer and stage, 8 bits a channel, into a canvas over the
// same rectangles (the layer as it is, then the stage over it). Counters:
// pixels composited per stroke, and nanoseconds per pixel.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

#include "bench/stamp_strokes.h"
#include "platform/metal/metal.h"
#include "platform/metal/metal_execution.h"
#include "gpu/gpu_metal.h"
#include "sk/sk_canvas.h"
#include "sk/sk_client.h"
#include "sk/sk_device.h"
#include "sk/sk_device_metal.h"
#include "sk/sk_event.h"
#include "sk/sk_image.h"
#include "sk/sk_layer.h"
#include "sk/sk_state.h"
#include "sk/sk_tile.h"
#include "sk/sk_tool.h"

namespace {

using namespace stamp_bench;

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void run(sk_state_s* s, sk::MessageData type, flatbuffers::Offset<void> (*table)(flatbuffers::FlatBufferBuilder&, float),
         float value) {
  s->builder.Clear();
  sk__state_run(s, type, table(s->builder, value));
}

// The participant's brush: size 2r (radius r), flow 0.6, a round nib of
// hardness 0.5, spacing a quarter of the radius (the default).
void set_up_brush(sk_state_s* s, float r) {
  sk_client_s* me = sk_state_get_client(s);
  sk_client_set_color(me, kColor[0], kColor[1], kColor[2]);
  sk_client_set_size(me, 2 * r);
  run(s, sk::MessageData_clientSetParam, [](auto& b, float v) { return sk::CreateclientSetParam(b, sk_code("flow"), v).Union(); },
      kOpacity);
  run(s, sk::MessageData_clientSetTexture,
      [](auto& b, float hardness) {
        auto gen = sk::CreatetextureGen(b, sk::Shape_round, sk::Createround(b, 1, hardness).Union());
        return sk::CreateclientSetTexture(b, sk_code("nib "), sk::Texture_textureGen, gen.Union()).Union();
      },
      kHardness);
}

std::vector<sk_point_t> input_points(float r) {
  std::vector<sk_point_t> pts;
  double t = 0;
  for (const Point& p : points_along(serpentine(r), 8, SIZE_MAX)) {
    sk_point_t q;
    sk_point_init(&q);
    q.pos_x = p.x;
    q.pos_y = p.y;
    q.time = t;
    t += 0.01;
    pts.push_back(q);
  }
  return pts;
}

void BM_LiveDabs(benchmark::State& state) {
  const float r = static_cast<float>(state.range(0));
  MTLSetWorkerCount(static_cast<unsigned>(state.range(1)));
  sk_state_s* s = sk_state_create(kSide, kSide);
  auto mtl = MTLCreateSystemDefaultDevice();
  sk_device_set(s, mtl, mtl->newCommandQueue());
  set_up_brush(s, r);
  sk_state_update(s);
  const std::vector<sk_point_t> pts = input_points(r);
  uint64_t stamps = 0;
  auto stroke = [&] {
    sk_client_s* me = sk_state_get_client(s);
    sk_client_stroke_begin(me);
    for (size_t i = 0; i < pts.size(); i += 8) {
      sk_client_stroke_move(me, static_cast<uint32_t>(std::min<size_t>(8, pts.size() - i)), &pts[i]);
      sk_state_update(s);
    }
    stamps = 0;
    for (const sk_stroke_buf_s& b : me->stroke_bufs) stamps += b.count;
    sk_client_stroke_end(me);
    sk_state_update(s);
    MTLWaitUntilIdle();
  };
  stroke();  // the pool's tiles and buffers, the layer's and composite's tiles, as the reference keeps its own
  const double cpu0 = process_cpu_seconds();
  for (auto _ : state) stroke();
  const double cpu = process_cpu_seconds() - cpu0;
  state.counters["dabs"] = static_cast<double>(stamps);
  // Every thread's CPU per stroke (all cores: the GPU thread's and the workers' too).
  state.counters["process_cpu_ms"] = state.iterations() ? 1000 * cpu / static_cast<double>(state.iterations()) : 0;
  state.counters["dabs/s"] = benchmark::Counter(double(stamps) * state.iterations(), benchmark::Counter::kIsRate);
  sk_state_destroy(s);
  MTLSetWorkerCount(0);
}

void BM_BrushDabs(benchmark::State& state) { run_brush_dabs(state); }

// A stroke held before its end: its stage tiles over the layer the same
// stroke was committed to once before, and the rectangles its updates
// changed (the canvas's dirty rectangle at each).
struct HeldStroke {
  sk_state_s* s = nullptr;
  std::vector<sk_rect_t> rects;
  uint64_t pixels = 0;  // in all the rectangles

  explicit HeldStroke(float r) {
    MTLSetWorkerCount(1);
    s = sk_state_create(kSide, kSide);
    auto mtl = MTLCreateSystemDefaultDevice();
    sk_device_set(s, mtl, mtl->newCommandQueue());
    set_up_brush(s, r);
    sk_state_update(s);
    const std::vector<sk_point_t> pts = input_points(r);
    sk_client_s* me = sk_state_get_client(s);
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1) sk_state_watch(s, on_event, this);
      sk_client_stroke_begin(me);
      for (size_t i = 0; i < pts.size(); i += 8) {
        sk_client_stroke_move(me, static_cast<uint32_t>(std::min<size_t>(8, pts.size() - i)), &pts[i]);
        sk_state_update(s);
      }
      if (pass == 0) {
        sk_client_stroke_end(me);
        sk_state_update(s);
      }
    }
    sk_state_unwatch(s, on_event, this);
    MTLWaitUntilIdle();
    for (const sk_rect_t& q : rects) {
      const Bounds b = bounds(q);
      pixels += uint64_t{b.x1 - b.x0} * (b.y1 - b.y0);
    }
    MTLSetWorkerCount(0);
  }
  ~HeldStroke() { sk_state_destroy(s); }
  HeldStroke(const HeldStroke&) = delete;
  HeldStroke& operator=(const HeldStroke&) = delete;

  static void on_event(void* self, sk_state_s*, sk_event_t event, uint32_t size, const void* payload) {
    if (event != sk_event_canvas_dirty || size != sizeof(sk_rect_t)) return;
    static_cast<HeldStroke*>(self)->rects.push_back(*static_cast<const sk_rect_t*>(payload));
  }

  // Whole pixels a rectangle touches, within the canvas.
  struct Bounds {
    uint32_t x0, y0, x1, y1;
  };
  static Bounds bounds(sk_rect_t q) {
    auto at = [](double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, double{kSide})); };
    return {at(std::floor(q.x)), at(std::floor(q.y)), at(std::ceil(double{q.x} + q.w)),
            at(std::ceil(double{q.y} + q.h))};
  }

  // The layer's or the stage's tiles as one 8-bit premultiplied image.
  pixman_image_t* image_of(const std::vector<sk_tile_s*>& tiles) const {
    pixman_image_t* image = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, nullptr, kSide * 4);
    auto* bits = reinterpret_cast<uint32_t*>(pixman_image_get_data(image));
    const uint32_t columns = sk_canvas_get_columns(s->canvas);
    std::vector<uint16_t> tile(size_t{sk_tile_size} * sk_tile_size * 4);
    for (size_t j = 0; j < tiles.size(); ++j) {
      if (!tiles[j]) continue;
      gpu_texture_get_native(sk_tile_get_image_read(tiles[j])->tex)
          ->getBytes(tile.data(), sk_tile_size * 8, MTLRegionMake2D(0, 0, sk_tile_size, sk_tile_size), 0);
      const size_t x0 = j % columns * sk_tile_size, y0 = j / columns * sk_tile_size;
      for (size_t y = 0; y < sk_tile_size; ++y)
        for (size_t x = 0; x < sk_tile_size; ++x) {
          const uint16_t* p = &tile[(y * sk_tile_size + x) * 4];
          bits[(y0 + y) * kSide + x0 + x] = uint32_t{p[3]} >> 8 << 24 | uint32_t{p[0]} >> 8 << 16 |
                                            uint32_t{p[1]} >> 8 << 8 | uint32_t{p[2]} >> 8;
        }
    }
    return image;
  }
};

HeldStroke& held_stroke(float r) {
  static std::map<float, std::unique_ptr<HeldStroke>> strokes;
  std::unique_ptr<HeldStroke>& held = strokes[r];
  if (!held) held = std::make_unique<HeldStroke>(r);
  return *held;
}

void report_pixels(benchmark::State& state, const HeldStroke& held, double cpu) {
  const double n = static_cast<double>(held.pixels);
  state.counters["pixels"] = n;
  state.counters["ns/px"] = state.iterations() ? 1e9 * cpu / (n * static_cast<double>(state.iterations())) : 0;
}

void BM_UpdateComposites(benchmark::State& state) {
  HeldStroke& held = held_stroke(static_cast<float>(state.range(0)));
  MTLSetWorkerCount(1);
  sk_canvas_s* canvas = held.s->canvas;
  auto composite_all = [&] {
    for (const sk_rect_t& q : held.rects) {
      canvas->dirty = q;
      held.s->device->begin_updates();
      canvas->update_composite();
      held.s->device->end_updates();
    }
    canvas->dirty = sk_rect_zero();
    MTLWaitUntilIdle();
  };
  composite_all();
  const double cpu0 = process_cpu_seconds();
  for (auto _ : state) composite_all();
  report_pixels(state, held, process_cpu_seconds() - cpu0);
  MTLSetWorkerCount(0);
}

void BM_PixmanUpdateComposites(benchmark::State& state) {
  HeldStroke& held = held_stroke(static_cast<float>(state.range(0)));
  const sk_client_s* me = sk_state_get_client(held.s);
  pixman_image_t* layer = held.image_of(held.s->canvas->layers[0]->tiles);
  pixman_image_t* stage = held.image_of(me->stage_tiles);
  pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, nullptr, kSide * 4);
  auto composite_all = [&] {
    for (const sk_rect_t& q : held.rects) {
      const HeldStroke::Bounds b = held.bounds(q);
      const auto x = static_cast<int16_t>(b.x0), y = static_cast<int16_t>(b.y0);
      const auto w = static_cast<uint16_t>(b.x1 - b.x0), h = static_cast<uint16_t>(b.y1 - b.y0);
      pixman_image_composite32(PIXMAN_OP_SRC, layer, nullptr, dest, x, y, 0, 0, x, y, w, h);
      pixman_image_composite32(PIXMAN_OP_OVER, stage, nullptr, dest, x, y, 0, 0, x, y, w, h);
    }
    benchmark::ClobberMemory();
  };
  composite_all();
  const double cpu0 = process_cpu_seconds();
  for (auto _ : state) composite_all();
  report_pixels(state, held, process_cpu_seconds() - cpu0);
  for (pixman_image_t* image : {layer, stage, dest}) pixman_image_unref(image);
}

BENCHMARK(BM_LiveDabs)
    ->ArgsProduct({{8, 32, 128}, {1}})
    ->ArgNames({"radius", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_BrushDabs)
    ->ArgsProduct({{8, 32, 128}, {1}})
    ->ArgNames({"radius", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_UpdateComposites)
    ->ArgsProduct({{8, 32, 128}})
    ->ArgNames({"radius"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_PixmanUpdateComposites)
    ->ArgsProduct({{8, 32, 128}})
    ->ArgNames({"radius"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_LiveDabs)
    ->ArgsProduct({{8, 32, 128}, {0}})
    ->ArgNames({"radius", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_BrushDabs)
    ->ArgsProduct({{8, 32, 128}, {0}})
    ->ArgNames({"radius", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
