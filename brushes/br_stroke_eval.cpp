// Reading a stroke: speeds, smoothed points, iterator evaluation and stepping.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "brushes/br_stroke_private.h"
#include "platform/base/im_assert.h"

namespace {

const br_cp_s* point_at(const br_stroke_s* stroke, int i) {
  return stroke->points[std::clamp(i, 0, stroke->point_count - 1)];
}

float distance(br_float2 a, br_float2 b) {
  float dx = b.x - a.x, dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

// The position at (i, t) (a stroke with points), inline where the walk
// needs it.
inline br_float2 spline_position(const br_stroke_s* stroke, int i, float t) {
  const br_cp_s *P0 = point_at(stroke, i - 1), *P1 = point_at(stroke, i), *P2 = point_at(stroke, i + 1),
                *P3 = point_at(stroke, i + 2);
  return {br__bspline(P0->pos_x, P1->pos_x, P2->pos_x, P3->pos_x).value(t),
          br__bspline(P0->pos_y, P1->pos_y, P2->pos_y, P3->pos_y).value(t)};
}

br_float2 position_at(const br_stroke_s* stroke, int i, float t) {
  if (stroke->point_count == 0) return {0.0f, 0.0f};
  return spline_position(stroke, i, t);
}

// Four lanes of floats: each lane the same IEEE operations as the scalar
// code.
typedef float Lanes4 __attribute__((vector_size(16)));

inline Lanes4 splat(float v) { return Lanes4{v, v, v, v}; }

inline Lanes4 lane_sqrt(Lanes4 v) {
#if defined(__SSE__)
  return _mm_sqrt_ps(v);
#else
  return Lanes4{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
}

// The walked lengths at parameters t (four lanes) of a segment whose
// splines are sx, sy, from `start` with `travelled` behind it: each lane
// the float operations of the scalar evaluation, in the same order (so the
// same bits as one parameter at a time).
Lanes4 lengths_at(const br__bspline& sx, const br__bspline& sy, br_float2 start, float travelled, Lanes4 t) {
  auto value = [&](const br__bspline& s) {
    return splat(s.a0) + splat(s.a1) * t + splat(s.a2) * t * t + splat(s.a3) * t * t * t;
  };
  const Lanes4 dx = value(sx) - splat(start.x), dy = value(sy) - splat(start.y);
  return splat(travelled) + lane_sqrt(dx * dx + dy * dy);
}

// The parameter in [lo, 1] where the walked length comes within 1/8 pixel
// of `wanted`, by halving at most 17 times (the last midpoint if none
// comes that close). Each step also measures both midpoints the next step
// may take, all three in lanes of one evaluation; the midpoints, and so
// the result, are those of plain halving.
float bisect(float lo, float wanted, const br__bspline& sx, const br__bspline& sy, br_float2 start,
             float travelled) {
  float hi = 1.0f;
  for (int evals = 1;; ++evals) {
    const float mid = (lo + hi) * 0.5f;
    const float below = (lo + mid) * 0.5f, above = (mid + hi) * 0.5f;
    const Lanes4 lengths = lengths_at(sx, sy, start, travelled, Lanes4{mid, below, above, above});
    const float length = lengths[0], length_below = lengths[1], length_above = lengths[2];
    if (std::fabs(length - wanted) <= 0.125f || evals == 17) return mid;
    const bool short_of = length < wanted;
    (short_of ? lo : hi) = mid;
    const float next = short_of ? above : below, next_length = short_of ? length_above : length_below;
    if (std::fabs(next_length - wanted) <= 0.125f || ++evals == 17) return next;
    (next_length < wanted ? lo : hi) = next;
  }
}

// What a step works out about segment i from the five points around it
// (i - 1 .. i + 3, clamped to the stroke): whether its ends (nearly)
// coincide, where the next segment begins, and its position splines. A
// small stamp takes many steps along each segment, so the last segment's
// are kept, and worked out again whenever a position of those points
// differs, bit for bit, from what they came from: they always equal a
// fresh evaluation, whatever became of the stroke meanwhile.
struct segment_memo {
  uint32_t key[10] = {};  // x and y of the five points
  bool known = false;
  bool empty = false;
  br_float2 next{0, 0};
  br__bspline sx{0, 0, 0, 0}, sy{0, 0, 0, 0};
};

const segment_memo& segment_at(const br_stroke_s* stroke, int i) {
  thread_local segment_memo memo;
  const br_cp_s* P[5] = {point_at(stroke, i - 1), point_at(stroke, i), point_at(stroke, i + 1),
                         point_at(stroke, i + 2), point_at(stroke, i + 3)};
  uint32_t key[10];
  for (int k = 0; k < 5; ++k) {
    key[2 * k] = std::bit_cast<uint32_t>(P[k]->pos_x);
    key[2 * k + 1] = std::bit_cast<uint32_t>(P[k]->pos_y);
  }
  uint32_t differs = memo.known ? 0 : 1;
  for (int k = 0; k < 10; ++k) differs |= key[k] ^ memo.key[k];
  if (differs == 0) return memo;
  std::copy(key, key + 10, memo.key);
  memo.known = true;
  memo.empty = br_cp_distance(P[1], P[2]) < 0.00000001f;
  memo.next = spline_position(stroke, i + 1, 0.0f);
  memo.sx = br__bspline(P[0]->pos_x, P[1]->pos_x, P[2]->pos_x, P[3]->pos_x);
  memo.sy = br__bspline(P[0]->pos_y, P[1]->pos_y, P[2]->pos_y, P[3]->pos_y);
  return memo;
}

// What br_stroke_iter_eval gives at (i, t) of a segment whose position
// splines are sx, sy (0 <= i < point count).
void eval_segment(const br_stroke_s* stroke, int i, float t, const br__bspline& sx, const br__bspline& sy,
                  br_cp_s* result) {
  t = std::clamp(t, 0.0f, 1.0f);
  const br_cp_s *P0 = point_at(stroke, i - 1), *P1 = point_at(stroke, i), *P2 = point_at(stroke, i + 1),
                *P3 = point_at(stroke, i + 2);
  result->pos_x = sx.value(t);
  result->pos_y = sy.value(t);
  result->pressure = br__bspline(P0->pressure, P1->pressure, P2->pressure, P3->pressure).value(t);
  result->time = P1->time + (P2->time - P1->time) * static_cast<double>(t);
  result->tilt_x = br__tilt_wrap(P1->tilt_x + br__tilt_step(P1->tilt_x, P2->tilt_x) * t);
  result->tilt_y = P1->tilt_y + (P2->tilt_y - P1->tilt_y) * t;
  result->velocity = P1->velocity + (P2->velocity - P1->velocity) * t;
  result->flags = P1->flags;
}

}  // namespace

float br_stroke_calc_velocity(const br_stroke_s* stroke, int idx, double window) {
  IM_ASSERT(idx >= 0);
  IM_ASSERT(idx < stroke->point_count);
  br_cp_s* const* pts = stroke->points;
  double length = 0.0, elapsed = 0.0;
  for (int i = idx; i > 0 && elapsed <= window; --i) {
    length += br_cp_distance(pts[i - 1], pts[i]);
    elapsed += pts[i]->time - pts[i - 1]->time;
  }
  if (elapsed < window) {
    for (int i = idx; i + 1 < stroke->point_count && elapsed <= window; ++i) {
      length += br_cp_distance(pts[i], pts[i + 1]);
      elapsed += pts[i + 1]->time - pts[i]->time;
    }
  }
  if (length > 0.0 && elapsed > 0.0) return static_cast<float>(length / elapsed);
  return 0.0001f;
}

br_cp_s br_stroke_smoothed_point(const br_stroke_s* stroke, int idx, float window) {
  IM_ASSERT(idx >= 0 && idx < stroke->point_count);
  br_cp_s result = *stroke->points[idx];
  if (!(window > 0.0f)) return result;
  int n = stroke->point_count;
  double T = result.time, w = window;
  double ramp = std::min((T - stroke->points[0]->time) / w, 1.0);
  int m = idx + 1;
  while (m < n && stroke->points[m]->time < T + w) ++m;
  double sw = 0, sx = 0, sy = 0, sp = 0, sv = 0;
  for (int k = 0; k <= m - idx; ++k) {
    const br_cp_s* q = stroke->points[std::min(idx + k, n - 1)];
    double weight = std::min(std::max(0.0, 1.0 - std::fabs(q->time - T) / w), 1.0);
    if (k > 0) weight *= ramp;
    sw += weight;
    sx += weight * q->pos_x;
    sy += weight * q->pos_y;
    sp += weight * q->pressure;
    sv += weight * q->velocity;
  }
  result.pos_x = static_cast<float>(sx / sw);
  result.pos_y = static_cast<float>(sy / sw);
  result.pressure = static_cast<float>(sp / sw);
  result.velocity = static_cast<float>(sv / sw);
  return result;
}

void br_stroke_iter_eval(const br_stroke_s* stroke, const br_stroke_iter_s* iter, br_cp_s* result) {
  IM_ASSERT(stroke);
  IM_ASSERT(iter);
  IM_ASSERT(result);
  int n = stroke->point_count;
  if (iter->curr_i < 0 || iter->curr_i >= n) {
    if (n > 0) *result = *stroke->points[n - 1];
    return;
  }
  int i = iter->curr_i;
  const br_cp_s *P0 = point_at(stroke, i - 1), *P1 = point_at(stroke, i), *P2 = point_at(stroke, i + 1),
                *P3 = point_at(stroke, i + 2);
  eval_segment(stroke, i, iter->curr_t, br__bspline(P0->pos_x, P1->pos_x, P2->pos_x, P3->pos_x),
               br__bspline(P0->pos_y, P1->pos_y, P2->pos_y, P3->pos_y), result);
}

void br_stroke_iter_eval_position(const br_stroke_s* stroke, const br_stroke_iter_s* iter,
                                  br_float2* result) {
  if (stroke->point_count == 0) return;
  *result = spline_position(stroke, iter->curr_i, iter->curr_t);
}

br_float2 br_stroke_iter_eval_tangent(const br_stroke_s* stroke, const br_stroke_iter_s* iter) {
  IM_ASSERT(stroke && iter);
  IM_ASSERT(iter->curr_i < stroke->point_count);
  IM_ASSERT(iter->curr_t >= 0 && iter->curr_t <= 1);
  int i = iter->curr_i;
  const br_cp_s *P0 = point_at(stroke, i - 1), *P1 = point_at(stroke, i), *P2 = point_at(stroke, i + 1),
                *P3 = point_at(stroke, i + 2);
  float t = iter->curr_t;
  return {br__bspline(P0->pos_x, P1->pos_x, P2->pos_x, P3->pos_x).slope(t),
          br__bspline(P0->pos_y, P1->pos_y, P2->pos_y, P3->pos_y).slope(t)};
}

bool br_stroke_iter_advance(const br_stroke_s* stroke, int end, br_stroke_iter_s* iter,
                            br_cp_s* result, float distance_wanted) {
  return br_stroke_iter_advance_tangent(stroke, end, iter, result, distance_wanted, nullptr, nullptr);
}

bool br_stroke_iter_advance_tangent(const br_stroke_s* stroke, int end, br_stroke_iter_s* iter, br_cp_s* result,
                                    float distance_wanted, br_float2* tangent, const br_float2* from) {
  end = std::min(end, stroke->point_count);
  if (end < 2) return false;
  br_float2 start = from ? *from : position_at(stroke, iter->curr_i, iter->curr_t);
  float travelled = 0.0f;
  int i = std::max(iter->curr_i, 0);
  float t = iter->curr_t;
  for (; i < end - 1; ++i, t = 0.0f) {
    const segment_memo& segment = segment_at(stroke, i);
    if (segment.empty) continue;
    const br_float2 q = segment.next;
    float to_q = distance(start, q);
    if (travelled + to_q < distance_wanted) {
      travelled += to_q;
      start = q;
      continue;
    }
    // The segment's splines; each step of the search evaluates them.
    const br__bspline sx = segment.sx, sy = segment.sy;
    iter->curr_i = i;
    iter->curr_t = bisect(t, distance_wanted, sx, sy, start, travelled);
    eval_segment(stroke, i, iter->curr_t, sx, sy, result);
    if (tangent) *tangent = {sx.slope(iter->curr_t), sy.slope(iter->curr_t)};
    return true;
  }
  return false;
}
