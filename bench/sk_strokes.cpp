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
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <vector>

#include "bench/stamp_strokes.h"
#include "platform/metal/metal.h"
#include "platform/metal/metal_execution.h"
#include "sk/sk_client.h"
#include "sk/sk_device_metal.h"
#include "sk/sk_state.h"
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
