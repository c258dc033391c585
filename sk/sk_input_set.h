#pragma once
// An input set combines up to eleven stroke inputs (the walker's raw values,
// indexed by kind 0 to 10) into one tool value: each kind that has a curve
// transforms its raw value (table below), clamps it to [0, 1] and feeds it
// to the curve; the product p of the curve values maps to min + p (max - min).
//
//   kind  parameter              transform of v before the curve
//   0     -                      v / pi * 0.5 + 0.5 (an angle to [0, 1])
//   1, 2  length (float > 0)     v / length, its fractional part with wrap
//   3     fade_steps (int >= 1)  v / fade_steps, its fractional part with wrap
//   4, 5  -                      v
//   6     speed_max (float > 0)  v / speed_max
//   7, 8  -                      v
//   9, 10 divisor (float)        v / divisor, or v when the divisor is 0
//
// A kind's parameter is checked only when the kind has a curve. The clamp
// also turns a NaN input into 0, so no input reaches a curve unordered.
#include <cstdint>

struct sk_curve;

enum : uint32_t { sk_input_kind_count = 11 };

// What the stroke walker feeds each kind (kinds 0, 2, 5 and 10 are the
// tools' own: the stamp brush puts the distance to the stroke's end in 2
// and the remaining time in 10).
enum : uint32_t {
  sk_input_distance = 1,   // travelled distance, the sum of the spacings
  sk_input_to_end = 2,
  sk_input_samples = 3,    // samples emitted so far
  sk_input_pressure = 4,
  sk_input_speed = 6,      // tanh(velocity / 2500)
  sk_input_azimuth = 7,    // turns
  sk_input_tilt = 8,
  sk_input_elapsed = 9,    // seconds since the stroke's first point
  sk_input_remaining = 10,
};

struct sk_input_param {
  union {
    float f;        // length, speed_max, divisor
    int32_t steps;  // fade_steps (kind 3)
  };
  uint8_t wrap = 0;  // kinds 1 to 3: keep the fractional part
};

struct sk_input_set {
  sk_input_param params[sk_input_kind_count];
  sk_curve* curves[sk_input_kind_count] = {};  // owned, or null
  float min = 0, max = 1;
};

// Kind 1 length 200, kind 3 fade_steps 100, kind 6 speed_max 100, kind 9
// divisor 2, every other parameter 0; no curves; min 0, max 1.
sk_input_set* sk_input_set_create();
sk_input_set* sk_input_set_clone(const sk_input_set* set);  // curves cloned; null gives null
void sk_input_set_destroy(sk_input_set* set);               // null does nothing
// Replaces the kind's curve (the set takes `curve`, which may be null).
void sk_input_set_set_curve(sk_input_set* set, uint32_t kind, sk_curve* curve);
float sk_input_curve_evaluate(uint32_t kind, const sk_input_param& param, const sk_curve* curve, float raw);
// `raw` holds eleven values indexed by kind.
float sk_input_set_evaluate(const sk_input_set* set, const float* raw);
