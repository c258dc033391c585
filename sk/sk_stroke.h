#pragma once
// The points of one drag of a finger or pen, owned by the participant that
// draws it, and the walker that tools sample it with: a uniform cubic
// B-spline through the (time-smoothed) points, walked at a spacing the tool
// picks at every sample. The walk is incremental and exact: its whole
// position lives in a plain sk_stroke_advance_state, so a state copied
// mid-walk restarts it where the copy was taken (see sk__stroke_walk).
#include <cstdint>
#include <type_traits>
#include <vector>

#include "sk/sk_input_set.h"
#include "sk/sk_object.h"
#include "sk/sk_point.h"
#include "sk/sk_rand.h"

struct sk_stroke_s : sk_object {
  std::vector<sk_point_t> points;
  double start_time = 0;         // time of the first point as it arrived
  uint32_t processed_index = 0;  // highest point index the last update used
};

// Where a walk stands: the spline segment and its parameter, the last
// sample, the eleven raw inputs of an input set (sk_input_set.h; the walker
// writes kinds 1, 3, 4 and 6 to 9, the tools the others), the distance to
// the next sample and the random source the tools draw from.
struct sk_stroke_advance_state {
  int32_t index = 0;  // current segment
  float t = 0;        // within it; always in [0, 1) between walks
  float x = 0, y = 0;  // the last sample
  float time = 0;      // elapsed value at the last sample
  float inputs[sk_input_kind_count] = {};
  float spacing = 0;
  sk_rand rand = {0, 0};
};

// Walker spacings below this are raised to it: a tool that asks for 0
// would otherwise sample the same place for ever.
constexpr float sk_stroke_min_spacing = 1.0f / 64;

sk_stroke_s* sk_stroke_create();
sk_stroke_s* sk_stroke_clone(const sk_stroke_s* stroke);  // null gives null
void sk_stroke_destroy(sk_stroke_s* stroke);
void sk_stroke_add_point(sk_stroke_s* stroke, const sk_point_t& point);
uint32_t sk_stroke_get_point_count(const sk_stroke_s* stroke);
sk_point_t sk_stroke_get_point(const sk_stroke_s* stroke, uint32_t index);
// Overwrites point `index` and lowers the processed index to it, so the
// next update reprocesses from there.
void sk_stroke_set_point(sk_stroke_s* stroke, uint32_t index, const sk_point_t& point);
// Removes points from the end while the last one is predicted; the
// processed index goes no further than the last point left.
void sk_stroke_predict_clear(sk_stroke_s* stroke);

// A fresh walker state: all zeros but the position (the first point's) and
// the random source (a copy of `rand`).
sk_stroke_advance_state sk__stroke_fresh_state(const sk_stroke_s* stroke, const sk_rand& rand);

// Point `index` with position, pressure and velocity averaged over the
// points within `window` seconds (weight 1 - |dt| / window). Forward: from
// the point up to the first one at least `window` later (or the last point,
// then counted twice). With wrap: both ways round the stroke, the point
// itself once in each direction, each way stopping at the first point
// farther than `window` or after visiting every point once. Window 0: the
// point itself.
sk_point_t sk__stroke_smooth_cp(const sk_stroke_s* stroke, uint32_t index, bool wrap, float window);

// The tool's sample callback: gets a sample's position (the state's inputs
// already hold its values) and returns the distance to the next sample.
using sk_stroke_walk_fn = float (*)(void* user, float x, float y);

// Walks from the state's segment and t to the end of the stroke (control
// points smoothed forward with `window`), calling `fn` at every sample.
// Before the call the state already holds the sample: position, sample time,
// count, distance and values; after it the state takes the returned spacing
// (at least sk_stroke_min_spacing). A state copied inside the callback, with
// its spacing set to what the callback returns, restarts the walk right
// after that sample, with the same samples and random draws.
void sk__stroke_walk(const sk_stroke_s* stroke, sk_stroke_advance_state* state, sk_stroke_walk_fn fn, void* user,
                     float window);

// The same walk placing the point of every parameter step (sk__stroke_walk
// steps over those that surely fall short of the next sample): the
// reference its samples are checked against.
void sk__stroke_walk_each_step(const sk_stroke_s* stroke, sk_stroke_advance_state* state, sk_stroke_walk_fn fn,
                               void* user, float window);

// The same with any callable (x, y) -> spacing.
template <class F>
void sk__stroke_walk(const sk_stroke_s* stroke, sk_stroke_advance_state* state, F&& fn, float window) {
  using G = std::remove_reference_t<F>;
  sk__stroke_walk(
      stroke, state, [](void* user, float x, float y) -> float { return (*static_cast<G*>(user))(x, y); },
      const_cast<void*>(static_cast<const void*>(&fn)), window);
}

// The fitted walk: the points (smoothed both ways round with `window`, raw
// with 0) fitted with cubic Bezier segments within the squared-distance
// bound `error`, each segment stepped about a pixel at a time; `fn` gets
// every step (its return is not used), the state's position follows it,
// and the state ends past the last point.
void sk__stroke_walk_fitted(const sk_stroke_s* stroke, sk_stroke_advance_state* state, sk_stroke_walk_fn fn,
                            void* user, float error, float window);
template <class F>
void sk__stroke_walk_fitted(const sk_stroke_s* stroke, sk_stroke_advance_state* state, F&& fn, float error,
                            float window) {
  using G = std::remove_reference_t<F>;
  sk__stroke_walk_fitted(
      stroke, state, [](void* user, float x, float y) -> float { return (*static_cast<G*>(user))(x, y); },
      const_cast<void*>(static_cast<const void*>(&fn)), error, window);
}

// The state's distance plus the length of the rest of the spline from the
// state's position (straight steps at the walker's parameter step). The
// state does not change.
float sk__stroke_estimate_length(const sk_stroke_s* stroke, const sk_stroke_advance_state& state, float window);
