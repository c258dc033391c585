#pragma once
// Stroke points and strokes: the input samples of one stroke and their
// interpolation into a smooth path.
//
// Older brushes install a span callback: every added point interpolates the
// newest segment with a uniform cubic B-spline into a span of evenly spaced
// samples handed to the callback. Newer brushes install none and walk the
// point list themselves with an iterator and the evaluators below.
//
// All memory of a stroke lives in the hierarchical allocator: points, spans
// and the spacing filter hang under their stroke and go when it is freed.
#include <cstdint>

struct br_float2 {
  float x, y;
};

// Flag bits of a stroke point.
enum : uint32_t {
  BR_CP_EST_LOCATION = 0x01,  // location still awaits an estimated-property update
  BR_CP_EST_FORCE = 0x02,     // force still awaits an update
  BR_CP_EST_ANGLES = 0x04,    // azimuth or altitude still awaits an update
  BR_CP_FORCE = 0x08,         // pressure comes from the touch force
  BR_CP_STYLUS = 0x10,        // pressure comes from a pressure stylus or the pencil
  BR_CP_PENCIL = 0x20,        // a pencil touch (set together with BR_CP_STYLUS)
  BR_CP_PREDICTED = 0x80,     // predicted point, removed before the next real points
};

// One input sample.
struct br_cp_s {
  float pos_x;
  float pos_y;
  float pressure;   // 1 when the input has none
  float tilt_x;     // azimuth as a fraction of a turn, 0..1 (0 and 1 are the same)
  float tilt_y;     // 0 upright .. 1 lying flat
  float velocity;   // canvas units per second; 0 until computed
  double time;      // seconds
  uint32_t flags;
  uint32_t estimation_index;
};

// A span of interpolated samples. The float arrays share one block, the time
// array is a second; both hang under the record, so br_plot_free frees all.
struct br_plot_s {
  int count;
  float* x;
  float* y;
  br_float2* tangent;  // derivative of the position by the span parameter
  float* pressure;
  br_float2* tilt;     // (tilt_x, tilt_y)
  double* time;
  float* velocity;
};

typedef void (*br_plot_callback)(void* user, br_plot_s* plot);

struct br_stroke_s {
  br_cp_s** points;  // growable array (br_array.h)
  int point_count;
  br_plot_callback plot_callback;
  void* plot_user;
  float px_per_plot;  // at most this many canvas units between span samples
  int max_plots;      // cap on samples per span; 0 installs the spacing filter
  bool plotted;
  float speeds[4];
  int speed_index;
  float speed_times[4];  // 0 marks an empty slot
  float velocity;        // smoothed speed at the end of the last span
  int first_changed;
  // What br_stroke_length and the stamp walker's settled test have already
  // worked out, kept so that an update costs what its new points cost.
  // Points are appended, dropped from the end, or moved in place followed
  // by br_stroke_invalidate_from; each of those keeps these in step.
  mutable float* lengths;          // growable array: length up to point i
  mutable int length_count;        // entries of `lengths` that hold
  mutable int settled;             // points known settled for the window below
  mutable float settled_window;
  mutable double settled_end_time;
};

// Resamples spans at a fixed straight-line spacing.
struct br_spacing_filter_s {
  br_plot_callback next_callback;
  void* next_user;
  float spacing;
  double need;
  bool started;
  float last_x, last_y;
  double last_time;
};

struct br_stroke_iter_s {
  int curr_i;    // index of the segment's first point
  float curr_t;  // 0..1 within the segment
};

br_cp_s* br_cp_new(void);
void br_cp_free(br_cp_s* cp);
float br_cp_distance(const br_cp_s* a, const br_cp_s* b);

br_stroke_s* br_stroke_new(void);
void br_stroke_free(br_stroke_s* stroke);
br_stroke_s* br_stroke_copy(const br_stroke_s* stroke);
void br_stroke_set_callback(br_stroke_s* stroke, br_plot_callback callback, void* user);
void br_stroke_set_interp(br_stroke_s* stroke, int max_plots, float px_per_plot);

// The stroke takes ownership of every point passed to these.
void br_stroke_begin(br_stroke_s* stroke, br_cp_s* cp);
void br_stroke_add_point(br_stroke_s* stroke, br_cp_s* cp);
void br_stroke_add_predicted(br_stroke_s* stroke, br_cp_s* cp);
void br_stroke_predict_clear(br_stroke_s* stroke);
void br_stroke_end(br_stroke_s* stroke, br_cp_s* cp);

void br_stroke_estimations_finalize(br_stroke_s* stroke);
void br_stroke_invalidate_from(br_stroke_s* stroke, unsigned index);

br_cp_s br_stroke_last_point(const br_stroke_s* stroke);
// Sum of the straight distances between consecutive points, added from the
// first point on; each call adds only the points appended since the last.
float br_stroke_length(const br_stroke_s* stroke);
float br_stroke_calc_velocity(const br_stroke_s* stroke, int idx, double window);
br_cp_s br_stroke_smoothed_point(const br_stroke_s* stroke, int idx, float window);

void br_stroke_iter_eval(const br_stroke_s* stroke, const br_stroke_iter_s* iter, br_cp_s* result);
void br_stroke_iter_eval_position(const br_stroke_s* stroke, const br_stroke_iter_s* iter,
                                  br_float2* result);
br_float2 br_stroke_iter_eval_tangent(const br_stroke_s* stroke, const br_stroke_iter_s* iter);
bool br_stroke_iter_advance(const br_stroke_s* stroke, int end, br_stroke_iter_s* iter,
                            br_cp_s* result, float distance);
// The same, also giving what br_stroke_iter_eval_tangent gives at the
// point reached (from the splines the step built). `from`, when given, is
// the position at the iterator (br_stroke_iter_eval_position's), which the
// step would otherwise work out again: the last step's result, whose
// position is exactly that.
bool br_stroke_iter_advance_tangent(const br_stroke_s* stroke, int end, br_stroke_iter_s* iter, br_cp_s* result,
                                    float distance, br_float2* tangent, const br_float2* from);

void br_plot_free(br_plot_s* plot);
