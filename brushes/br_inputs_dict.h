#pragma once
// The stored form of brush dynamics, kept in a brush's settings under
// "curves":
//
//   "curves": { "<target>": { "inputs": [ { "type": "<input>",
//                                           "curve": {"x": [...], "y": [...], "type": "natural"},
//                                           <parameters of the input> }, ... ],
//                             "min": 0, "max": 1 }, ... }
//
// Targets without dynamics are absent; with none at all "curves" is NSNull.
// Parameters: "distLength"/"distRepeat" (distance), "fadeSteps"/"fadeRepeat"
// (fade), "speedMax" (speed), "timeMax" (time).
//
// Stored data never stops the program: a target whose data is malformed (an
// unknown input, a curve with x and y of different lengths, a speed maximum
// or fade step count that is not above 0, non-finite numbers, values of the
// wrong kind) loads as no dynamics, with a log line.
#include "brushes/br_inputs.h"
#include "platform/foundation/ns_any.h"

// A new set from the stored form of one target; null for nil, NSNull or
// malformed data.
br_input_set_s* br_input_set_read(const NSAny& dict);
// The stored form of one set: {"inputs", "min", "max"}.
NSAny br_input_set_write(const br_input_set_s* is);

// Reads the whole "curves" value into one set per target, freeing what the
// array held before; targets without (valid) dynamics get null.
void br_input_sets_read(const NSAny& curves, br_input_set_s* sets[br_curve_targets]);
// The whole "curves" value: a dictionary of the targets that have a set, or
// NSNull when none has.
NSAny br_input_sets_write(br_input_set_s* const sets[br_curve_targets]);
