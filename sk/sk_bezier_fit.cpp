// Schneider's fit of cubic Bezier segments to digitised points, shared by
// the live engine (which collects the segments) and the brush engine (which
// takes them one by one). The splits are worked through on an explicit
// stack, left part first, so a stroke of any length cannot exhaust the
// call stack and the segments still come out in order.
#include "sk/sk_bezier_fit.h"

#include <cstdlib>
#include <cstring>

#include <cmath>
#include <vector>

namespace {

struct V2 {
  double x, y;
};

V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator*(V2 a, double s) { return {a.x * s, a.y * s}; }
double dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
double len(V2 a) { return std::sqrt(dot(a, a)); }

// Uses only the direction of v, so a tangent's own length never affects a handle. A zero vector
// has no direction and comes back unchanged, which avoids dividing by zero.
V2 scale_to(V2 v, double l) {
  const double n = len(v);
  return n != 0 ? v * (l / n) : v;
}

// Unit length only when the vector is longer than 0.01.
V2 tangent_norm(V2 v) {
  const double n = len(v);
  return n > 0.01 ? v * (1 / n) : v;
}

// de Casteljau on a copy of degree + 1 points.
V2 curve_eval(int degree, const V2* ctrl, double t) {
  V2 v[4];
  for (int i = 0; i <= degree; ++i) v[i] = ctrl[i];
  // Each pass blends neighbours in place; j must rise, so that v[j + 1] still holds the previous
  // pass's value when it is read.
  for (int i = 1; i <= degree; ++i)
    for (int j = 0; j <= degree - i; ++j) v[j] = v[j] * (1 - t) + v[j + 1] * t;
  return v[0];
}

class Fitter {
 public:
  Fitter(const V2* d, const sk_bezier_sink& sink, double maxError) : d_(d), sink_(sink), e_(maxError) {}

  // Fits [first, last]; a run that needs splitting is pushed as its two
  // halves, right first, so the left comes off the stack first.
  void fit(int first, int last, V2 t1, V2 t2);
  void run(int first, int last, V2 t1, V2 t2);

 private:
  void report(const V2* bez) const {
    // The array lives only for the call, so a sink that keeps a segment must copy it.
    const double c[8] = {bez[0].x, bez[0].y, bez[1].x, bez[1].y, bez[2].x, bez[2].y, bez[3].x, bez[3].y};
    sink_(3, c);
  }
  void chordParams(int first, int last, std::vector<double>& u) const;
  void generate(int first, int last, const std::vector<double>& u, V2 t1, V2 t2, V2* bez) const;
  double maxError(int first, int last, const V2* bez, const std::vector<double>& u, int* split) const;
  void reparameterise(int first, int last, const V2* bez, std::vector<double>& u) const;

  struct Run {
    int first, last;
    // Both tangents point into the run: t1 onward from its first point, t2 back from its last.
    V2 t1, t2;
  };
  std::vector<Run> todo_;
  const V2* d_;
  const sk_bezier_sink& sink_;
  double e_;
};

// Gives each point its share of the polyline's length as curve parameter: steps of 5 and 10 give
// 0, 1/3, 1.
void Fitter::chordParams(int first, int last, std::vector<double>& u) const {
  u.assign(size_t(last - first + 1), 0.0);
  for (int k = 1; k <= last - first; ++k) u[k] = u[k - 1] + len(d_[first + k] - d_[first + k - 1]);
  const double total = u.back();
  // Points that all coincide have no length to measure: spread them evenly.
  for (int k = 1; k <= last - first; ++k) u[k] = total > 0 ? u[k] / total : double(k) / (last - first);
}

// Least squares for the two handle lengths, with end points and tangent directions fixed: the sums
// form a 2 x 2 system, solved by Cramer's rule.
void Fitter::generate(int first, int last, const std::vector<double>& u, V2 t1, V2 t2, V2* bez) const {
  double c00 = 0, c01 = 0, c11 = 0, x0 = 0, x1 = 0;
  const V2 p0 = d_[first], p3 = d_[last];
  for (int k = 0; k <= last - first; ++k) {
    const double t = u[k], s = 1 - t;
    const double b0 = s * s * s, b1 = 3 * t * s * s, b2 = 3 * t * t * s, b3 = t * t * t;
    const V2 a1 = scale_to(t1, b1), a2 = scale_to(t2, b2);
    c00 += dot(a1, a1);
    c01 += dot(a1, a2);
    c11 += dot(a2, a2);
    // What the handles must still account for once each inner control point sits on its end point.
    const V2 r = d_[first + k] - (p0 * (b0 + b1) + p3 * (b2 + b3));
    x0 += dot(a1, r);
    x1 += dot(a2, r);
  }
  const double det = c00 * c11 - c01 * c01;
  const double al = det == 0 ? 0 : (x0 * c11 - c01 * x1) / det;
  const double ar = det == 0 ? 0 : (c00 * x1 - x0 * c01) / det;
  const double seg = len(p3 - p0), eps = 1e-6 * seg;
  bez[0] = p0;
  bez[3] = p3;
  // A negative or vanishing handle would fold the curve back or flatten its end, so both fall back
  // to a third of the chord. A singular system, set to 0 above, comes here too when the chord has
  // length.
  if (al < eps || ar < eps) {
    bez[1] = p0 + scale_to(t1, seg / 3);
    bez[2] = p3 + scale_to(t2, seg / 3);
  } else {
    bez[1] = p0 + scale_to(t1, al);
    bez[2] = p3 + scale_to(t2, ar);
  }
}

// Returns the largest squared distance. Only interior points are tried, so the split lies strictly
// between the ends; among equals the last wins.
double Fitter::maxError(int first, int last, const V2* bez, const std::vector<double>& u, int* split) const {
  double worst = 0;
  *split = (last - first + 1) / 2 + first;
  for (int k = first + 1; k < last; ++k) {
    const V2 diff = curve_eval(3, bez, u[k - first]) - d_[k];
    const double dist = dot(diff, diff);
    if (dist >= worst) {
      worst = dist;
      *split = k;
    }
  }
  return worst;
}

// One Newton step per point towards the parameter where the curve's offset from the point is
// perpendicular to its tangent. A zero denominator leaves the parameter alone.
void Fitter::reparameterise(int first, int last, const V2* bez, std::vector<double>& u) const {
  V2 q1[3], q2[2];
  // Control points of the first derivative, then of the second: differences times the degree.
  for (int i = 0; i < 3; ++i) q1[i] = (bez[i + 1] - bez[i]) * 3;
  for (int i = 0; i < 2; ++i) q2[i] = (q1[i + 1] - q1[i]) * 2;
  for (int k = first; k <= last; ++k) {
    const double t = u[k - first];
    const V2 q = curve_eval(3, bez, t), d1 = curve_eval(2, q1, t), d2 = curve_eval(1, q2, t);
    const double num = dot(q - d_[k], d1);
    const double den = dot(d1, d1) + dot(q - d_[k], d2);
    if (den != 0) u[k - first] = t - num / den;
  }
}

void Fitter::fit(int first, int last, V2 t1, V2 t2) {
  V2 bez[4];
  // Two points leave nothing to measure; splitting always ends here at the latest.
  if (last - first == 1) {
    const double l = len(d_[last] - d_[first]) / 3;
    bez[0] = d_[first];
    bez[3] = d_[last];
    bez[1] = bez[0] + scale_to(t1, l);
    bez[2] = bez[3] + scale_to(t2, l);
    report(bez);
    return;
  }
  std::vector<double> u;
  chordParams(first, last, u);
  generate(first, last, u, t1, t2, bez);
  int split = 0;
  double err = maxError(first, last, bez, u, &split);
  if (err < e_) {
    report(bez);
    return;
  }
  // Near misses get four rounds of better parameters before a split: with a bound of 4, errors
  // from 4 up to 16. Bounds from 0 to 1 never get here.
  if (err < e_ * e_) {
    for (int i = 0; i < 4; ++i) {
      std::vector<double> u2 = u;
      reparameterise(first, last, bez, u2);
      generate(first, last, u2, t1, t2, bez);
      err = maxError(first, last, bez, u2, &split);
      if (err < e_) {
        report(bez);
        return;
      }
      u = std::move(u2);
    }
  }
  // Points backwards, as the left run's end tangent must; the right run takes its negative, so the
  // two cubics meet without a corner. Neighbours at (0,0) and (4,0) give (-1,0) and (1,0).
  const V2 tc = tangent_norm(((d_[split - 1] - d_[split]) + (d_[split] - d_[split + 1])) * 0.5);
  todo_.push_back({split, last, tc * -1, t2});
  todo_.push_back({first, split, t1, tc});
}

void Fitter::run(int first, int last, V2 t1, V2 t2) {
  todo_.push_back({first, last, t1, t2});
  while (!todo_.empty()) {
    // Copied before the pop, because fit() pushes onto the same vector.
    const Run r = todo_.back();
    todo_.pop_back();
    fit(r.first, r.last, r.t1, r.t2);
  }
}

}  // namespace

void sk__bezier_fit_each(int n, const double* points, const sk_bezier_sink& sink, double maxError) {
  if (n < 2) return;
  std::vector<V2> d(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) d[i] = {points[2 * i], points[2 * i + 1]};
  const V2 t1 = tangent_norm(d[1] - d[0]);
  const V2 t2 = tangent_norm(d[n - 2] - d[n - 1]);
  Fitter(d.data(), sink, maxError).run(0, n - 1, t1, t2);
}

double* sk_bezier_fit(int n, const double* points, int* out_count, double error) {
  IM_ASSERT(out_count);
  *out_count = 0;
  int capacity = 1;
  // Allocated up front, so even an empty result is a block the caller can free.
  auto* out = static_cast<double*>(std::malloc(capacity * 8 * sizeof(double)));
  IM_ASSERT(out);
  sk__bezier_fit_each(n, points, [&](int, const double* c) {
    // Capacity counts segments and doubles when full: the fifth segment grows it from 4 to 8.
    if (*out_count == capacity) {
      capacity *= 2;
      out = static_cast<double*>(std::realloc(out, size_t(capacity) * 8 * sizeof(double)));
      IM_ASSERT(out);
    }
    std::memcpy(out + size_t(*out_count) * 8, c, 8 * sizeof(double));
    ++*out_count;
  }, error);
  return out;
}
