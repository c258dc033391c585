#pragma once
// Response helpers with which pens build their pressure, speed and taper
// dynamics from input sets (br_inputs.h).
#include "brushes/br_inputs.h"

// Two points for a signed amount: above 0 (0, 1 − a), (1, 1); else (0, 1),
// (1, 1 + a).
curve_s* pen_curve_ramp(float amount);
// Two points (0, 1 − a), (1, 1).
curve_s* pen_curve_taper(float amount);
// Resets the set; a non-zero amount gives pressure the three-point natural
// curve (0, 1 − a), (1, 1), (2, 1 + a).
void pen_input_set_pressure(br_input_set_s* set, float amount);
// Rebuilds the inputs for a pen stroke: speed and pressure ramps, and start
// and end tapers over start × 512 units (or start seconds when time-based).
// Leaves the set's minimum and maximum alone.
void pen_input_set_configure(br_input_set_s* set, int timeBased, float pressure, float speed, float taper,
                             float taperStart, float taperEnd);
