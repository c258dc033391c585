#pragma once
// Fitting of cubic Bezier segments to a list of points (Schneider's method
// for digitised curves): the points are fitted by one cubic when every
// point lies close enough, else the list is split at the worst point and
// both parts are fitted in turn. One fit serves the live engine's vector
// tool and the brush engine (brushes/bezier_fit.h).
//
//   double pts[] = {0, 0, 10, 5, 20, 0};
//   int n = 0;
//   double* segments = sk_bezier_fit(3, pts, &n, 1.0);  // n x 8 doubles
//   ... std::free(segments);
//
// Each segment is four control points as x, y pairs (P0..P3), in order
// from the first point to the last. The error bound is compared with
// squared distances: for a tolerance of s pixels pass s².
#include <functional>

#include "platform/base/im_assert.h"

using sk_bezier_sink = std::function<void(int degree, const double* control)>;

// Fits n ≥ 2 points (2n doubles), handing each segment (degree 3) to the
// sink; fewer than 2 points report nothing. Re-entrant.
void sk__bezier_fit_each(int n, const double* points, const sk_bezier_sink& sink, double error);
// The same, collected into a newly allocated array (std::free) of *out_count
// segments of 8 doubles; never null.
double* sk_bezier_fit(int n, const double* points, int* out_count, double error);
