#pragma once
// Steps shared by the files of the stroke module.
#include "brushes/br_stroke.h"

// Appends a point: hangs it under the stroke, keeps times from decreasing.
void br__append(br_stroke_s* stroke, br_cp_s* cp);
// Forgets the cached lengths and settled points from `index` on (the points
// there were dropped or moved).
void br__forget_from(br_stroke_s* stroke, int index);
// Interpolates the newest segment of an old-style stroke into one span.
void br__advance(br_stroke_s* stroke);
// A zeroed span of n samples (n > 0).
br_plot_s* br__plot_alloc(int n);

// Uniform cubic B-spline through four control values: a0 + a1·t + a2·t² + a3·t³.
struct br__bspline {
  float a0, a1, a2, a3;
  br__bspline(float p0, float p1, float p2, float p3)
      : a0((p0 + 4.0f * p1 + p2) / 6.0f),
        a1((-3.0f * p0 + 3.0f * p2) / 6.0f),
        a2((3.0f * p0 - 6.0f * p1 + 3.0f * p2) / 6.0f),
        a3((-p0 + 3.0f * p1 - 3.0f * p2 + p3) / 6.0f) {}
  float value(float t) const { return a0 + a1 * t + a2 * t * t + a3 * t * t * t; }
  float slope(float t) const { return a1 + 2.0f * a2 * t + 3.0f * a3 * t * t; }
};

// Step from azimuth a to b (both 0..1) the short way round; a half turn steps up.
inline float br__tilt_step(float a, float b) {
  float d = b - a;
  if (b >= a) return d <= 1.0f - d ? d : d - 1.0f;
  return d + 1.0f <= a - b ? d + 1.0f : d;
}

inline float br__tilt_wrap(float v) {
  if (v < 0.0f) return v + 1.0f;
  if (v > 1.0f) return v - 1.0f;
  return v;
}
