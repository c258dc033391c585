#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <iterator>
#include <vector>

#include "brushes/br_stroke.h"
#include "brushes/br_stroke_private.h"

namespace {

struct Sample {
  float x, y, tx, ty, pressure, tilt_x, tilt_y, velocity;
  double time;
};

// Collects every span an old-style stroke emits.
struct Recorder {
  std::vector<std::vector<Sample>> spans;
  static void callback(void* user, br_plot_s* plot) {
    auto* self = static_cast<Recorder*>(user);
    std::vector<Sample> span;
    for (int i = 0; i < plot->count; ++i)
      span.push_back({plot->x[i], plot->y[i], plot->tangent[i].x, plot->tangent[i].y, plot->pressure[i],
                      plot->tilt[i].x, plot->tilt[i].y, plot->velocity[i], plot->time[i]});
    self->spans.push_back(span);
    br_plot_free(plot);
  }
  std::vector<Sample> all() const {
    std::vector<Sample> out;
    for (auto& s : spans) out.insert(out.end(), s.begin(), s.end());
    return out;
  }
};

br_cp_s* point(float x, float y, double time = 0.0, float pressure = 1.0f) {
  br_cp_s* cp = br_cp_new();
  cp->pos_x = x;
  cp->pos_y = y;
  cp->time = time;
  cp->pressure = pressure;
  return cp;
}

struct OldStyle {
  Recorder rec;
  br_stroke_s* stroke = br_stroke_new();
  explicit OldStyle(int max_plots = 1024, float spacing = 1.0f) {
    br_stroke_set_callback(stroke, Recorder::callback, &rec);
    br_stroke_set_interp(stroke, max_plots, spacing);
  }
  ~OldStyle() { br_stroke_free(stroke); }
};

TEST(StrokeOldStyle, ThirdPointEmitsTheFirstSegment) {
  OldStyle s(1024, 2.0f);
  br_stroke_begin(s.stroke, point(0, 0, 0.0));
  br_stroke_add_point(s.stroke, point(9, 0, 0.1));
  EXPECT_TRUE(s.rec.spans.empty());
  br_stroke_add_point(s.stroke, point(20, 0, 0.2));
  ASSERT_EQ(s.rec.spans.size(), 1u);
  const auto& span = s.rec.spans[0];
  ASSERT_EQ(span.size(), 5u);  // ceil(9 / 2)
  // The span runs from point 0 towards point 1 (P0 = P1 = point 0).
  EXPECT_FLOAT_EQ(span[0].x, 9.0f / 6.0f);
  EXPECT_DOUBLE_EQ(span[0].time, 0.0);
  EXPECT_NEAR(span[4].time, 0.08, 1e-6);
  // First span starts at its own speed: 9 px in 0.1 s.
  EXPECT_FLOAT_EQ(span[0].velocity, 90.0f);
  EXPECT_FLOAT_EQ(span[4].velocity, 90.0f);
  EXPECT_TRUE(s.stroke->plotted);
}

TEST(StrokeOldStyle, SampleCountIsCappedByMaxPlots) {
  OldStyle s(3, 1.0f);
  br_stroke_begin(s.stroke, point(0, 0));
  br_stroke_add_point(s.stroke, point(100, 0));
  br_stroke_add_point(s.stroke, point(200, 0));
  ASSERT_EQ(s.rec.spans.size(), 1u);
  EXPECT_EQ(s.rec.spans[0].size(), 3u);
}

TEST(StrokeOldStyle, TapEmitsOneSampleAtTheTouchUpPoint) {
  OldStyle s;
  br_cp_s* up = point(5, 6, 1.5, 0.25f);
  up->tilt_x = 0.3f;
  up->tilt_y = 0.4f;
  br_stroke_begin(s.stroke, point(4, 4, 1.0));
  br_stroke_end(s.stroke, up);
  ASSERT_EQ(s.rec.spans.size(), 1u);
  ASSERT_EQ(s.rec.spans[0].size(), 1u);
  Sample t = s.rec.spans[0][0];
  EXPECT_EQ(t.x, 5.0f);
  EXPECT_EQ(t.y, 6.0f);
  EXPECT_EQ(t.tx, 0.0f);
  EXPECT_EQ(t.ty, 0.0f);
  EXPECT_EQ(t.velocity, 0.0f);
  EXPECT_EQ(t.pressure, 0.25f);
  EXPECT_EQ(t.tilt_x, 0.3f);
  EXPECT_EQ(t.tilt_y, 0.4f);
  EXPECT_EQ(t.time, 1.5);
  EXPECT_EQ(s.stroke->point_count, 1);  // the touch-up point is not stored
}

TEST(StrokeOldStyle, EndDrawsUpToTheLastPointWhichStandsTwice) {
  OldStyle s(1024, 1.0f);
  br_stroke_begin(s.stroke, point(0, 0));
  for (int i = 1; i <= 4; ++i) br_stroke_add_point(s.stroke, point(10.0f * i, 0));
  size_t before = s.rec.spans.size();
  br_cp_s* last = point(50, 0);
  br_stroke_end(s.stroke, last);
  EXPECT_EQ(s.rec.spans.size(), before + 2);
  ASSERT_EQ(s.stroke->point_count, 7);
  EXPECT_EQ(s.stroke->points[5], last);
  EXPECT_EQ(s.stroke->points[6], last);
  // Last span: P0..P3 = 30, 40, 50, 50; its last sample is at t = 0.9.
  EXPECT_NEAR(s.rec.spans.back().back().x, 40.0f + 9.0f - 10.0f / 6.0f * 0.729f, 1e-3);
}

TEST(StrokeOldStyle, CoincidentPointsEmitNothingAndKeepTheSpeedRing) {
  OldStyle s;
  br_stroke_begin(s.stroke, point(0, 0, 0.0));
  br_stroke_add_point(s.stroke, point(10, 0, 0.1));
  br_stroke_add_point(s.stroke, point(20, 0, 0.2));
  br_stroke_add_point(s.stroke, point(20, 0, 0.3));  // segment 10 → 20 is drawn
  br_stroke_s before = *s.stroke;
  size_t spans = s.rec.spans.size();
  br_stroke_add_point(s.stroke, point(20, 0, 0.4));  // segment 20 → 20 is not
  EXPECT_EQ(s.rec.spans.size(), spans);
  EXPECT_EQ(s.stroke->speed_index, before.speed_index);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(s.stroke->speeds[k], before.speeds[k]);
    EXPECT_EQ(s.stroke->speed_times[k], before.speed_times[k]);
  }
}

TEST(StrokeOldStyle, SpeedIsSmoothedOverRecentSegmentsOnly) {
  OldStyle s(1, 1.0f);
  // 10 px segments; entries older than 0.0625 s before a segment's start are ignored.
  br_stroke_begin(s.stroke, point(0, 0, 1.0));
  br_stroke_add_point(s.stroke, point(10, 0, 1.1));
  br_stroke_add_point(s.stroke, point(20, 0, 1.11));  // 0 → 10: 100 px/s
  EXPECT_NEAR(s.stroke->velocity, 100.0f, 0.01f);
  br_stroke_add_point(s.stroke, point(30, 0, 1.12));  // 10 → 20: 1000 px/s; the 100 is too old
  EXPECT_NEAR(s.stroke->velocity, 1000.0f, 0.5f);
  EXPECT_NEAR(s.rec.spans[1][0].velocity, 100.0f, 0.01f);  // a span starts at the previous speed
  br_stroke_add_point(s.stroke, point(40, 0, 1.15));  // 20 → 30: 1000 px/s
  br_stroke_add_point(s.stroke, point(50, 0, 1.30));  // 30 → 40: 333 px/s
  EXPECT_NEAR(s.stroke->velocity, (1000.0f + 1000.0f + 1000.0f / 3.0f) / 3.0f, 1.0f);
}

TEST(StrokeOldStyle, TiltXTakesTheShortWayRound) {
  struct Case {
    float from, to, mid;
  } cases[] = {{0.9f, 0.1f, 0.0f}, {0.25f, 0.75f, 0.5f}, {0.75f, 0.25f, 0.0f}, {0.1f, 0.3f, 0.2f}};
  for (const Case& c : cases) {
    OldStyle s(2, 1.0f);
    br_cp_s* a = point(0, 0);
    br_cp_s* b = point(10, 0);
    a->tilt_x = c.from;
    b->tilt_x = c.to;
    br_stroke_begin(s.stroke, a);
    br_stroke_add_point(s.stroke, b);
    br_stroke_add_point(s.stroke, point(20, 0));
    ASSERT_EQ(s.rec.spans.size(), 1u);
    // P1 = point 0, P2 = point 1; sample 1 lies at t = 0.5.
    Sample m = s.rec.spans[0][1];
    float got = m.tilt_x >= 1.0f ? m.tilt_x - 1.0f : m.tilt_x;
    EXPECT_NEAR(got, c.mid, 1e-6) << c.from << " → " << c.to;
    EXPECT_GE(m.tilt_x, 0.0f);
    EXPECT_LE(m.tilt_x, 1.0f);
  }
}

TEST(StrokePoints, TimesNeverDecreaseAndCopiesAreIndependent) {
  br_stroke_s* stroke = br_stroke_new();
  br_stroke_begin(stroke, point(0, 0, 2.0));
  br_stroke_add_point(stroke, point(1, 0, 1.0));
  br_stroke_add_point(stroke, point(2, 0, 3.0));
  EXPECT_EQ(stroke->points[1]->time, 2.0);
  br_stroke_s* copy = br_stroke_copy(stroke);
  ASSERT_EQ(copy->point_count, 3);
  EXPECT_NE(copy->points[0], stroke->points[0]);
  EXPECT_EQ(copy->points[2]->pos_x, 2.0f);
  EXPECT_EQ(copy->plot_callback, nullptr);
  br_stroke_free(stroke);
  EXPECT_EQ(copy->points[1]->time, 2.0);  // still alive after the original is gone
  EXPECT_FLOAT_EQ(br_stroke_length(copy), 2.0f);
  br_stroke_free(copy);
}

TEST(StrokeNewStyle, PredictedPointsComeAndGo) {
  br_stroke_s* stroke = br_stroke_new();
  br_stroke_begin(stroke, point(0, 0));
  br_stroke_add_point(stroke, point(1, 0));
  br_stroke_add_predicted(stroke, point(2, 0));
  br_stroke_add_predicted(stroke, point(3, 0));
  ASSERT_EQ(stroke->point_count, 4);
  EXPECT_TRUE(stroke->points[3]->flags & BR_CP_PREDICTED);
  stroke->first_changed = 3;
  br_stroke_predict_clear(stroke);
  EXPECT_EQ(stroke->point_count, 2);
  EXPECT_EQ(stroke->first_changed, 2);
  br_stroke_add_predicted(stroke, point(4, 0));
  br_stroke_end(stroke, nullptr);  // null: only clears the predictions
  EXPECT_EQ(stroke->point_count, 2);
  br_stroke_invalidate_from(stroke, 1);
  EXPECT_EQ(stroke->first_changed, 1);
  br_stroke_invalidate_from(stroke, 5);
  EXPECT_EQ(stroke->first_changed, 1);
  br_stroke_free(stroke);

  // With a callback a predicted point is dropped (and freed: ASan checks).
  OldStyle s;
  br_stroke_begin(s.stroke, point(0, 0));
  br_stroke_add_predicted(s.stroke, point(1, 0));
  EXPECT_EQ(s.stroke->point_count, 1);
}

TEST(StrokeNewStyle, FinalizeRampsMissingForceAndDropsUnsettledTail) {
  br_stroke_s* stroke = br_stroke_new();
  float p = 0.9f;
  br_stroke_begin(stroke, point(0, 0, 0, 0.5f));
  br_stroke_add_point(stroke, point(1, 0, 0, p));
  for (int i = 2; i <= 4; ++i) br_stroke_add_point(stroke, point(float(i), 0, 0, 1.0f));
  stroke->points[2]->flags = BR_CP_EST_FORCE;
  stroke->points[3]->flags = BR_CP_EST_FORCE;
  stroke->first_changed = 4;  // consumed up to the last point
  br_stroke_estimations_finalize(stroke);
  EXPECT_EQ(stroke->first_changed, 2);  // the ramped points changed
  EXPECT_FLOAT_EQ(stroke->points[2]->pressure, p * (1.0f - 1.0f / 3.0f));
  EXPECT_FLOAT_EQ(stroke->points[3]->pressure, p * (1.0f - 2.0f / 3.0f));
  EXPECT_EQ(stroke->points[2]->flags & BR_CP_EST_FORCE, 0u);
  EXPECT_EQ(stroke->points[4]->pressure, 1.0f);
  EXPECT_EQ(stroke->point_count, 5);

  // Trailing points still awaiting any update, or predicted, are dropped.
  const uint32_t unsettled[] = {BR_CP_EST_LOCATION, BR_CP_EST_FORCE, BR_CP_EST_ANGLES};
  for (uint32_t f : unsettled) {
    br_cp_s* cp = point(9, 0);
    cp->flags = f | BR_CP_FORCE;
    br_stroke_add_point(stroke, cp);
  }
  br_stroke_add_predicted(stroke, point(10, 0));
  stroke->first_changed = 8;
  br_stroke_estimations_finalize(stroke);
  EXPECT_EQ(stroke->point_count, 5);
  EXPECT_EQ(stroke->first_changed, 5);
  br_stroke_free(stroke);
}

TEST(StrokeReading, VelocityAndSmoothedPoints) {
  br_stroke_s* stroke = br_stroke_new();
  br_stroke_begin(stroke, point(0, 0, 1.0));
  for (int i = 1; i < 6; ++i) br_stroke_add_point(stroke, point(10.0f * i, 0, 1.0));
  EXPECT_EQ(br_stroke_calc_velocity(stroke, 3, 0.05), 0.0001f);  // all at one time
  for (int i = 0; i < 6; ++i) stroke->points[i]->time = 1.0 + 0.1 * i;
  EXPECT_NEAR(br_stroke_calc_velocity(stroke, 3, 0.25), 100.0f, 1e-3);
  EXPECT_NEAR(br_stroke_calc_velocity(stroke, 0, 0.25), 100.0f, 1e-3);  // forwards from the start

  br_cp_s same = br_stroke_smoothed_point(stroke, 2, 0.0f);
  EXPECT_EQ(same.pos_x, 20.0f);
  br_cp_s first = br_stroke_smoothed_point(stroke, 0, 0.3f);
  EXPECT_EQ(first.pos_x, 0.0f);  // ramp 0 at the first point
  // Later on the point is pulled forward, never backward.
  br_cp_s mid = br_stroke_smoothed_point(stroke, 3, 0.3f);
  EXPECT_GT(mid.pos_x, 30.0f);
  EXPECT_LT(mid.pos_x, 50.0f);
  EXPECT_EQ(mid.time, stroke->points[3]->time);
  br_stroke_free(stroke);
}

// The length the stroke keeps between calls must equal a sum over all its
// points taken from the first, whatever happened to the points in between.
TEST(StrokeReading, KeptLengthEqualsAFreshSumAfterEveryChange) {
  auto fresh = [](const br_stroke_s* s) {
    float total = 0.0f;
    for (int i = 1; i < s->point_count; ++i) total += br_cp_distance(s->points[i - 1], s->points[i]);
    return total;
  };
  // Coordinates whose distances do not add up exactly in floats.
  int k = 0;
  auto next = [&] {
    ++k;
    return point(0.37f * float(k * k) + std::sin(float(k)) * 13.1f, 7.3f * std::cos(0.7f * float(k)), 0.01 * k);
  };
  enum Step { kAppend, kPredict, kClearPredicted, kMove, kFinalizeTail, kBegin };
  const Step steps[] = {kAppend, kAppend, kAppend, kPredict,      kPredict,   kClearPredicted, kAppend, kMove,
                        kAppend, kPredict, kAppend, kFinalizeTail, kAppend,    kBegin,          kAppend, kAppend};
  br_stroke_s* stroke = br_stroke_new();
  br_stroke_begin(stroke, next());
  for (size_t i = 0; i < std::size(steps); ++i) {
    for (int repeat = 0; repeat < 5; ++repeat) {
      switch (steps[i]) {
        case kAppend: br_stroke_add_point(stroke, next()); break;
        case kPredict: br_stroke_add_predicted(stroke, next()); break;
        case kClearPredicted: br_stroke_predict_clear(stroke); break;
        case kMove: {
          // As an estimated location arrives: a point moves in place.
          const int at = stroke->point_count - 3 - repeat;
          stroke->points[at]->pos_x += 2.5f;
          br_stroke_invalidate_from(stroke, unsigned(at));
          break;
        }
        case kFinalizeTail: {
          br_cp_s* cp = next();
          cp->flags = BR_CP_EST_LOCATION;
          br_stroke_add_point(stroke, cp);
          br_stroke_estimations_finalize(stroke);
          break;
        }
        case kBegin: br_stroke_begin(stroke, next()); break;
      }
      const float kept = br_stroke_length(stroke);
      EXPECT_EQ(kept, fresh(stroke)) << "step " << i << " repeat " << repeat;
    }
  }
  br_stroke_free(stroke);
}

TEST(StrokeIterator, EvaluatesAndStepsAlongThePath) {
  br_stroke_s* stroke = br_stroke_new();
  br_stroke_begin(stroke, point(0, 0));
  for (int i = 1; i <= 20; ++i) br_stroke_add_point(stroke, point(10.0f * i, 0));
  br_stroke_iter_s it{0, 0.0f};
  br_cp_s res{};
  br_stroke_iter_eval(stroke, &it, &res);
  EXPECT_FLOAT_EQ(res.pos_x, 10.0f / 6.0f);
  br_float2 tangent = br_stroke_iter_eval_tangent(stroke, &it);
  EXPECT_FLOAT_EQ(tangent.x, 5.0f);  // (P2 − P0)/2 with P0 = P1

  // Steps of 7 units land within 0.125 of the wanted straight distance.
  br_float2 prev;
  br_stroke_iter_eval_position(stroke, &it, &prev);
  int steps = 0;
  while (br_stroke_iter_advance(stroke, stroke->point_count, &it, &res, 7.0f)) {
    EXPECT_NEAR(res.pos_x - prev.x, 7.0f, 0.125f) << "step " << steps;
    prev = {res.pos_x, res.pos_y};
    ++steps;
  }
  EXPECT_GE(steps, 26);
  br_stroke_iter_s before = it;
  EXPECT_FALSE(br_stroke_iter_advance(stroke, stroke->point_count, &it, &res, 7.0f));
  EXPECT_EQ(it.curr_i, before.curr_i);
  EXPECT_EQ(it.curr_t, before.curr_t);

  // Out-of-range iterators yield the last point.
  br_stroke_iter_s past{99, 0.5f};
  br_stroke_iter_eval(stroke, &past, &res);
  EXPECT_EQ(res.pos_x, 200.0f);
  br_stroke_free(stroke);

  br_stroke_s* one = br_stroke_new();
  br_stroke_begin(one, point(0, 0));
  br_stroke_iter_s it1{0, 0.0f};
  EXPECT_FALSE(br_stroke_iter_advance(one, 1, &it1, &res, 1.0f));
  br_stroke_free(one);
}

// The stepping as it was first written, one parameter at a time: the
// reference the iterator must match bit for bit.
namespace plain_steps {

const br_cp_s* at(const br_stroke_s* s, int i) { return s->points[std::clamp(i, 0, s->point_count - 1)]; }

br__bspline spline(const br_stroke_s* s, int i, float br_cp_s::*field) {
  return br__bspline(at(s, i - 1)->*field, at(s, i)->*field, at(s, i + 1)->*field, at(s, i + 2)->*field);
}

float length(br_float2 a, float x, float y, float travelled) {
  float dx = x - a.x, dy = y - a.y;
  return travelled + std::sqrt(dx * dx + dy * dy);
}

void eval(const br_stroke_s* s, int i, float t, br_cp_s* r) {
  t = std::clamp(t, 0.0f, 1.0f);
  const br_cp_s *P1 = at(s, i), *P2 = at(s, i + 1);
  r->pos_x = spline(s, i, &br_cp_s::pos_x).value(t);
  r->pos_y = spline(s, i, &br_cp_s::pos_y).value(t);
  r->pressure = spline(s, i, &br_cp_s::pressure).value(t);
  r->time = P1->time + (P2->time - P1->time) * static_cast<double>(t);
  r->tilt_x = br__tilt_wrap(P1->tilt_x + br__tilt_step(P1->tilt_x, P2->tilt_x) * t);
  r->tilt_y = P1->tilt_y + (P2->tilt_y - P1->tilt_y) * t;
  r->velocity = P1->velocity + (P2->velocity - P1->velocity) * t;
  r->flags = P1->flags;
}

bool advance(const br_stroke_s* s, int end, br_stroke_iter_s* it, br_cp_s* r, float wanted) {
  end = std::min(end, s->point_count);
  if (end < 2) return false;
  br_float2 start{spline(s, it->curr_i, &br_cp_s::pos_x).value(it->curr_t),
                  spline(s, it->curr_i, &br_cp_s::pos_y).value(it->curr_t)};
  float travelled = 0;
  float t = it->curr_t;
  for (int i = std::max(it->curr_i, 0); i < end - 1; ++i, t = 0) {
    if (br_cp_distance(s->points[i], s->points[i + 1]) < 0.00000001f) continue;
    const br__bspline sx = spline(s, i, &br_cp_s::pos_x), sy = spline(s, i, &br_cp_s::pos_y);
    const br_float2 q{spline(s, i + 1, &br_cp_s::pos_x).value(0), spline(s, i + 1, &br_cp_s::pos_y).value(0)};
    const float to_q = length(start, q.x, q.y, 0);
    if (travelled + to_q < wanted) {
      travelled += to_q;
      start = q;
      continue;
    }
    float lo = t, hi = 1, mid = 0;
    for (int halvings = 1; halvings <= 17; ++halvings) {
      mid = (lo + hi) * 0.5f;
      const float l = length(start, sx.value(mid), sy.value(mid), travelled);
      if (std::fabs(l - wanted) <= 0.125f) break;
      (l < wanted ? lo : hi) = mid;
    }
    it->curr_i = i;
    it->curr_t = mid;
    eval(s, i, mid, r);
    return true;
  }
  return false;
}

}  // namespace plain_steps

TEST(StrokeIterator, StepsLandWhereOneParameterAtATimeLands) {
  struct Case {
    const char* name;
    float radius, turn, jitter, spacing, scale;  // points on a spiral arc
    int repeats;                                 // each point this many times
    float shift_x = 0, shift_y = 0;              // after a few steps the points around the
                                                 // iterator move this far, in place
  };
  const Case cases[] = {
      {"straight, half-pixel steps", 1e6f, 0, 0, 0.5f, 1, 1},
      {"tight curve, fine steps", 20, 0.4f, 0, 0.05f, 1, 1},
      {"loose curve, long steps", 400, 0.02f, 0, 30, 1, 1},
      {"zig-zag input", 1e6f, 0, 6, 1.5f, 1, 1},
      {"repeated points", 60, 0.1f, 1, 0.8f, 1, 3},
      {"far from the origin", 300, 0.03f, 0.5f, 2, 5e3f, 1},
      {"steps longer than segments", 50, 0.2f, 2, 90, 1, 1},
      {"points moved across", 1e6f, 0, 0, 0.5f, 1, 1, 0, 3},
      {"points moved along", 1e6f, 0, 0, 0.5f, 1, 1, 2, 0},
  };
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> unit(-1, 1);
  for (const Case& c : cases) {
    br_stroke_s* stroke = br_stroke_new();
    for (int k = 0; k < 60; ++k) {
      const float a = c.turn * float(k), r = c.radius + 3 * float(k);
      const float x = c.turn == 0 ? 8.0f * float(k) : r * std::cos(a), y = c.turn == 0 ? 0.0f : r * std::sin(a);
      for (int rep = 0; rep < c.repeats; ++rep) {
        br_cp_s* cp = point(x + c.scale * 1.25f + c.jitter * unit(rng), y + c.scale + c.jitter * unit(rng),
                            0.01 * k, 0.5f + 0.5f * unit(rng));
        cp->tilt_x = 0.5f + 0.5f * unit(rng);
        cp->tilt_y = 0.5f + 0.5f * unit(rng);
        cp->velocity = 100 * float(k);
        if (k == 0 && rep == 0) {
          br_stroke_begin(stroke, cp);
        } else {
          br__append(stroke, cp);
        }
      }
    }
    br_stroke_iter_s ours{0, 0}, plain{0, 0};
    br_cp_s last{};
    int steps = 0;
    for (;; ++steps) {
      br_cp_s a{}, b{};
      if (steps == 5 && (c.shift_x != 0 || c.shift_y != 0)) {
        for (int k = std::max(ours.curr_i - 1, 0); k < std::min(ours.curr_i + 4, stroke->point_count); ++k) {
          stroke->points[k]->pos_x += c.shift_x;
          stroke->points[k]->pos_y += c.shift_y;
        }
        br_stroke_invalidate_from(stroke, static_cast<unsigned>(std::max(ours.curr_i - 1, 0)));
        br_stroke_iter_eval(stroke, &plain, &last);  // the step starts from where the point went
      }
      const int end = stroke->point_count;
      // After the first step, from the last step's position.
      br_float2 tangent{}, at{last.pos_x, last.pos_y};
      const bool more =
          br_stroke_iter_advance_tangent(stroke, end, &ours, &a, c.spacing, &tangent, steps > 0 ? &at : nullptr);
      last = a;
      ASSERT_EQ(more, plain_steps::advance(stroke, end, &plain, &b, c.spacing)) << c.name << " step " << steps;
      if (!more) break;
      const br_float2 evaluated = br_stroke_iter_eval_tangent(stroke, &plain);
      ASSERT_EQ(std::bit_cast<uint64_t>(tangent), std::bit_cast<uint64_t>(evaluated)) << c.name << " step " << steps;
      ASSERT_EQ(ours.curr_i, plain.curr_i) << c.name << " step " << steps;
      ASSERT_EQ(std::bit_cast<uint32_t>(ours.curr_t), std::bit_cast<uint32_t>(plain.curr_t)) << c.name;
      const float fa[] = {a.pos_x, a.pos_y, a.pressure, a.tilt_x, a.tilt_y, a.velocity};
      const float fb[] = {b.pos_x, b.pos_y, b.pressure, b.tilt_x, b.tilt_y, b.velocity};
      for (int f = 0; f < 6; ++f) {
        ASSERT_EQ(std::bit_cast<uint32_t>(fa[f]), std::bit_cast<uint32_t>(fb[f])) << c.name << " field " << f;
      }
      ASSERT_EQ(a.time, b.time) << c.name << " step " << steps;
    }
    EXPECT_GT(steps, 10) << c.name;
    br_stroke_free(stroke);
  }
}

// The spacing filter resamples at a fixed straight-line spacing.
TEST(StrokeSpacingFilter, StraightHundredPixelsGiveElevenSamples) {
  Recorder rec;
  br_stroke_s* stroke = br_stroke_new();
  br_stroke_set_callback(stroke, Recorder::callback, &rec);
  br_stroke_set_interp(stroke, 0, 10.0f);
  br_plot_s* span = br__plot_alloc(101);
  for (int i = 0; i <= 100; ++i) {
    span->x[i] = static_cast<float>(i);
    span->y[i] = 5.0f;
    span->time[i] = i * 0.01;
  }
  stroke->plot_callback(stroke->plot_user, span);
  auto got = rec.all();
  ASSERT_EQ(got.size(), 11u);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_FLOAT_EQ(got[i].x, 10.0f * i);
    EXPECT_EQ(got[i].y, 5.0f);
    EXPECT_NEAR(got[i].time, 0.1 * i, 1e-9);
  }
  br_stroke_free(stroke);
}

TEST(StrokeSpacingFilter, SamplesOfARealStrokeStayExactlyOneSpacingApart) {
  // Same input through a plain stroke (1 px spans) and through the filter.
  auto feed = [](br_stroke_s* stroke) {
    br_stroke_begin(stroke, point(0, 0, 0.0));
    for (int i = 1; i <= 40; ++i) {
      float a = 0.05f * i;
      br_stroke_add_point(stroke, point(100 * std::sin(a), 60 * a, 0.01 * i));
    }
    br_stroke_end(stroke, point(100 * std::sin(2.05f), 123.0f, 0.41));
  };
  OldStyle raw(1024, 10.0f);
  feed(raw.stroke);
  Recorder rec;
  br_stroke_s* stroke = br_stroke_new();
  br_stroke_set_callback(stroke, Recorder::callback, &rec);
  br_stroke_set_interp(stroke, 0, 10.0f);
  feed(stroke);
  auto in = raw.rec.all();
  auto out = rec.all();
  ASSERT_GT(out.size(), 5u);
  EXPECT_EQ(out[0].x, in[0].x);
  EXPECT_EQ(out[0].y, in[0].y);
  for (size_t i = 1; i < out.size(); ++i)
    EXPECT_NEAR(std::hypot(out[i].x - out[i - 1].x, out[i].y - out[i - 1].y), 10.0f, 1e-3) << i;
  br_stroke_free(stroke);
}

TEST(StrokeDeathTest, PreconditionsStopTheProgram) {
  br_stroke_s* stroke = br_stroke_new();
  EXPECT_DEATH(br_stroke_last_point(stroke), "stroke->point_count");
  EXPECT_DEATH(br_stroke_set_interp(stroke, 0, 4.0f), "stroke->plot_callback");
  br_stroke_begin(stroke, point(0, 0));
  EXPECT_DEATH(br_stroke_calc_velocity(stroke, 1, 0.1), "idx < stroke->point_count");
  br_stroke_iter_s it{0, 1.5f};
  EXPECT_DEATH(br_stroke_iter_eval_tangent(stroke, &it), "iter->curr_t >= 0 && iter->curr_t <= 1");
  EXPECT_DEATH(br_stroke_iter_eval(stroke, &it, nullptr), "\\(result\\)");
  br_stroke_free(stroke);
}

}  // namespace
