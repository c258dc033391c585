#pragma once
// Fitting of cubic Bezier segments to a list of points (Schneider's
// method for digitised curves): the points are fitted by one cubic when
// every point lies close enough, else the list is split at the worst
// point and both halves are fitted in turn.
//
//   double pts[] = {0, 0, 10, 5, 20, 0};
//   bezier_fit(3, pts, [](int degree, const double* c) { ... }, 1.0);
//
// The sink receives each segment from the first point to the last: the
// degree (always 3) and four control points as x, y pairs (P0..P3). The
// maximum error is compared with squared distances: for a tolerance of s
// pixels pass s². Re-entrant; the sink may run any code.
#include <functional>

using bezier_sink = std::function<void(int degree, const double* control)>;

// Fits n ≥ 2 points (2n doubles). Fewer than 2 points report nothing.
void bezier_fit(int n, const double* points, const bezier_sink& sink, double maxError);
