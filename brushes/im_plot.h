#pragma once
// The stamp walker: walks a new-style stroke at a spacing that follows the
// stamp size and turns it into stamps (position, rotation, signed radii,
// pattern offset and rotation, flow and stroke measurements), evaluating
// the dynamics of each stamp and handing the stamps in spans to a
// callback.
//
//   im_plot_s* plot = im_plot_new();                  // once per brush
//   im_plot_set_cb(plot, brush, on_plot_event);
//   im_plot_set(plot, IM_PLOT_SIZE, 10);              // ... every parameter, at stroke begin
//   im_plot_begin(plot, stroke);
//   im_rect changed = im_plot_update(plot, stroke);   // at every canvas redraw
//   im_plot_end(plot, stroke);                        // at the end of the stroke
//   im_plot_free(plot);
//
// Incremental updates stamp only the settled stretch of the stroke (not
// predicted, not awaiting force, older than the smoothing window) and go on
// from where the last one stopped. A re-plot (realtime correction with
// smoothing or simplification, or at the end for simplification and
// tapers) reports event 0, reseeds the walker's random state and stamps
// the whole stroke again, drawing the same random values. Main thread only;
// the callback runs synchronously inside update, end and flush.
#include <algorithm>
#include <cmath>

#include "brushes/br_inputs.h"
#include "brushes/br_stroke.h"
#include "gpu/im_color.h"

// Parameters (im_plot_set indexes). They keep their values from stroke to
// stroke until set again.
enum im_plot_param {
  IM_PLOT_ANGLE = 0,              // base stamp angle, degrees
  IM_PLOT_AZIMUTH_MATCH = 1,      // add the azimuth to the stamp angle
  IM_PLOT_REPLOT = 2,             // re-plot on every update when not 0
  IM_PLOT_FLIPPING = 3,           // bit 0 random horizontal mirror, bit 1 vertical
  IM_PLOT_FLOW = 4,               // maximum of the built-in flow dynamics
  IM_PLOT_JITTER_ANGLE = 5,
  IM_PLOT_JITTER_OPACITY = 6,
  IM_PLOT_JITTER_SIZE = 7,
  IM_PLOT_JITTER_SPACING = 8,
  IM_PLOT_STROKE_ORIENT = 9,      // how much the stamp turns with the stroke
  IM_PLOT_PATTERN_ROTATION = 10,  // how much the pattern turns with the stroke
  IM_PLOT_PATTERN_MOVEMENT = 11,  // how much the pattern moves with the stamps
  IM_PLOT_PRESSURE_OPACITY = 12,
  IM_PLOT_PRESSURE_SIZE = 13,
  IM_PLOT_SEED = 14,              // 0..1
  IM_PLOT_REALTIME_CORRECTION = 15,
  IM_PLOT_SCATTER = 16,
  IM_PLOT_SCATTER_ALL_DIRECTIONS = 17,
  IM_PLOT_SCATTER_GAUSSIAN = 18,
  IM_PLOT_SIZE = 19,              // maximum of the built-in size dynamics, canvas pixels
  IM_PLOT_SPACING = 20,           // fraction of the stamp diameter
  IM_PLOT_MIN_SPACING = 21,       // pixels; 0 is read as 1
  IM_PLOT_MAX_SPAN_EXTENT = 22,   // pixels; 0 means no limit
  IM_PLOT_STAMPS_PER_SPAN = 23,
  IM_PLOT_SIMPLIFY = 24,
  IM_PLOT_SMOOTHING = 25,         // window, seconds
  IM_PLOT_TAPER_OPACITY = 26,
  IM_PLOT_TAPER_SIZE = 27,
  IM_PLOT_TAPER_START = 28,
  IM_PLOT_TAPER_END = 29,
  IM_PLOT_TAPER_MODE = 30,        // 0 none, 1 distance, 2 whole stroke, 3 time
  IM_PLOT_TAPER_REF = 31,         // one taper unit; never negative
  IM_PLOT_TILT_FADE = 32,
  IM_PLOT_TOUCH_PRESSURE = 33,    // without real pressure: 0 speed, 1 0.5, 2 0.75, 3 1
  IM_PLOT_VELOCITY_OPACITY = 34,
  IM_PLOT_VELOCITY_SIZE = 35,
  IM_PLOT_CANVAS_SCALE = 36,
  IM_PLOT_PIECE_STAMPS = 37,      // hand spans over in pieces of this many stamps while walking;
                                  // 0: whole spans only (also with a span extent limit)
  IM_PLOT_PARAMS = 38,
};

// Slots of the caller's dynamics (im_plot_set_curves).
enum im_plot_curve_slot {
  IM_PLOT_CURVE_FLOW = 0,
  IM_PLOT_CURVE_MOVEMENT = 1,
  IM_PLOT_CURVE_PATTERN = 2,
  IM_PLOT_CURVE_ROTATION = 3,
  IM_PLOT_CURVE_SCATTER = 4,
  IM_PLOT_CURVE_SIZE = 5,
  IM_PLOT_CURVE_SLOTS = 6,
};

// Events to the callback and their data.
enum im_plot_event {
  IM_PLOT_EVENT_REDRAW = 0,  // im_rect*: what the previous update returned; clear it
  IM_PLOT_EVENT_BEGIN = 1,   // br_float2*: the stroke's start position
  IM_PLOT_EVENT_SPAN = 2,    // im_plot_span_s*
  IM_PLOT_EVENT_PIECE = 3,   // im_plot_piece_s*
};

// One stamp.
struct im_plot_point_s {
  float x, y;      // canvas position
  float angle;     // rotation, radians
  float rx, ry;    // signed radii; negative mirrors on that axis
  float px, py;    // pattern offset
  float pa;        // pattern rotation
  float ps;        // pattern strength (1 without a pattern curve)
  float flow;      // 0..1
  float dist;      // distance walked before this stamp
  float azi;       // azimuth, radians (tilt fade only)
  float elev;      // elevation 0..1 (tilt fade only)
  float pressure;
};

struct im_plot_span_s {
  int count;                // at least 1
  im_plot_point_s* points;  // `count` stamps
  im_rect bounds;           // integer-aligned box of the span's stamps
  const float* inputs;      // the 11 raw inputs of the latest stamp
};

// Part of a span, handed over while the walk goes on (IM_PLOT_PIECE_STAMPS):
// a span that comes in pieces never comes as a span event. Drawing, for
// each piece in turn, the span's earlier stamps over what `bounds` adds to
// `drawn` and then the piece's own stamps over `bounds` leaves every pixel
// as drawing the whole span over its bounds would: each pixel of the span's
// box gets every stamp, in order, and no pixel outside it gets any.
struct im_plot_piece_s {
  const im_plot_point_s* points;  // the span's stamps so far: first + count of them
  int first;                      // where the piece starts in `points`
  int count;                      // the piece's stamps (at least 1)
  im_rect bounds;                 // box of points[0 .. first + count)
  im_rect drawn;                  // box of points[0 .. first) (zero when first is 0)
  const float* inputs;            // the 11 raw inputs of the latest stamp
};

// Half the side of the axis-aligned square a stamp covers: its larger
// radius, times sqrt 2 when rotated. Inline: the walker and the brush ask
// it several times for every stamp.
inline float im_plot_point_reach(const im_plot_point_s& p) {
  const float r = std::max(std::fabs(p.rx), std::fabs(p.ry));
  return p.angle != 0 ? r * static_cast<float>(M_SQRT2) : r;
}

typedef void (*im_plot_callback)(void* user, int event, void* data);

struct im_plot_s;

// A walker: spacing 1, mode "final", every parameter 0.
im_plot_s* im_plot_new(void);
// Frees the walker (null is fine); the caller's curve slots stay its own.
void im_plot_free(im_plot_s* plot);
// Stores a parameter (index 0..37); the taper reference must not be negative.
void im_plot_set(im_plot_s* plot, int index, float value);
void im_plot_set_cb(im_plot_s* plot, void* user, im_plot_callback callback);
// Slot 0..5; null takes the slot out. The set stays the caller's.
void im_plot_set_curves(im_plot_s* plot, int slot, br_input_set_s* set);

// Resets the walker for a stroke.
void im_plot_begin(im_plot_s* plot, br_stroke_s* stroke);
// Stamps what is due; the rectangle changed by this update (zero when
// nothing was drawn).
im_rect im_plot_update(im_plot_s* plot, br_stroke_s* stroke);
// The final update: stamps the rest of the stroke.
im_rect im_plot_end(im_plot_s* plot, br_stroke_s* stroke);
// Hands the pending stamps to the callback as spans (or the last piece of
// a span begun in pieces).
void im__plot_flush_spans(im_plot_s* plot);
// After a stamp was added: hands over the next piece when one is due.
void im__plot_piece_due(im_plot_s* plot);

// Fills a built-in dynamics set (min and max kept): pressure and speed
// ramps, and taper curves by distance (mode 1) or time (mode 3).
void build_input_set(br_input_set_s* set, unsigned taper_mode, float pressure_amount, float velocity_amount,
                     float taper_amount, float taper_start, float taper_end, float taper_ref);
