#pragma once
// The stamp brush: round stamps along the smoothed stroke, their size and
// flow shaped by pressure, velocity and taper through two input sets, and
// jittered by the walker's seeded random source; a stamp that would land
// wholly off the canvas, in every mirror copy, is left out. Every value that
// shapes a stroke (the parameters, the owner's size and colour, the nib
// image) is taken when the stroke begins and kept until it ends, so a change
// that arrives mid-stroke shapes the next stroke only, on every device
// alike, however often each one redrew the stroke in between.
#include <memory>

#include "sk/sk_tool.h"

struct sk_brush_replay;
struct sk_curve;
struct sk_stroke_buf_emitter;
struct sk_input_set;

// A stamp: the vertex of the brush's stroke buffers (36 bytes).
struct sk_stamp {
  float x, y;       // canvas pixels
  float rx, ry;     // the radius, twice
  float r, g, b;    // the owner's colour
  float flow;       // opacity of the stamp
  float angle;      // radians
};
static_assert(sizeof(sk_stamp) == 36);

struct sk_brush : sk_tool_s {
  ~sk_brush() override;

  sk_input_set* size_inputs = nullptr;  // stamp radius (owned)
  sk_input_set* flow_inputs = nullptr;  // stamp opacity (owned)

  // What the stroke in progress is drawn with, fixed at begin_stroke.
  struct stroke_values {
    bool taken = false;
    float angle = 0, flow = 1, jitter_angle = 0, jitter_flow = 0, jitter_size = 0, scatter = 0;
    float smoothing = 0, spacing = 0.25f, taper_out = 0;
    float size = 0;
    sk_color_t color = {0, 0, 0, 1};
    sk_image_s* nib = nullptr;  // one reference, or null
  } stroke;

  void begin_stroke() override;
  sk_tool_s* clone(sk_client_s* new_owner) const override;
  void resume_window(bool final, float* distance, float* time) const override;
  void draw(sk_render_s* render, float x, float y, float w, float h, const sk_stroke_buf_s& record,
            const sk_xform_t& transform, uint32_t first) override;
  sk_rect_t update(bool final, sk_stroke_advance_state* state, uint32_t resume) override;

  // Samples its walks took from the walk before (sk_brush_replay.h).
  uint64_t replayed_samples() const;

  // v in [-1, 1]: v > 0 gives (0, 1 - v), (1, 1); otherwise (0, 1), (1, 1 + v).
  static sk_curve* curve_for_slider_value(float v);
  // v in [0, 1]: (0, 1 - v), (1, 1).
  static sk_curve* curve_for_taper(float v);

 private:
  void take_stroke_values();
  sk_image_s* stroke_nib();
  sk_brush_replay* replay_for(bool final, float window);
  void replay_kept(sk_brush_replay* kept, sk_stroke_advance_state* state, sk_stroke_buf_emitter& emitter);

  // The last live walk's samples (sk_brush_replay.h), made at the first.
  std::unique_ptr<sk_brush_replay> replay;
};

sk_brush* sk_brush_create(sk_client_s* owner);
// Rebuilds both input sets from the parameters (pressure, velocity and
// taper curves).
void sk__brush_synth_input_curves(sk_brush* brush);
