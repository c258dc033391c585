// Interpolation of old-style strokes into spans, and the fixed-spacing filter.
#include <cmath>

#include "brushes/br_stroke_private.h"
#include "brushes/halloc.h"
#include "platform/base/im_assert.h"

namespace {

constexpr int kFloatsPerSample = 8;  // x, y, tangent (2), pressure, tilt (2), velocity
constexpr float kSpeedWindow = 0.0625f;

// Records the segment speed and returns the smoothed speed at the segment.
float update_speed(br_stroke_s* stroke, float s, double start_time) {
  if (s != 0.0f) {
    stroke->speeds[stroke->speed_index] = s;
    stroke->speed_times[stroke->speed_index] = static_cast<float>(start_time);
    stroke->speed_index = (stroke->speed_index + 1) % 4;
  }
  float sum = 0.0f;
  int used = 0;
  for (int k = 0; k < 4; ++k) {
    float t = stroke->speed_times[k];
    if (t != 0.0f && start_time - t < kSpeedWindow) {
      sum += stroke->speeds[k];
      ++used;
    }
  }
  return used ? sum / static_cast<float>(used) : s;
}

void fill_span(br_plot_s* plot, const br_cp_s* P0, const br_cp_s* P1, const br_cp_s* P2,
               const br_cp_s* P3, float v_start, float v_end) {
  br__bspline bx(P0->pos_x, P1->pos_x, P2->pos_x, P3->pos_x);
  br__bspline by(P0->pos_y, P1->pos_y, P2->pos_y, P3->pos_y);
  br__bspline bp(P0->pressure, P1->pressure, P2->pressure, P3->pressure);
  float tilt_step = br__tilt_step(P1->tilt_x, P2->tilt_x);
  for (int j = 0; j < plot->count; ++j) {
    float t = static_cast<float>(j) / static_cast<float>(plot->count);
    plot->x[j] = bx.value(t);
    plot->y[j] = by.value(t);
    plot->tangent[j] = {bx.slope(t), by.slope(t)};
    plot->pressure[j] = bp.value(t);
    plot->time[j] = P1->time + (P2->time - P1->time) * static_cast<double>(t);
    plot->tilt[j] = {br__tilt_wrap(P1->tilt_x + tilt_step * t),
                     P1->tilt_y + (P2->tilt_y - P1->tilt_y) * t};
    plot->velocity[j] = v_start + (v_end - v_start) * t;
  }
}

void spacing_filter(void* user, br_plot_s* plot);

}  // namespace

br_plot_s* br__plot_alloc(int n) {
  IM_ASSERT(n > 0);
  auto* plot = static_cast<br_plot_s*>(halloc_zeroed(1, sizeof(br_plot_s)));
  auto* floats = static_cast<float*>(halloc_zeroed(static_cast<size_t>(n), kFloatsPerSample * sizeof(float)));
  auto* times = static_cast<double*>(halloc_zeroed(static_cast<size_t>(n), sizeof(double)));
  IM_ASSERT(plot && floats && times);
  hattach(floats, plot);
  hattach(times, plot);
  float* pf = floats;
  float* pf_term = floats + static_cast<size_t>(n) * kFloatsPerSample;
  plot->count = n;
  plot->x = pf, pf += n;
  plot->y = pf, pf += n;
  plot->tangent = reinterpret_cast<br_float2*>(pf), pf += 2 * n;
  plot->pressure = pf, pf += n;
  plot->tilt = reinterpret_cast<br_float2*>(pf), pf += 2 * n;
  plot->velocity = pf, pf += n;
  IM_ASSERT(pf == pf_term);
  plot->time = times;
  return plot;
}

void br_plot_free(br_plot_s* plot) { halloc_free(plot); }

void br__advance(br_stroke_s* stroke) {
  if (!stroke->plot_callback) return;
  IM_ASSERT(stroke->point_count);
  IM_ASSERT(stroke->px_per_plot);
  int n = stroke->point_count;
  auto at = [&](int i) { return stroke->points[i < 0 ? 0 : i]; };
  const br_cp_s *P0 = at(n - 4), *P1 = at(n - 3), *P2 = at(n - 2), *P3 = at(n - 1);

  float d = br_cp_distance(P1, P2);
  double wanted = std::ceil(static_cast<double>(d) / static_cast<double>(stroke->px_per_plot));
  // A negative or not-a-number spacing yields no samples rather than a bad count.
  if (!(wanted >= 1.0)) return;
  int samples = wanted > 1e9 ? 1000000000 : static_cast<int>(wanted);
  if (stroke->max_plots != 0 && stroke->max_plots < samples) samples = stroke->max_plots;
  if (samples <= 0) return;

  double dt = P2->time - P1->time;
  float s = dt != 0.0 ? std::fabs(static_cast<float>(d / dt)) : 0.0f;
  float v = update_speed(stroke, s, P1->time);
  if (!stroke->plotted) stroke->velocity = v;

  br_plot_s* plot = br__plot_alloc(samples);
  fill_span(plot, P0, P1, P2, P3, stroke->velocity, v);
  stroke->plotted = true;
  stroke->plot_callback(stroke->plot_user, plot);
  stroke->velocity = v;
}

void br_stroke_set_interp(br_stroke_s* stroke, int max_plots, float px_per_plot) {
  stroke->max_plots = max_plots;
  stroke->px_per_plot = px_per_plot;
  if (max_plots != 0) return;
  IM_ASSERT(stroke->plot_callback);
  auto* filter = static_cast<br_spacing_filter_s*>(halloc_zeroed(1, sizeof(br_spacing_filter_s)));
  IM_ASSERT(filter);
  hattach(filter, stroke);
  filter->next_callback = stroke->plot_callback;
  filter->next_user = stroke->plot_user;
  filter->spacing = px_per_plot;
  stroke->plot_callback = spacing_filter;
  stroke->plot_user = filter;
}

namespace {

void emit_spaced(br_spacing_filter_s* f, const br_plot_s* plot, int i, float g) {
  br_plot_s* out = br__plot_alloc(1);
  out->x[0] = f->last_x + (plot->x[i] - f->last_x) * g;
  out->y[0] = f->last_y + (plot->y[i] - f->last_y) * g;
  out->time[0] = f->last_time + (plot->time[i] - f->last_time) * static_cast<double>(g);
  out->tangent[0] = plot->tangent[i];
  out->pressure[0] = plot->pressure[i];
  out->tilt[0] = plot->tilt[i];
  out->velocity[0] = plot->velocity[i];
  f->last_x = out->x[0];
  f->last_y = out->y[0];
  f->last_time = out->time[0];
  f->started = true;
  f->next_callback(f->next_user, out);
}

float distance_from_last(const br_spacing_filter_s* f, const br_plot_s* plot, int i) {
  float dx = plot->x[i] - f->last_x, dy = plot->y[i] - f->last_y;
  return std::sqrt(dx * dx + dy * dy);
}

void spacing_filter(void* user, br_plot_s* plot) {
  auto* f = static_cast<br_spacing_filter_s*>(user);
  if (!f->started && plot->count > 0) {
    f->last_x = plot->x[0];
    f->last_y = plot->y[0];
  }
  for (int i = 0; i < plot->count; ++i) {
    float r = distance_from_last(f, plot, i);
    while (static_cast<double>(r) >= f->need) {
      float g = r != 0.0f ? f->spacing / r : 1.0f;
      emit_spaced(f, plot, i, g);
      f->need = f->spacing;
      if (!(f->spacing > 0.0f)) break;  // no spacing: at most one sample per input sample
      float next = distance_from_last(f, plot, i);
      // Rounding can leave the remaining distance unchanged; stop rather than spin.
      if (!(next < r) && r != 0.0f) break;
      r = next;
    }
  }
  br_plot_free(plot);
}

}  // namespace
