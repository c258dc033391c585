// The stamp walker: updates (incremental or re-plot) and the end of a stroke.
#include <algorithm>
#include <cmath>

#include "brushes/im_plot_private.h"
#include "platform/base/im_assert.h"

namespace {

constexpr double kVelocityWindow = 0.25;

// Gives the newest points a speed when the last one has none.
void fill_speeds(br_stroke_s* stroke) {
  const int n = stroke->point_count;
  br_cp_s** pts = stroke->points;
  if (pts[n - 1]->velocity != 0) return;
  int i = 0;
  for (int j = n - 1; j >= 1; --j) {
    if (pts[j]->velocity != 0) {
      i = j;
      break;
    }
  }
  if (pts[n - 1]->time - pts[i]->time < kVelocityWindow) {
    float v = br_stroke_calc_velocity(stroke, n - 1, kVelocityWindow);
    pts[n - 1]->velocity = v;
    if (pts[i]->velocity == 0) pts[i]->velocity = v;
    float from = pts[i]->velocity;
    for (int j = i + 1; j < n - 1; ++j)
      pts[j]->velocity = from + (v - from) * static_cast<float>(j - i) / static_cast<float>(n - 1 - i);
  } else {
    for (int j = i; j < n; ++j) pts[j]->velocity = br_stroke_calc_velocity(stroke, j, kVelocityWindow);
  }
}

// A copy of the stroke with every point smoothed over the window.
br_stroke_s* smoothed_copy(const br_stroke_s* stroke, float window) {
  br_stroke_s* copy = br_stroke_copy(stroke);
  for (int i = 0; i < copy->point_count; ++i) *copy->points[i] = br_stroke_smoothed_point(stroke, i, window);
  return copy;
}

bool wants_replot(const im_plot_s* plot) {
  const float* p = plot->params;
  if (p[IM_PLOT_REPLOT] != 0) return true;
  if (p[IM_PLOT_REALTIME_CORRECTION] != 0 && (p[IM_PLOT_SIMPLIFY] > 0 || p[IM_PLOT_SMOOTHING] > 0)) return true;
  if (plot->mode != IM_PLOT_MODE_FINAL) return false;
  int taper_mode = im__plot_int(p[IM_PLOT_TAPER_MODE], 0, 3);
  return p[IM_PLOT_SIMPLIFY] > 0 || taper_mode == 2 || (taper_mode != 0 && p[IM_PLOT_TAPER_END] > 0);
}

float plot_distance(const br_cp_s& a, const br_cp_s& b) { return std::hypot(b.pos_x - a.pos_x, b.pos_y - a.pos_y); }

// Whole-stroke tapers: plot_distance curves over fractions of the final length.
void taper_whole_stroke(im_plot_s* plot, float length) {
  const float* p = plot->params;
  struct end {
    int input;
    float fraction;
  };
  for (end e : {end{br_input_distance, p[IM_PLOT_TAPER_START]}, end{br_input_distance_inv, p[IM_PLOT_TAPER_END]}}) {
    if (!(e.fraction > 0)) continue;
    for (auto [set, amount] : {std::pair{plot->opacity_set, p[IM_PLOT_TAPER_OPACITY]},
                               std::pair{plot->size_set, p[IM_PLOT_TAPER_SIZE]}}) {
      if (!(amount > 0)) continue;
      curve_free(set->curves[e.input]);
      set->curves[e.input] = im__plot_taper_curve(amount);
      set->params[e.input].dist.dist_length = length * e.fraction;
    }
  }
}

void send(im_plot_s* plot, int event, void* data) {
  if (plot->callback) plot->callback(plot->user, event, data);
}

// Stamps the whole walked stroke from its first point.
void replot(im_plot_s* plot, br_stroke_s* stroke, im__plot_walk& walk, im_rect previous, int pts_per_span) {
  send(plot, IM_PLOT_EVENT_REDRAW, &previous);
  im_plot_begin(plot, stroke);
  walk.length = br_stroke_length(walk.stroke);
  const float stroke_len = walk.length;
  IM_ASSERT(stroke_len >= 0);
  if (im__plot_int(plot->params[IM_PLOT_TAPER_MODE], 0, 3) == 2) {
    taper_whole_stroke(plot, walk.length);
    im__plot_note_curves(plot);
  }
  plot->iter = br_stroke_iter_s{0, 0};
  br_cp_s p{};
  br_stroke_iter_eval(walk.stroke, &plot->iter, &p);
  br_float2 tangent, at;
  for (const br_float2* known = nullptr;; known = &tangent) {
    float spacing = im__plot_stamp(plot, walk, p, known);
    if (plot->total == 0 || static_cast<int>(plot->spans.size()) >= pts_per_span) im__plot_flush_spans(plot);
    br_cp_s next{};
    at = {p.pos_x, p.pos_y};
    if (!br_stroke_iter_advance_tangent(walk.stroke, walk.stroke->point_count, &plot->iter, &next, spacing,
                                        &tangent, known ? &at : nullptr))
      break;
    plot->total += plot_distance(p, next);
    p = next;
  }
}

// The first index that is not settled: predicted, awaiting force, or
// within the smoothing window of the newest point. A settled point stays
// settled while the window holds and the end time does not go back (flags
// are only ever cleared, times never change), so the search starts where
// the last one stopped.
int settled_count(const br_stroke_s* stroke, float window, double end_time) {
  int i = 0;
  if (stroke->settled_window == window && stroke->settled_end_time <= end_time)
    i = std::min(stroke->settled, stroke->point_count);
  for (; i < stroke->point_count; ++i) {
    const br_cp_s* q = stroke->points[i];
    if ((q->flags & (BR_CP_PREDICTED | BR_CP_EST_FORCE)) || end_time - q->time < window) break;
  }
  stroke->settled = i;
  stroke->settled_window = window;
  stroke->settled_end_time = end_time;
  return i;
}

// Stamps the settled stretch from where the last update stopped. False
// when nothing is settled yet.
bool walk_on(im_plot_s* plot, br_stroke_s* stroke, br_stroke_s** smoothed, im__plot_walk& walk) {
  const float window = plot->params[IM_PLOT_SMOOTHING];
  const int m = settled_count(stroke, window, walk.end_time);
  const bool drawing = plot->mode == IM_PLOT_MODE_BEGUN || plot->mode == IM_PLOT_MODE_STAMPING;
  if (drawing && m < plot->iter.curr_i + 2) return false;
  if (window > 0) walk.stroke = *smoothed = smoothed_copy(stroke, window);
  walk.length = br_stroke_length(walk.stroke);
  int end = walk.stroke->point_count;
  if (plot->mode != IM_PLOT_MODE_FINAL) {
    // The final length is not known yet.
    walk.end_time += plot->params[IM_PLOT_TAPER_END];
    walk.length *= 2;
    const bool starting = plot->mode == IM_PLOT_MODE_BEGUN || plot->mode == IM_PLOT_MODE_FINAL_EMPTY;
    if (plot->mode == IM_PLOT_MODE_BEGUN) plot->mode = IM_PLOT_MODE_STAMPING;
    if (starting) {
      br_cp_s start{};
      br_stroke_iter_eval(walk.stroke, &plot->iter, &start);
      br_float2 pos{start.pos_x, start.pos_y};
      send(plot, IM_PLOT_EVENT_BEGIN, &pos);
      im__plot_stamp(plot, walk, start);
    }
    // The last two settled points can still move.
    if (plot->mode == IM_PLOT_MODE_STAMPING) end = m - 1;
  }
  br_cp_s p{};
  br_stroke_iter_eval(walk.stroke, &plot->iter, &p);
  br_cp_s next{};
  br_float2 tangent, at;
  // Positions after the first step are the steps' own results.
  for (bool stepped = false;; stepped = true) {
    at = {p.pos_x, p.pos_y};
    if (!br_stroke_iter_advance_tangent(walk.stroke, end, &plot->iter, &next, plot->spacing, &tangent,
                                        stepped ? &at : nullptr))
      break;
    im__plot_stamp(plot, walk, next, &tangent);
    if (plot->total == 0) im__plot_flush_spans(plot);
    plot->total += plot_distance(p, next);
    p = next;
  }
  return true;
}

}  // namespace

im_rect im_plot_update(im_plot_s* plot, br_stroke_s* stroke) {
  IM_ASSERT(plot);
  if (plot->mode == IM_PLOT_MODE_FINISHED) return im_rect_zero();
  IM_ASSERT(stroke->point_count > 0);
  fill_speeds(stroke);
  const im_rect previous = plot->rect;
  plot->rect = im_rect_zero();
  plot->spans.clear();
  const bool re_plot = wants_replot(plot);
  const int pts_per_span = im__plot_int(plot->params[IM_PLOT_STAMPS_PER_SPAN], -1, 1 << 30);
  IM_ASSERT(pts_per_span >= 0);
  const float window = plot->params[IM_PLOT_SMOOTHING];
  im__plot_walk walk{stroke, 0, stroke->points[stroke->point_count - 1]->time};
  br_stroke_s* smoothed = nullptr;
  if (re_plot) {
    if (window > 0) walk.stroke = smoothed = smoothed_copy(stroke, window);
    replot(plot, stroke, walk, previous, pts_per_span);
  } else if (!walk_on(plot, stroke, &smoothed, walk)) {
    return im_rect_zero();
  }
  br_stroke_free(smoothed);
  im__plot_flush_spans(plot);
  return re_plot ? im_rect_union(plot->rect, previous) : plot->rect;
}

im_rect im_plot_end(im_plot_s* plot, br_stroke_s* stroke) {
  IM_ASSERT(plot);
  br_stroke_estimations_finalize(stroke);
  plot->mode = plot->mode == IM_PLOT_MODE_BEGUN ? IM_PLOT_MODE_FINAL_EMPTY : IM_PLOT_MODE_FINAL;
  im_rect rect = im_rect_zero();
  if (stroke->point_count > 0) rect = im_plot_update(plot, stroke);
  plot->mode = IM_PLOT_MODE_FINISHED;
  return rect;
}
