#pragma once
// The stamp walker's state, shared by its source files (and read by tests).
#include <vector>

#include "brushes/br_rand.h"
#include "brushes/im_plot.h"

enum im_plot_mode {
  IM_PLOT_MODE_BEGUN = 0,        // nothing stamped yet
  IM_PLOT_MODE_STAMPING = 1,
  IM_PLOT_MODE_FINAL = 2,        // final update of a stroke that has stamps
  IM_PLOT_MODE_FINAL_EMPTY = 3,  // final update of a stroke without stamps
  IM_PLOT_MODE_FINISHED = 4,
};

struct im_plot_s {
  void* user = nullptr;
  im_plot_callback callback = nullptr;
  float spacing = 1;
  br_input_set_s* curves[IM_PLOT_CURVE_SLOTS] = {};
  float total = 0;
  float inputs[br_inputs] = {};
  im_rect rect{0, 0, 0, 0};
  br_stroke_iter_s iter{0, 0};
  float params[IM_PLOT_PARAMS] = {};
  float pattern_rotation = 0;
  float pattern_offset[2] = {0, 0};
  int mode = IM_PLOT_MODE_FINAL;
  float prev_angle = 0;
  float last_pos[2] = {0, 0};
  float orientation = 0;
  int stamp_count = 0;
  br_input_set_s* opacity_set = nullptr;
  br_input_set_s* size_set = nullptr;
  // Whether those sets hold any curve (most strokes' do not), as
  // im__plot_note_curves last found.
  bool opacity_curves = false, size_curves = false;
  br_rand_s rand{};
  float tilt_angle = 0;
  float tilt_elev = 0;
  std::vector<im_plot_point_s> spans;
  // The last speed the speed curve was worked out for, and its value
  // (strokes at an even pace repeat it stamp after stamp).
  float speed_in = 0, speed_out = 0;
  bool speed_known = false;
  // The same for the pattern rotation's cosine and sine (the rotation
  // stays put unless the pattern turns with the stroke).
  float pattern_turn_in = 0, pattern_cos = 1, pattern_sin = 0;
  bool pattern_turn_known = false;
  // Handing spans over in pieces: where in `spans` the span being handed
  // over begins, how many of `spans` went out, and the box of the span's
  // stamps that went out.
  int piece_span = 0;
  int piece_done = 0;
  im_rect piece_box{0, 0, 0, 0};
};

// The stroke lengths and end time one update works with.
struct im__plot_walk {
  const br_stroke_s* stroke;  // the stroke walked (maybe a smoothed copy)
  float length;               // L
  double end_time;            // T_end
};

// Computes the stamp at point p (the iterator's position on the walked
// stroke), appends it when it has size and flow, and returns the spacing
// to the next stamp.
float im__plot_stamp(im_plot_s* plot, const im__plot_walk& walk, const br_cp_s& p,
                     const br_float2* tangent = nullptr);
// Notes whether the built-in sets hold curves: after every change to them.
void im__plot_note_curves(im_plot_s* plot);
// A parameter truncated to an integer and limited to lo..hi (NaN gives lo).
inline int im__plot_int(float value, int lo, int hi) {
  if (!(value >= static_cast<float>(lo))) return lo;
  if (value >= static_cast<float>(hi)) return hi;
  return static_cast<int>(value);
}
// The ramp and taper curves of an amount.
curve_s* im__plot_ramp_curve(float amount);
curve_s* im__plot_taper_curve(float amount);
