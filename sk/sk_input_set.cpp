#include "sk/sk_input_set.h"

#include <cmath>
#include <numbers>

#include "platform/base/im_assert.h"
#include "sk/sk_curve.h"

sk_input_set* sk_input_set_create() {
  auto* set = new sk_input_set();
  for (auto& p : set->params) p.f = 0;
  set->params[1].f = 200.0f;
  set->params[3].steps = 100;
  set->params[6].f = 100.0f;
  set->params[9].f = 2.0f;
  return set;
}

sk_input_set* sk_input_set_clone(const sk_input_set* set) {
  if (!set) return nullptr;
  auto* copy = new sk_input_set(*set);
  for (auto& c : copy->curves) c = sk_curve_clone(c);
  return copy;
}

void sk_input_set_destroy(sk_input_set* set) {
  if (!set) return;
  for (sk_curve* c : set->curves) sk_curve_destroy(c);
  delete set;
}

void sk_input_set_set_curve(sk_input_set* set, uint32_t kind, sk_curve* curve) {
  IM_ASSERT(set && kind < sk_input_kind_count);
  sk_curve_destroy(set->curves[kind]);
  set->curves[kind] = curve;
}

namespace {

// The kind's transform of a raw value, before the clamp.
float transform(uint32_t kind, const sk_input_param& param, float v) {
  switch (kind) {
    case 0:
      return v / std::numbers::pi_v<float> * 0.5f + 0.5f;
    case 1:
    case 2: {
      IM_ASSERT(param.f > 0 && "length > 0");
      float x = v / param.f;
      return param.wrap ? std::fmod(x, 1.0f) : x;
    }
    case 3: {
      IM_ASSERT(param.steps > 0 && "p->fade_steps > 0");
      float x = v / static_cast<float>(param.steps);
      return param.wrap ? std::fmod(x, 1.0f) : x;
    }
    case 6:
      IM_ASSERT(param.f > 0 && "p->speed_max > 0");
      return v / param.f;
    case 9:
    case 10:
      return param.f != 0 ? v / param.f : v;
    default:
      return v;
  }
}

// [0, 1], with NaN as 0.
float input_unit(float v) { return v > 0 ? (v < 1 ? v : 1.0f) : 0.0f; }

}  // namespace

float sk_input_curve_evaluate(uint32_t kind, const sk_input_param& param, const sk_curve* curve, float raw) {
  IM_ASSERT(kind < sk_input_kind_count && curve);
  return sk_curve_evaluate(curve, input_unit(transform(kind, param, raw)));
}

float sk_input_set_evaluate(const sk_input_set* set, const float* raw) {
  IM_ASSERT(set && raw);
  float a = 1;
  for (uint32_t kind = 0; kind < sk_input_kind_count; ++kind)
    if (set->curves[kind]) a *= sk_input_curve_evaluate(kind, set->params[kind], set->curves[kind], raw[kind]);
  IM_ASSERT(a >= 0 && a <= 1 && "value >= 0 && value <= 1");
  return set->min + a * (set->max - set->min);
}
