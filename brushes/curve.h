#pragma once
// Response curves of the brush dynamics: a list of (x, y) points evaluated as
// a natural cubic spline or a Catmull-Rom spline, limited to 0..1.
#include "platform/foundation/ns_any.h"

enum curve_type {
  curve_type_step = 0,
  curve_type_linear = 1,
  curve_type_natural = 2,
  curve_type_catmull = 3,
};

struct curve_point_s {
  float x, y;
};

// Natural-spline coefficients of one segment: a + b·d + c·d² + d3·d³.
struct curve_coeff_s {
  float a, b, c, d;
};

struct curve_s {
  int type;
  curve_point_s* points;  // growable array (br_array.h), normally in increasing x
  curve_coeff_s* coeff;   // growable array; dropped whenever the points change
};

// "step", "linear", "natural" or "catmull"; null for other types.
const char* curve_type_name(int type);

// An empty curve of type natural.
curve_s* curve_new(void);
// Frees the curve; returns null.
curve_s* curve_free(curve_s* c);

// Appends the point whatever its x; returns its index.
int curve_point_add(curve_s* c, float x, float y);
// Inserts before the first point with a larger x; returns its index.
int curve_point_insert(curve_s* c, float x, float y);
int curve_point_count(const curve_s* c);
void curve_point_remove(curve_s* c, int index);

// The curve's value at x: 0 without points; outside the points the end
// values; a two-point curve is a straight line; else natural or Catmull-Rom.
float curve_evaluate(curve_s* c, float x);

// A new curve from its stored form {"x": [...], "y": [...], "type": name};
// null for nil or NSNull. Stored data that is not a curve (x and y of
// different lengths, entries that are not finite numbers, ...) gives null
// and a log line, and sets *malformed when given.
curve_s* curve_from_dict(const NSAny& dict, bool* malformed = nullptr);
// The stored form; NSNull for a null curve or one without points.
NSAny curve_to_dict(const curve_s* c);

// Computes the natural-spline coefficients.
void curve__build_coeff(curve_s* c);
