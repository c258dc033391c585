#include "sk/sk_vector.h"

sk_vector* sk_vector_create(sk_client_s* owner) {
  auto* vector = new sk_vector();
  vector->owner = owner;
  vector->add("Gradient", "grad", sk_param_bool, 0, 1, 0);
  vector->add("Smoothing", "smoo", sk_param_float, 0, 1, 0);  // seconds
  vector->add("Simplify", "simp", sk_param_float, 0, 16, 0);  // pixels; 0 fits no curves
  vector->add("Realtime simplify", "rtsm", sk_param_bool, 0, 1, 1);
  return vector;
}

sk_tool_s* sk_vector::clone(sk_client_s* new_owner) const { return clone_params<sk_vector>(new_owner); }
