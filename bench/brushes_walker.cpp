// The stamp walker: stamps per second for a long wavy stroke, walked once
// incrementally and re-plotted with jitter, scatter and pressure dynamics.
#include <benchmark/benchmark.h>

#include <cmath>

#include "brushes/br_stroke.h"
#include "brushes/im_plot.h"

namespace {

void count_stamps(void* user, int event, void* data) {
  if (event == IM_PLOT_EVENT_SPAN) *static_cast<int64_t*>(user) += static_cast<im_plot_span_s*>(data)->count;
}

br_stroke_s* wavy_stroke(int points) {
  br_stroke_s* stroke = br_stroke_new();
  for (int i = 0; i < points; ++i) {
    br_cp_s* cp = br_cp_new();
    cp->pos_x = i * 4.0f;
    cp->pos_y = 200 * std::sin(i * 0.02f);
    cp->pressure = 0.5f + 0.5f * std::sin(i * 0.05f);
    cp->time = i * 0.004;
    cp->flags = BR_CP_FORCE;
    if (i == 0) {
      br_stroke_begin(stroke, cp);
    } else {
      br_stroke_add_point(stroke, cp);
    }
  }
  return stroke;
}

void walk(benchmark::State& state, bool replot) {
  br_stroke_s* stroke = wavy_stroke(2000);
  im_plot_s* plot = im_plot_new();
  int64_t stamps = 0;
  im_plot_set_cb(plot, &stamps, count_stamps);
  const float params[][2] = {{IM_PLOT_FLOW, 1},          {IM_PLOT_SIZE, 20},         {IM_PLOT_SPACING, 0.1f},
                             {IM_PLOT_MIN_SPACING, 1},   {IM_PLOT_STAMPS_PER_SPAN, 4096}, {IM_PLOT_SEED, 0.3f},
                             {IM_PLOT_CANVAS_SCALE, 1},  {IM_PLOT_PRESSURE_SIZE, 0.8f},   {IM_PLOT_PRESSURE_OPACITY, 0.5f},
                             {IM_PLOT_JITTER_ANGLE, 0.3f}, {IM_PLOT_SCATTER, 0.2f},       {IM_PLOT_FLIPPING, 3},
                             {IM_PLOT_REPLOT, replot ? 1.0f : 0.0f}};
  for (const auto& p : params) im_plot_set(plot, static_cast<int>(p[0]), p[1]);
  for (auto _ : state) {
    im_plot_begin(plot, stroke);
    im_plot_update(plot, stroke);
    im_plot_end(plot, stroke);
  }
  state.counters["stamps/s"] = benchmark::Counter(static_cast<double>(stamps), benchmark::Counter::kIsRate);
  im_plot_free(plot);
  br_stroke_free(stroke);
}

void BM_WalkIncremental(benchmark::State& state) { walk(state, false); }
void BM_WalkReplot(benchmark::State& state) { walk(state, true); }
BENCHMARK(BM_WalkIncremental)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkReplot)->Unit(benchmark::kMillisecond);

}  // namespace
