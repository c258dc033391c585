#include "sk/sk_brush.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include "sk/sk_brush_replay.h"
#include "sk/sk_canvas.h"
#include "sk/sk_client.h"
#include "sk/sk_curve.h"
#include "sk/sk_device.h"
#include "sk/sk_image.h"
#include "sk/sk_input_set.h"
#include "sk/sk_render.h"
#include "sk/sk_state.h"
#include "sk/sk_stroke_buf_emitter.h"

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
  release_if_set(stroke.nib);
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
  copy->stroke = stroke;
  if (copy->stroke.nib) add_ref(copy->stroke.nib);
  return copy;
}

// ---- input curves ---------------------------------------------------------------

sk_curve* sk_brush::curve_for_slider_value(float v) {
  IM_ASSERT(v >= -1 && v <= 1);
  sk_curve* c = sk_curve_create();
  if (v > 0) {
    sk_curve_point_add(c, 0, 1 - v);
    sk_curve_point_add(c, 1, 1);
  } else {
    sk_curve_point_add(c, 0, 1);
    sk_curve_point_add(c, 1, 1 + v);
  }
  return c;
}

sk_curve* sk_brush::curve_for_taper(float v) {
  IM_ASSERT(v >= 0 && v <= 1);
  sk_curve* c = sk_curve_create();
  sk_curve_point_add(c, 0, 1 - v);
  sk_curve_point_add(c, 1, 1);
  return c;
}

namespace {

// Removes every curve and sets the output range; speed reads in [0, 1].
void reset_set(sk_input_set* set, float min, float max) {
  for (uint32_t k = 0; k < sk_input_kind_count; ++k) sk_input_set_set_curve(set, k, nullptr);
  set->min = min;
  set->max = max;
  set->params[sk_input_speed].f = 1.0f;
}

// Velocity, pressure, taper in and taper out curves of one set; `taper`
// makes the taper curves (the size set uses curve_for_taper, the flow set
// the slider curve).
void add_curves(sk_input_set* set, float velocity, float pressure, float taper, float taper_in, float taper_out,
                sk_curve* (*taper_curve)(float)) {
  if (velocity != 0) sk_input_set_set_curve(set, sk_input_speed, sk_brush::curve_for_slider_value(velocity));
  if (pressure != 0) sk_input_set_set_curve(set, sk_input_pressure, sk_brush::curve_for_slider_value(pressure));
  if (taper != 0 && taper_in > 0) {
    sk_input_set_set_curve(set, sk_input_elapsed, taper_curve(taper));
    set->params[sk_input_elapsed].f = taper_in;
  }
  if (taper != 0 && taper_out > 0) {
    sk_input_set_set_curve(set, sk_input_remaining, taper_curve(taper));
    set->params[sk_input_remaining].f = taper_out;
  }
}

}  // namespace

void sk__brush_synth_input_curves(sk_brush* brush) {
  IM_ASSERT(brush && brush->size_inputs && brush->flow_inputs);
  const float taper_in = brush->get_float(sk_code("tain")), taper_out = brush->get_float(sk_code("taou"));
  reset_set(brush->size_inputs, 0.0f, 1.0f);
  add_curves(brush->size_inputs, brush->get_float(sk_code("vsiz")), brush->get_float(sk_code("psiz")),
             brush->get_float(sk_code("tsiz")), taper_in, taper_out, &sk_brush::curve_for_taper);
  reset_set(brush->flow_inputs, 1.0f / 255, 1.0f);
  add_curves(brush->flow_inputs, brush->get_float(sk_code("vflo")), brush->get_float(sk_code("pflo")),
             brush->get_float(sk_code("tflo")), taper_in, taper_out, &sk_brush::curve_for_slider_value);
}

// ---- strokes --------------------------------------------------------------------

namespace {

// Makes the images of texture parameters that have none (needs a drawing
// device).
void make_textures(sk_tool_s* tool) {
  sk_device_s* device = tool->owner && tool->owner->state ? tool->owner->state->device : nullptr;
  if (!device || !device->draws()) return;
  for (sk_tool_param& p : tool->params)
    if (p.type == sk_param_texture && !p.image && p.gen.kind != sk_texgen_none)
      p.image = sk_texgen_run(device, p.gen, 256);
}

}  // namespace

void sk_brush::take_stroke_values() {
  IM_ASSERT(owner);
  release_if_set(stroke.nib);
  stroke = stroke_values{};
  stroke.taken = true;
  if (replay) replay->clear();  // its samples were made with the last stroke's values
  stroke.angle = get_float(sk_code("angl")) / 180 * std::numbers::pi_v<float>;
  stroke.flow = get_float(sk_code("flow"));
  stroke.jitter_angle = get_float(sk_code("jang"));
  stroke.jitter_flow = get_float(sk_code("jflo"));
  stroke.jitter_size = get_float(sk_code("jsiz"));
  stroke.scatter = get_float(sk_code("scat"));
  stroke.smoothing = get_float(sk_code("smoo"));
  stroke.spacing = get_float(sk_code("spac"));
  stroke.taper_out = get_float(sk_code("taou"));
  stroke.size = owner->size;
  stroke.color = owner->color;
  stroke.nib = get(sk_code("nib ")).image;
  if (stroke.nib) add_ref(stroke.nib);
}

void sk_brush::begin_stroke() {
  make_textures(this);
  sk__brush_synth_input_curves(this);
  take_stroke_values();
}

// The nib the stroke draws with. A texture replaced mid-stroke dropped the
// parameter's image, not this one; a stroke that began without a drawing
// device makes it now.
sk_image_s* sk_brush::stroke_nib() {
  if (!stroke.nib) {
    make_textures(this);
    stroke.nib = get(sk_code("nib ")).image;
    if (stroke.nib) add_ref(stroke.nib);
  }
  return stroke.nib;
}

void sk_brush::resume_window(bool final, float* distance, float* time) const {
  (void)final;
  float taper_out = stroke.taken ? stroke.taper_out : get_float(sk_code("taou"));
  float smoothing = stroke.taken ? stroke.smoothing : get_float(sk_code("smoo"));
  *distance = 0;
  *time = std::max(taper_out, smoothing) + 0.0f;  // -0 becomes 0
}

void sk_brush::draw(sk_render_s* render, float x, float y, float w, float h, const sk_stroke_buf_s& record,
                    const sk_xform_t& transform, uint32_t first) {
  sk_render_dabs(render, record.buffer, record.count, stroke_nib(), transform, x, y, w, h, first);
}

namespace {

// Whether a set reads any input: without curves it gives min + (max - min)
// whatever the inputs.
bool reads_inputs(const sk_input_set* set) {
  return std::any_of(std::begin(set->curves), std::end(set->curves), [](const sk_curve* c) { return c != nullptr; });
}

uint32_t record_stamps(float size, float spacing) {
  const float stamps = 128.0f / std::max(size / 2 * spacing, 1.0f);  // at the spacing of a full-size stamp
  return stamps >= 128 ? 128 : stamps > 4 ? static_cast<uint32_t>(stamps) : 4;  // not a number: 4
}

}  // namespace

sk_rect_t sk_brush::update(bool final, sk_stroke_advance_state* s, uint32_t resume) {
  IM_ASSERT(owner && owner->stroke && s);
  const sk_stroke_s* st = owner->stroke;
  IM_ASSERT(!st->points.empty());
  if (!stroke.taken) take_stroke_values();
  const stroke_values v = stroke;
  const float window = v.smoothing;
  if (resume == 0 && owner->stroke_resume_vertex == 0) {  // from the stroke's start
    sk_point_t first = sk__stroke_smooth_cp(st, 0, false, window);
    s->x = first.pos_x;
    s->y = first.pos_y;
  }
  IM_ASSERT(stroke_nib());
  // An update walks again from the start of the record that holds the
  // stable point, and the walk's steps go by the pixel: records hold 128
  // stamps, fewer where those would reach beyond 128 pixels of the stroke
  // at the brush's spacing (at least 4), so that an update walks about as
  // far again as it adds.
  sk_stroke_buf_emitter emitter(owner, resume, *s, sizeof(sk_stamp), record_stamps(v.size, v.spacing), 1);
  // The tool-set inputs: while live, values that read 1 on the taper-out
  // curves; once final, the distance and time left to the stroke's end.
  const bool to_end_curve = size_inputs->curves[sk_input_to_end] || flow_inputs->curves[sk_input_to_end];
  const float length = final && to_end_curve ? sk__stroke_estimate_length(st, *s, window) : 0.0f;
  const float duration = static_cast<float>(st->points.back().time - st->points.front().time);
  const float live_to_end = std::max(size_inputs->params[sk_input_to_end].f, flow_inputs->params[sk_input_to_end].f);
  const float live_remaining =
      std::max(size_inputs->params[sk_input_remaining].f, flow_inputs->params[sk_input_remaining].f);
  constexpr float pi = std::numbers::pi_v<float>;
  sk_brush_replay* const kept = replay_for(final, window);
  // A set that reads no input gives every stamp one value: worked out once
  // here instead of at each stamp.
  const bool size_reads = reads_inputs(size_inputs), flow_reads = reads_inputs(flow_inputs);
  const float size_value = size_reads ? 0.0f : sk_input_set_evaluate(size_inputs, s->inputs);
  const float flow_value = flow_reads ? 0.0f : sk_input_set_evaluate(flow_inputs, s->inputs);
  auto stamp = [&](float x, float y) -> float {
    float* in = s->inputs;
    in[sk_input_to_end] = final ? length - in[sk_input_distance] : live_to_end;
    in[sk_input_remaining] = final ? duration - in[sk_input_elapsed] : live_remaining;
    const float r0 = 0.5f + (v.size / 2 - 0.5f) * (size_reads ? sk_input_set_evaluate(size_inputs, in) : size_value);
    IM_ASSERT(r0 >= 0);
    float flow = (flow_reads ? sk_input_set_evaluate(flow_inputs, in) : flow_value) * v.flow;
    float angle = in[sk_input_azimuth] * 2 * pi + v.angle;
    if (v.jitter_angle > 0) angle += (2 * sk_rand_float(&s->rand) - 1) * pi * v.jitter_angle;
    float r = r0;
    if (v.jitter_size > 0) r = r0 * (1 + (sk_rand_float(&s->rand) - 1) * v.jitter_size);
    if (v.jitter_flow > 0) flow *= 1 + (sk_rand_float(&s->rand) - 1) * v.jitter_flow;
    if (v.scatter != 0) {
      float u1 = sk_rand_float(&s->rand), u2 = sk_rand_float(&s->rand);
      float d = r * 0.5f * u2 * v.scatter * 10;
      x += d * std::cos(2 * pi * u1);
      y += d * std::sin(2 * pi * u1);
    }
    const float next = std::max(r0 * v.spacing, 1.0f);
    s->spacing = next;  // so that a record begun after this stamp restarts the walk right here
    // The stamp is a square of half side r turned by the angle: its corners
    // reach r (|cos| + |sin|) from the centre along each axis (r itself for
    // an upright stamp, without the calls).
    const float e = angle == 0 ? r : r * (std::fabs(std::cos(angle)) + std::fabs(std::sin(angle)));
    const sk_stamp made{x, y, r, r, v.color.r, v.color.g, v.color.b, flow, angle};
    const bool emits = r > 0 && flow > 0 && sk__client_reaches_canvas(owner, sk_rect_make(x - e, y - e, 2 * e, 2 * e));
    if (emits) emitter.emit(made, *s, e);
    if (kept) kept->samples.push_back({*s, made, e, emits});
    return next;
  };
  const int32_t first = s->index;
  replay_kept(kept, s, emitter);
  sk__stroke_walk(st, s, stamp, window);
  if (kept) kept->note_points(st, first, owner->state->canvas->width, owner->state->canvas->height);
  return emitter.finish(*s);
}

uint64_t sk_brush::replayed_samples() const { return replay ? replay->taken : 0; }

// The samples the last live walk placed that this walk would place again,
// emitted as they were, the walk then standing after the last of them; the
// replay then keeps this walk's samples. Null: the walk is not kept (the
// final update, a smoothed stroke, or a test's full walk).
sk_brush_replay* sk_brush::replay_for(bool final, float window) {
  if (final || window != 0 || !sk__brush_replay_on()) {
    if (replay) replay->clear();
    return nullptr;
  }
  if (!replay) replay = std::make_unique<sk_brush_replay>();
  return replay.get();
}

void sk_brush::replay_kept(sk_brush_replay* kept, sk_stroke_advance_state* s, sk_stroke_buf_emitter& emitter) {
  if (!kept) return;
  size_t begin, end;
  kept->take(owner->stroke, *s, owner->state->canvas->width, owner->state->canvas->height, &begin, &end);
  for (size_t k = begin; k < end; ++k) {
    const sk_brush_replay::sample& taken = kept->samples[k];
    *s = taken.state;
    if (taken.emitted) emitter.emit(taken.stamp, *s, taken.extent);
  }
}
