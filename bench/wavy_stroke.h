#pragma once
// Shared by the stroke-walker benchmarks: a long wavy stroke for the main
// canvas's stamp walker (4 px between points, 250 points a second,
// pressure rising and falling), and the span counter its plotter reports to.
#include <cmath>
#include <cstdint>

#include "brushes/br_stroke.h"
#include "brushes/im_plot.h"

// Point i of the stroke.
inline float wavy_x(int i) { return i * 4.0f; }
inline float wavy_y(int i) { return 200 * std::sin(i * 0.02f); }
inline float wavy_pressure(int i) { return 0.5f + 0.5f * std::sin(i * 0.05f); }
inline double wavy_time(int i) { return i * 0.004; }

inline br_stroke_s* wavy_stroke(int points) {
  br_stroke_s* stroke = br_stroke_new();
  for (int i = 0; i < points; ++i) {
    br_cp_s* cp = br_cp_new();
    cp->pos_x = wavy_x(i);
    cp->pos_y = wavy_y(i);
    cp->pressure = wavy_pressure(i);
    cp->time = wavy_time(i);
    cp->flags = BR_CP_FORCE;
    if (i == 0) {
      br_stroke_begin(stroke, cp);
    } else {
      br_stroke_add_point(stroke, cp);
    }
  }
  return stroke;
}

// Counts the stamps of every span (user data: an int64_t).
inline void count_stamps(void* user, int event, void* data) {
  if (event == IM_PLOT_EVENT_SPAN) *static_cast<int64_t*>(user) += static_cast<im_plot_span_s*>(data)->count;
}
