// What a live participant's tools compute on the CPU: the stroke walker over
// a long wavy stroke (samples per second, without and with time smoothing)
// and the texture generator at 256 x 256 per shape. References in the same
// process: the main canvas's stamp walker over the same stroke at the same
// spacing, and its round tip generator at the same size.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/wavy_stroke.h"
#include "brushes/br_rand.h"
#include "brushes/brush_alpha_generate.h"
#include "sk/sk_stroke.h"
#include "sk/sk_texgen.h"

namespace {

constexpr int kPoints = 2000;
constexpr float kSpacing = 2.5f;  // a brush of size 20 at the default spacing

sk_stroke_s* sk_wavy_stroke() {
  sk_stroke_s* stroke = sk_stroke_create();
  for (int i = 0; i < kPoints; ++i) {
    sk_point_t p;
    sk_point_init(&p);
    p.pos_x = wavy_x(i), p.pos_y = wavy_y(i), p.pressure = wavy_pressure(i), p.time = wavy_time(i);
    sk_stroke_add_point(stroke, p);
  }
  return stroke;
}

void BM_SkWalk(benchmark::State& state) {
  const float window = static_cast<float>(state.range(0)) / 1000;  // milliseconds
  sk_stroke_s* stroke = sk_wavy_stroke();
  int64_t samples = 0;
  for (auto _ : state) {
    sk_stroke_advance_state st = sk__stroke_fresh_state(stroke, sk_rand{1, 2});
    sk__stroke_walk(stroke, &st, [&](float, float) { return ++samples, kSpacing; }, window);
  }
  state.counters["samples/s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
  sk_stroke_destroy(stroke);
}
BENCHMARK(BM_SkWalk)->Arg(0)->Arg(50)->Arg(250)->Unit(benchmark::kMillisecond);

void BM_ReferenceCanvasWalk(benchmark::State& state) {
  br_stroke_s* stroke = wavy_stroke(kPoints);
  im_plot_s* plot = im_plot_new();
  int64_t stamps = 0;
  im_plot_set_cb(plot, &stamps, count_stamps);
  const float params[][2] = {{IM_PLOT_FLOW, 1},        {IM_PLOT_SIZE, 10},          {IM_PLOT_SPACING, 0.125f},
                             {IM_PLOT_MIN_SPACING, 1}, {IM_PLOT_STAMPS_PER_SPAN, 4096}, {IM_PLOT_CANVAS_SCALE, 1}};
  for (const auto& p : params) im_plot_set(plot, static_cast<int>(p[0]), p[1]);
  for (auto _ : state) {
    im_plot_begin(plot, stroke);
    im_plot_update(plot, stroke);
    im_plot_end(plot, stroke);
  }
  state.counters["samples/s"] = benchmark::Counter(static_cast<double>(stamps), benchmark::Counter::kIsRate);
  im_plot_free(plot);
  br_stroke_free(stroke);
}
BENCHMARK(BM_ReferenceCanvasWalk)->Unit(benchmark::kMillisecond);

void BM_SkTexgen(benchmark::State& state) {
  sk_texgen_params p;
  p.kind = static_cast<uint32_t>(state.range(0));
  const float settings[5][4] = {{}, {1, 0, 0, 0}, {1, 0.2f, 0.3f, 64}, {1, 0.5f, 0, 0}, {0.5f, 0.5f, 0, 0}};
  for (int i = 0; i < 4; ++i) p.p[i] = settings[p.kind][i];
  for (auto _ : state) benchmark::DoNotOptimize(sk__texgen_bits(p, 256));
  state.SetLabel(p.kind == 1 ? "dots, density 1" : p.kind == 2 ? "polygon, 64 sides" : p.kind == 3 ? "round" : "rect");
}
BENCHMARK(BM_SkTexgen)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

void BM_ReferenceRoundTip(benchmark::State& state) {
  NSAny gen = NSAny::dictionary({{"algo", "round"}, {"hardness", 0.5}});
  br_rand_s rand;
  br_rand_seed(&rand, 1);
  for (auto _ : state) std::free(brush_alpha_generate(gen, 256, &rand));
}
BENCHMARK(BM_ReferenceRoundTip)->Unit(benchmark::kMillisecond);

}  // namespace
