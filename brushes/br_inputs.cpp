#include "brushes/br_inputs.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "platform/base/im_assert.h"

static_assert(sizeof(br_input_param_s) == 8, "one parameter slot is 8 bytes");

namespace {

struct input_names {
  const char* key;
  const char* display;
};

const input_names kInputs[] = {
    {"angle", "Angle"},       {"distance", "Distance"}, {"distance_inv", "Inv Distance"},
    {"fade", "Fade"},         {"pressure", "Pressure"}, {"random", "Random"},
    {"speed", "Speed"},       {"tilt_x", "Azimuth"},    {"tilt_y", "Tilt"},
    {"time", "Time"},         {"time_inv", "Inv Time"},
};
constexpr int kInputCount = sizeof(kInputs) / sizeof(kInputs[0]);

const char* const kTargets[br_curve_targets] = {"flow",     "size",     "scatter", "rotation",
                                                "pattern",  "movement", "paint",   "carry"};

float limit01(float v) {
  if (!(v > 0.0f)) return 0.0f;
  return v > 1.0f ? 1.0f : v;
}

float normalise(int input, const br_input_param_s* param, float x) {
  switch (input) {
    case br_input_angle:
      return x / std::numbers::pi_v<float> * 0.5f + 0.5f;
    case br_input_distance:
    case br_input_distance_inv: {
      const br_dist_params_s* p = &param->dist;
      if (!(p->dist_length > 0.0f)) return 0.0f;
      float v = x / p->dist_length;
      return p->dist_repeat ? std::fmod(v, 1.0f) : v;
    }
    case br_input_fade: {
      const br_fade_params_s* p = &param->fade;
      IM_ASSERT(p->fade_steps > 0);
      float v = x / static_cast<float>(p->fade_steps);
      return p->fade_repeat ? std::fmod(v, 1.0f) : v;
    }
    case br_input_speed: {
      const br_speed_params_s* p = &param->speed;
      IM_ASSERT(p->speed_max > 0);
      return x / p->speed_max;
    }
    case br_input_time:
    case br_input_time_inv:
      return param->time.time_max != 0.0f ? x / param->time.time_max : x;
    default:
      return x;
  }
}

}  // namespace

const char* br_input_name(int input) {
  IM_ASSERT(input >= 0 && input < br_inputs && kInputCount == br_inputs);
  return kInputs[input].key;
}

const char* br_input_display_name(int input) {
  IM_ASSERT(input >= 0 && input < br_inputs && kInputCount == br_inputs);
  return kInputs[input].display;
}

int br_input_from_name(const char* name) {
  if (!name) return br_inputs;
  for (int i = 0; i < br_inputs; ++i)
    if (std::strcmp(kInputs[i].key, name) == 0) return i;
  return br_inputs;
}

const char* br_curve_target_key(int target) {
  IM_ASSERT(target >= 0 && target < br_curve_targets);
  return kTargets[target];
}

br_input_set_s* br_input_set_new(void) {
  auto* is = static_cast<br_input_set_s*>(std::calloc(1, sizeof(br_input_set_s)));
  br_input_set_reset(is);
  return is;
}

void br_input_set_reset(br_input_set_s* is) {
  IM_ASSERT(is);
  for (curve_s*& c : is->curves) c = curve_free(c);
  std::memset(is->params, 0, sizeof is->params);
  is->params[br_input_distance].dist.dist_length = 200.0f;
  is->params[br_input_fade].fade.fade_steps = 100;
  is->params[br_input_speed].speed.speed_max = 100.0f;
  is->params[br_input_time].time.time_max = 2.0f;
  is->min = 0.0f;
  is->max = 1.0f;
}

void br_input_set_free(br_input_set_s* is) {
  if (!is) return;
  for (curve_s*& c : is->curves) c = curve_free(c);
  std::free(is);
}

float br_input_curve_evaluate(int input, const br_input_param_s* param, curve_s* curve, float raw) {
  return curve_evaluate(curve, limit01(normalise(input, param, raw)));
}

float br_input_set_evaluate(br_input_set_s* is, const float raw[br_inputs]) {
  float product = 1.0f;
  for (int i = 0; i < br_inputs; ++i)
    if (is->curves[i]) product *= br_input_curve_evaluate(i, &is->params[i], is->curves[i], raw[i]);
  return is->min + (is->max - is->min) * product;
}
