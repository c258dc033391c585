#include "sk/sk_stroke.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/base/im_assert.h"
#include "sk/sk_bezier_fit.h"

sk_stroke_s* sk_stroke_create() { return new sk_stroke_s(); }

sk_stroke_s* sk_stroke_clone(const sk_stroke_s* stroke) {
  if (!stroke) return nullptr;
  auto* copy = new sk_stroke_s();
  copy->points = stroke->points;
  copy->start_time = stroke->start_time;
  copy->processed_index = stroke->processed_index;
  return copy;
}

void sk_stroke_destroy(sk_stroke_s* stroke) {
  IM_ASSERT(stroke);
  release(stroke);
}

void sk_stroke_add_point(sk_stroke_s* stroke, const sk_point_t& point) {
  IM_ASSERT(stroke);
  stroke->points.push_back(point);
}

uint32_t sk_stroke_get_point_count(const sk_stroke_s* stroke) {
  IM_ASSERT(stroke);
  return static_cast<uint32_t>(stroke->points.size());
}

sk_point_t sk_stroke_get_point(const sk_stroke_s* stroke, uint32_t index) {
  IM_ASSERT(stroke && index < stroke->points.size());
  return stroke->points[index];
}

void sk_stroke_set_point(sk_stroke_s* stroke, uint32_t index, const sk_point_t& point) {
  IM_ASSERT(stroke && index < stroke->points.size());
  stroke->points[index] = point;
  stroke->processed_index = index;
}

void sk_stroke_predict_clear(sk_stroke_s* stroke) {
  IM_ASSERT(stroke);
  while (!stroke->points.empty() && (stroke->points.back().flags & sk_point_flag_predicted))
    stroke->points.pop_back();
  // The next update takes every point after the last real one as new (its
  // velocity still to work out), however far the predictions reached.
  uint32_t last = stroke->points.empty() ? 0 : static_cast<uint32_t>(stroke->points.size() - 1);
  if (stroke->processed_index > last) stroke->processed_index = last;
}

sk_stroke_advance_state sk__stroke_fresh_state(const sk_stroke_s* stroke, const sk_rand& rand) {
  IM_ASSERT(stroke && !stroke->points.empty());
  sk_stroke_advance_state state;
  state.x = stroke->points[0].pos_x;
  state.y = stroke->points[0].pos_y;
  state.rand = rand;
  return state;
}

// ---- smoothing ----------------------------------------------------------------

namespace {

// Weighted sums of the four averaged fields.
struct smoother {
  const std::vector<sk_point_t>& pts;
  double time, window;
  double x = 0, y = 0, pressure = 0, velocity = 0, sum = 0;

  double weight(uint32_t k) const {
    double w = 1 - std::fabs(pts[k].time - time) / window;
    return w > 0 ? (w < 1 ? w : 1.0) : 0.0;  // NaN counts nothing
  }
  void add(uint32_t k) {
    double w = weight(k);
    x += w * pts[k].pos_x;
    y += w * pts[k].pos_y;
    pressure += w * pts[k].pressure;
    velocity += w * pts[k].velocity;
    sum += w;
  }
  bool beyond(uint32_t k) const { return std::fabs(pts[k].time - time) > window; }
};

}  // namespace

sk_point_t sk__stroke_smooth_cp(const sk_stroke_s* stroke, uint32_t index, bool wrap, float window) {
  IM_ASSERT(stroke && index < stroke->points.size());
  const auto& pts = stroke->points;
  sk_point_t p = pts[index];
  if (window == 0) return p;
  const uint32_t n = static_cast<uint32_t>(pts.size());
  smoother s{pts, p.time, window};
  if (wrap) {
    for (uint32_t step = 0; step < n; ++step) {  // forward, then backward
      uint32_t k = (index + step) % n;
      if (s.beyond(k)) break;
      s.add(k);
    }
    for (uint32_t step = 0; step < n; ++step) {
      uint32_t k = (index + n - step) % n;
      if (s.beyond(k)) break;
      s.add(k);
    }
  } else {
    uint32_t k = index;
    for (; k < n; ++k) {
      s.add(k);
      if (pts[k].time >= p.time + window) break;
    }
    if (k == n) s.add(n - 1);
  }
  IM_ASSERT(s.sum > 0);
  p.pos_x = static_cast<float>(s.x / s.sum);
  p.pos_y = static_cast<float>(s.y / s.sum);
  p.pressure = static_cast<float>(s.pressure / s.sum);
  p.velocity = static_cast<float>(s.velocity / s.sum);
  return p;
}

// ---- walking ------------------------------------------------------------------

namespace {

// ((a + 4b + c) + t(3c - 3a) + t^2(3a - 6b + 3c) + t^3(-a + 3b - 3c + d)) / 6
float bspline(float a, float b, float c, float d, float t) {
  return ((a + 4 * b + c) + t * (3 * c - 3 * a) + t * t * (3 * a - 6 * b + 3 * c) +
          t * t * t * (-a + 3 * b - 3 * c + d)) /
         6;
}

// From turns a towards turns b by the fraction f, the shorter way round, in
// [0, 1).
float turn_towards(float a, float b, float f) {
  float d = b - a;
  d -= std::round(d);
  float r = a + d * f;
  return r - std::floor(r);
}

float distance(float x0, float y0, float x1, float y1) { return std::hypot(x1 - x0, y1 - y0); }

// Whether distance() is surely below `spacing`, told without it: the
// squares of the float differences, summed in double, are all but exact,
// and the float distance lies within an ulp of their root. Most steps of a
// walk end here, short of the next sample. `d2` takes the squared distance.
bool surely_short(float x0, float y0, float x1, float y1, float spacing, double* d2) {
  const double dx = x1 - x0, dy = y1 - y0, below = double{spacing} * (1 - 0x1p-20);
  *d2 = dx * dx + dy * dy;
  return spacing > 0 && *d2 < below * below;
}

// One spline segment: its four smoothed control points and parameter step.
struct segment {
  sk_point_t p[4];
  float dt;
  double t0;  // time of the stroke's first point
  double leg;  // the longest of the control polygon's three legs
  double size;  // the largest coordinate of a control point, in magnitude

  segment(const sk_stroke_s* stroke, int32_t i, float window) {
    int32_t last = static_cast<int32_t>(stroke->points.size()) - 1;
    int32_t at[4] = {i > 0 ? i - 1 : 0, i, i + 1 < last ? i + 1 : last, i + 2 < last ? i + 2 : last};
    for (int k = 0; k < 4; ++k)  // (unsmoothed: the points themselves, without the call)
      p[k] = window == 0 ? stroke->points[static_cast<size_t>(at[k])]
                         : sk__stroke_smooth_cp(stroke, static_cast<uint32_t>(at[k]), false, window);
    const float l0 = distance(p[0].pos_x, p[0].pos_y, p[1].pos_x, p[1].pos_y),
                l1 = distance(p[1].pos_x, p[1].pos_y, p[2].pos_x, p[2].pos_y),
                l2 = distance(p[2].pos_x, p[2].pos_y, p[3].pos_x, p[3].pos_y);
    float len = l0 + l1 + l2;
    dt = len > 0 ? 1 / len : 1.0f;  // 1 as well for a length that is not a number
    t0 = stroke->points[0].time;
    leg = std::max({double{l0}, double{l1}, double{l2}});
    size = 0;
    for (const sk_point_t& c : p) size = std::max({size, std::fabs(double{c.pos_x}), std::fabs(double{c.pos_y})});
  }
  float x(float t) const { return bspline(p[0].pos_x, p[1].pos_x, p[2].pos_x, p[3].pos_x, t); }
  float y(float t) const { return bspline(p[0].pos_y, p[1].pos_y, p[2].pos_y, p[3].pos_y, t); }

  // The walker's values at t, into the kinds they feed.
  void values(float t, float* v) const {
    v[sk_input_pressure] = bspline(p[0].pressure, p[1].pressure, p[2].pressure, p[3].pressure, t);
    v[sk_input_speed] = std::tanh((p[1].velocity + (p[2].velocity - p[1].velocity) * t) / 2500);
    v[sk_input_tilt] = p[1].tilt_y + (p[2].tilt_y - p[1].tilt_y) * t;
    v[sk_input_elapsed] = static_cast<float>(p[1].time - t0 + (p[2].time - p[1].time) * t);
    v[sk_input_azimuth] = turn_towards(p[1].tilt_x, p[2].tilt_x, t);
  }
};

// The next parameter, or 1 when the step no longer moves it (a segment too
// long for float steps ends there instead of looping).
float next_t(float t, float dt) {
  float n = t + dt;
  return n > t ? n : 1.0f;
}

// How many of the next steps surely end short of the next sample, so that
// the walk may step over them without placing their points: q moves at
// most the longest leg times the parameter step (the curve's derivative is
// a weighted mean of the legs), and a step of t is dt give or take half an
// ulp of t. The slack covers the float error of the points (a few ulps of
// coordinates summed six at a time) and of the legs, with room to spare.
// `d2` is the squared distance from the last sample to the point now.
uint32_t short_steps(const segment& seg, const sk_stroke_advance_state* s, double d2) {
  const double below = double{s->spacing} * (1 - 0x1p-20);
  const double step = (double{seg.dt} + 0x1p-24) * seg.leg * (1 + 0x1p-16);
  const double slack = 1e-3 + 1e-5 * (seg.size + std::fabs(s->x) + std::fabs(s->y));
  const double room = below - std::sqrt(d2) - slack;
  if (!(room > step) || !(step > 0)) return 0;  // not a number either
  return static_cast<uint32_t>(std::min(room / step, 1e6));
}

// One sample at fraction f of the way from the state's position to q.
[[gnu::always_inline]] inline float emit(sk_stroke_advance_state* s, const segment& seg, float t, float qx, float qy, float f,
           sk_stroke_walk_fn fn, void* user) {
  float* in = s->inputs;
  float at[sk_input_kind_count];
  seg.values(t, at);
  if (in[sk_input_samples] == 0) {
    for (uint32_t k : {sk_input_pressure, sk_input_speed, sk_input_tilt, sk_input_elapsed}) in[k] = at[k];
    in[sk_input_azimuth] = at[sk_input_azimuth];
  } else {
    for (uint32_t k : {sk_input_pressure, sk_input_speed, sk_input_tilt, sk_input_elapsed})
      in[k] += (at[k] - in[k]) * f;
    in[sk_input_azimuth] = turn_towards(in[sk_input_azimuth], at[sk_input_azimuth], f);
  }
  in[sk_input_samples] += 1;
  in[sk_input_distance] += s->spacing;
  s->x += f * (qx - s->x);
  s->y += f * (qy - s->y);
  s->time = in[sk_input_elapsed];
  float next = fn(user, s->x, s->y);
  return next >= sk_stroke_min_spacing ? next : sk_stroke_min_spacing;  // NaN too
}

// The walk; `Skip`: over the steps short_steps finds short.
template <bool Skip>
void walk(const sk_stroke_s* stroke, sk_stroke_advance_state* s, sk_stroke_walk_fn fn, void* user, float window) {
  IM_ASSERT(stroke && s && fn);
  const int32_t n = static_cast<int32_t>(stroke->points.size());
  IM_ASSERT(s->index >= 0);
  for (; s->index < n; ++s->index, s->t = 0) {
    segment seg(stroke, s->index, window);
    IM_ASSERT(s->t >= 0 && s->t < 1);
    uint32_t skip = 0;  // steps known to end short, whose points are not placed
    for (; s->t < 1; s->t = next_t(s->t, seg.dt)) {
      if (skip > 0) {
        --skip;
        continue;
      }
      float qx = seg.x(s->t), qy = seg.y(s->t);
      // Samples while q lies a spacing away (with a quarter pixel of slack
      // below the spacing for the squared test).
      for (;;) {
        double d2;
        if (surely_short(s->x, s->y, qx, qy, s->spacing, &d2)) {
          if (Skip) skip = short_steps(seg, s, d2);
          break;
        }
        float d = distance(s->x, s->y, qx, qy), slack = s->spacing - 0.25f;
        if (!(d * d >= slack * slack && d >= s->spacing)) break;
        float f = d > 0 ? s->spacing / d : 1.0f;
        s->spacing = emit(s, seg, s->t, qx, qy, f, fn, user);
      }
    }
  }
}

}  // namespace

void sk__stroke_walk(const sk_stroke_s* stroke, sk_stroke_advance_state* s, sk_stroke_walk_fn fn, void* user,
                     float window) {
  walk<true>(stroke, s, fn, user, window);
}

void sk__stroke_walk_each_step(const sk_stroke_s* stroke, sk_stroke_advance_state* s, sk_stroke_walk_fn fn,
                               void* user, float window) {
  walk<false>(stroke, s, fn, user, window);
}

float sk__stroke_estimate_length(const sk_stroke_s* stroke, const sk_stroke_advance_state& state, float window) {
  IM_ASSERT(stroke);
  const int32_t n = static_cast<int32_t>(stroke->points.size());
  float x = state.x, y = state.y, sum = 0;
  float t = state.t;
  for (int32_t i = state.index; i < n; ++i, t = 0) {
    segment seg(stroke, i, window);
    for (; t < 1; t = next_t(t, seg.dt)) {
      float qx = seg.x(t), qy = seg.y(t);
      sum += distance(x, y, qx, qy);
      x = qx, y = qy;
    }
  }
  return state.inputs[sk_input_distance] + sum;
}

void sk__stroke_walk_fitted(const sk_stroke_s* stroke, sk_stroke_advance_state* s, sk_stroke_walk_fn fn, void* user,
                            float error, float window) {
  IM_ASSERT(stroke && s && fn);
  const uint32_t n = static_cast<uint32_t>(stroke->points.size());
  std::vector<double> xy(size_t{n} * 2);
  for (uint32_t i = 0; i < n; ++i) {
    const sk_point_t p = window != 0 ? sk__stroke_smooth_cp(stroke, i, true, window) : stroke->points[i];
    xy[2 * i] = p.pos_x;
    xy[2 * i + 1] = p.pos_y;
  }
  int count = 0;
  double* c = sk_bezier_fit(static_cast<int>(n), xy.data(), &count, error);
  for (int k = 0; k < count; ++k) {
    const double* q = c + size_t(k) * 8;
    const float len = static_cast<float>(std::hypot(q[2] - q[0], q[3] - q[1]) + std::hypot(q[4] - q[2], q[5] - q[3]) +
                                         std::hypot(q[6] - q[4], q[7] - q[5]));
    const float dt = len > 0 ? 1 / len : 1.0f;
    for (float t = 0; t < 1; t = next_t(t, dt)) {
      const double u = t, u2 = u * u, u3 = u2 * u;
      auto at = [&](int a) {
        return q[a] + u * (3 * q[a + 2] - 3 * q[a]) + u2 * (3 * q[a] - 6 * q[a + 2] + 3 * q[a + 4]) +
               u3 * (-q[a] + 3 * q[a + 2] - 3 * q[a + 4] + q[a + 6]);
      };
      s->x = static_cast<float>(at(0));
      s->y = static_cast<float>(at(1));
      (void)fn(user, s->x, s->y);
    }
  }
  std::free(c);
  s->index = static_cast<int32_t>(n);
  s->t = 0;
}
