#pragma once
// The brush engine's entry to the Bezier fit (sk/sk_bezier_fit.h): each
// segment goes to a sink as it is made.
//
//   double pts[] = {0, 0, 10, 5, 20, 0};
//   bezier_fit(3, pts, [](int degree, const double* c) { ... }, 1.0);
//
// The sink receives each segment from the first point to the last: the
// degree (always 3) and four control points as x, y pairs (P0..P3). The
// maximum error is compared with squared distances: for a tolerance of s
// pixels pass s². Re-entrant; the sink may run any code.
#include "sk/sk_bezier_fit.h"

using bezier_sink = sk_bezier_sink;

// Fits n ≥ 2 points (2n doubles). Fewer than 2 points report nothing.
inline void bezier_fit(int n, const double* points, const bezier_sink& sink, double maxError) {
  sk__bezier_fit_each(n, points, sink, maxError);
}
