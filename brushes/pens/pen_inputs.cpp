/*
 * Builds the response curves and ranges through which speed, pressure and tapering act on a pen.
 * Both functions that fill an input set clear its earlier state first, so a set can be reused; a
 * zero amount adds no curve.
 */
#include "brushes/pens/pen_inputs.h"

#include <cstring>

namespace {
curve_s* two_points(float y0, float y1) {
  curve_s* c = curve_new();
  curve_point_add(c, 0, y0);
  curve_point_add(c, 1, y1);
  return c;
}
}  // namespace

curve_s* pen_curve_ramp(float amount) {
  // The larger end stays at 1: an amount of 0.4 gives 0.6 rising to 1, while -0.4 gives 1 falling
  // to 0.6.
  return amount > 0 ? two_points(1 - amount, 1) : two_points(1, 1 + amount);
}

curve_s* pen_curve_taper(float amount) { return two_points(1 - amount, 1); }

void pen_input_set_pressure(br_input_set_s* set, float amount) {
  br_input_set_reset(set);
  if (amount == 0) return;
  curve_s* c = curve_new();
  c->type = curve_type_natural;
  curve_point_add(c, 0, 1 - amount);
  curve_point_add(c, 1, 1);
  curve_point_add(c, 2, 1 + amount);
  set->curves[br_input_pressure] = c;
}

void pen_input_set_configure(br_input_set_s* set, int timeBased, float pressure, float speed, float taper,
                             float taperStart, float taperEnd) {
  for (int i = 0; i < br_inputs; ++i) {
    std::memset(&set->params[i], 0, sizeof(set->params[i]));
    set->curves[i] = curve_free(set->curves[i]);
  }
  if (speed != 0) {
    set->curves[br_input_speed] = pen_curve_ramp(speed);
    set->params[br_input_speed].speed.speed_max = 1.0f;
  }
  if (pressure != 0) set->curves[br_input_pressure] = pen_curve_ramp(pressure);
  if (taper != 0 && taperStart > 0) {
    // The unit follows the mode: a start of 0.5 is 0.5 in time, or 0.5 × 512 = 256 in distance.
    const int input = timeBased ? br_input_time : br_input_distance;
    set->curves[input] = pen_curve_taper(taper);
    if (timeBased) set->params[input].time.time_max = taperStart;
    else set->params[input].dist.dist_length = taperStart * 512;
  }
  if (taper != 0 && taperEnd > 0) {
    // The end taper uses the inverse inputs, so it has its own slot and can act together with the
    // start taper.
    const int input = timeBased ? br_input_time_inv : br_input_distance_inv;
    set->curves[input] = pen_curve_taper(taper);
    if (timeBased) set->params[input].time.time_max = taperEnd;
    else set->params[input].dist.dist_length = taperEnd * 512;
  }
}
