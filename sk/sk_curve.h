#pragma once
// A response curve of the live engine's tools: control points (x, y) in the
// order added (callers add them with increasing x), evaluated as a straight
// line through two points and as a Catmull-Rom spline through more, with
// the result held in [0, 1] outside the line case.
#include <cstdint>
#include <vector>

struct sk_curve {
  struct point {
    float x, y;
  };
  std::vector<point> points;
};

sk_curve* sk_curve_create();
sk_curve* sk_curve_clone(const sk_curve* c);  // null gives null
void sk_curve_destroy(sk_curve* c);           // null does nothing
// Appends a point; returns the new point count.
uint32_t sk_curve_point_add(sk_curve* c, float x, float y);
// No point: 0. Before the first or from the last point on: that point's y
// in [0, 1]. Two points: the line between them (x must lie between their
// x). More: the Catmull-Rom segment around x, in [0, 1].
float sk_curve_evaluate(const sk_curve* c, float x);
