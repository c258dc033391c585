#pragma once
// Dynamics inputs: raw measurements of a stroke at a stamp (pressure, speed,
// distance travelled, ...). An input set normalises each raw value to 0..1,
// passes it through that input's response curve, multiplies the results and
// maps the product into [min, max].
#include "brushes/curve.h"

enum br_input {
  br_input_angle = 0,
  br_input_distance = 1,
  br_input_distance_inv = 2,
  br_input_fade = 3,
  br_input_pressure = 4,
  br_input_random = 5,
  br_input_speed = 6,
  br_input_tilt_x = 7,
  br_input_tilt_y = 8,
  br_input_time = 9,
  br_input_time_inv = 10,
  br_inputs = 11,
};

// The brush properties that carry dynamics, in stored order.
enum br_curve_target {
  br_curve_target_flow = 0,
  br_curve_target_size,
  br_curve_target_scatter,
  br_curve_target_rotation,
  br_curve_target_pattern,
  br_curve_target_movement,
  br_curve_target_paint,
  br_curve_target_carry,
  br_curve_targets = 8,
};

struct br_dist_params_s {
  float dist_length;
  bool dist_repeat;
};
struct br_fade_params_s {
  int fade_steps;
  bool fade_repeat;
};
struct br_speed_params_s {
  float speed_max;
};
struct br_time_params_s {
  float time_max;
};

// Normalisation parameters of one input (8 bytes; which member is in use
// depends on the input).
struct br_input_param_s {
  union {
    br_dist_params_s dist;    // distance, distance_inv
    br_fade_params_s fade;    // fade
    br_speed_params_s speed;  // speed
    br_time_params_s time;    // time, time_inv
  };
};

struct br_input_set_s {
  br_input_param_s params[br_inputs];
  curve_s* curves[br_inputs];  // null: the input takes no part
  float min;                   // output at a product of 0
  float max;                   // output at a product of 1
};

const char* br_input_name(int input);
const char* br_input_display_name(int input);
// The id whose key equals the string, br_inputs when none does.
int br_input_from_name(const char* name);
// "flow", "size", "scatter", "rotation", "pattern", "movement", "paint", "carry".
const char* br_curve_target_key(int target);

br_input_set_s* br_input_set_new(void);
void br_input_set_reset(br_input_set_s* is);
void br_input_set_free(br_input_set_s* is);

float br_input_curve_evaluate(int input, const br_input_param_s* param, curve_s* curve, float raw);
float br_input_set_evaluate(br_input_set_s* is, const float raw[br_inputs]);
