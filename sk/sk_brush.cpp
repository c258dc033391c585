#include "sk/sk_brush.h"

#include "sk/sk_input_set.h"

namespace {

struct row {
  const char* name;
  char code[5];
  float min, max, def;
};

// Angle in degrees; Smoothing, Taper in and Taper out in seconds; Spacing a
// multiple of the stamp radius.
constexpr row kParams[] = {
    {"Angle", "angl", -180, 180, 0},       {"Flow", "flow", 0, 1, 1},
    {"Jitter angle", "jang", 0, 1, 0},     {"Jitter flow", "jflo", 0, 1, 0},
    {"Jitter size", "jsiz", 0, 1, 0},      {"Pressure flow", "pflo", -1, 1, 0},
    {"Pressure size", "psiz", -1, 1, 0},   {"Scatter", "scat", 0, 2, 0},
    {"Smoothing", "smoo", 0, 1, 0},        {"Spacing", "spac", 0, 4, 0.25f},
    {"Taper in", "tain", 0, 1, 0},         {"Taper out", "taou", 0, 1, 0},
    {"Taper flow", "tflo", 0, 1, 0},       {"Taper size", "tsiz", 0, 1, 0},
    {"Velocity flow", "vflo", -1, 1, 0},   {"Velocity size", "vsiz", -1, 1, 0},
};

}  // namespace

sk_brush::~sk_brush() {
  sk_input_set_destroy(size_inputs);
  sk_input_set_destroy(flow_inputs);
}

sk_brush* sk_brush_create(sk_client_s* owner) {
  auto* brush = new sk_brush();
  brush->owner = owner;
  for (const row& r : kParams) brush->add(r.name, r.code, sk_param_float, r.min, r.max, r.def);
  // A hard round nib, made at the first stroke.
  sk_tool_param& nib = brush->add("Nib", "nib ", sk_param_texture, 0, 1, 0);
  nib.gen.kind = sk_texgen_round;
  nib.gen.p[0] = 1.0f;
  nib.gen.p[1] = 1.0f;
  brush->size_inputs = sk_input_set_create();
  brush->flow_inputs = sk_input_set_create();
  return brush;
}

sk_tool_s* sk_brush::clone(sk_client_s* new_owner) const {
  auto* copy = clone_params<sk_brush>(new_owner);
  copy->size_inputs = sk_input_set_clone(size_inputs);
  copy->flow_inputs = sk_input_set_clone(flow_inputs);
  return copy;
}
