// The stamp walker: stamps per second for a long wavy stroke, walked once
// incrementally and re-plotted with jitter, scatter and pressure dynamics.
#include <benchmark/benchmark.h>

#include "bench/wavy_stroke.h"

namespace {

// Both benchmarks use the same stroke, seed and dynamics; only IM_PLOT_REPLOT differs, so their
// rates compare the two walking modes directly.
void walk(benchmark::State& state, bool replot) {
  br_stroke_s* stroke = wavy_stroke(2000);
  im_plot_s* plot = im_plot_new();
  int64_t stamps = 0;
  // The plot holds the address of this local counter, so stamps has to outlive every walk made
  // with the plot.
  im_plot_set_cb(plot, &stamps, count_stamps);
  const float params[][2] = {{IM_PLOT_FLOW, 1},          {IM_PLOT_SIZE, 20},         {IM_PLOT_SPACING, 0.1f},
                             {IM_PLOT_MIN_SPACING, 1},   {IM_PLOT_STAMPS_PER_SPAN, 4096}, {IM_PLOT_SEED, 0.3f},
                             {IM_PLOT_CANVAS_SCALE, 1},  {IM_PLOT_PRESSURE_SIZE, 0.8f},   {IM_PLOT_PRESSURE_OPACITY, 0.5f},
                             {IM_PLOT_JITTER_ANGLE, 0.3f}, {IM_PLOT_SCATTER, 0.2f},       {IM_PLOT_FLIPPING, 3},
                             {IM_PLOT_REPLOT, replot ? 1.0f : 0.0f}};
  // The keys travel as floats beside their values and are cast back to int here, which is exact
  // for small whole numbers.
  for (const auto& p : params) im_plot_set(plot, static_cast<int>(p[0]), p[1]);
  for (auto _ : state) {
    im_plot_begin(plot, stroke);
    im_plot_update(plot, stroke);
    im_plot_end(plot, stroke);
  }
  // stamps is never reset between iterations, so it is the total for the run, and kIsRate divides
  // it by the run's CPU time.
  state.counters["stamps/s"] = benchmark::Counter(static_cast<double>(stamps), benchmark::Counter::kIsRate);
  im_plot_free(plot);
  br_stroke_free(stroke);
}

void BM_WalkIncremental(benchmark::State& state) { walk(state, false); }
void BM_WalkReplot(benchmark::State& state) { walk(state, true); }
BENCHMARK(BM_WalkIncremental)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkReplot)->Unit(benchmark::kMillisecond);

}  // namespace
