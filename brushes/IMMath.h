#pragma once
// The numeric toolbox of the brush engine: cubic Bezier and B-spline
// evaluation, sampling of value tables, mirror rectangles for symmetric
// drawing, powers of two and mip counts, seeded Perlin noise and uniform
// random numbers from the C library generator.
//
// The geometry methods take the platform's point, size and rect types (any
// type with x/y, width/height and origin/size members of the same meaning).
#include <algorithm>
#include <cmath>

#include "platform/foundation/ns_any.h"

namespace im_math_detail {
float perlin(float x, float y);
float mirror_origin(float origin, float extent, float canvas);
}  // namespace im_math_detail

class IMMath {
 public:
  // The point of the cubic Bezier curve of four control points at t.
  template <class Point>
  static Point bezier(const Point* pts, float t);
  // Length of the curve measured as a 10-segment polyline.
  template <class Point>
  static float bezierLength(const Point* pts);

  // Uniform cubic B-spline through an array of numbers at t (0..1 spans the
  // table; beyond 1 it extrapolates).
  static float bSplineSampleArray(const NSArray& samples, float t);
  // Linear interpolation of the table at t, spread over `count` intervals of
  // which the last is flat.
  static float linearSampleValues(const float* values, int count, float t);

  // The rectangle grown to also cover its mirror images.
  template <class Rect, class Size>
  static Rect expandRect(Rect rect, bool mirrorX, bool mirrorY, Size size);
  // The rectangle mirrored for one mirror pass (1 horizontal, or vertical
  // without mirror x; 2 vertical; 3 both; others unchanged).
  template <class Rect, class Size>
  static Rect mirrorRect(Rect rect, int pass, bool mirrorX, bool mirrorY, Size size);

  static bool isPow2(unsigned n);
  static unsigned nextPow2(unsigned n);
  static unsigned nextPow2(unsigned n, unsigned multiple);
  static unsigned mipsForWidth(unsigned width, unsigned height);

  // Seeds the C library generator and builds the noise permutation table;
  // called once at launch.
  static void noiseInit();
  // Perlin noise at the point, about -1..1; 0 at integer points, period 256.
  template <class Point>
  static float noisePerlin(Point p) {
    return im_math_detail::perlin(static_cast<float>(p.x), static_cast<float>(p.y));
  }
  // (noise at p, noise at p + (19.34, 7.66)).
  template <class Point>
  static Point noisePerlin2(Point p);

  // rand() · 2^-31, in 0..1 with 1 excluded.
  static float random01();
  // 2 · rand() · 2^-31 − 1, in -1..1.
  static float random11();
};

template <class Point>
Point IMMath::bezier(const Point* pts, float t) {
  float u = 1.0f - t;
  float w[4] = {u * u * u, 3.0f * t * u * u, 3.0f * t * t * u, t * t * t};
  Point r = pts[0];
  double x = 0.0, y = 0.0;
  for (int i = 0; i < 4; ++i) {
    x += static_cast<double>(w[i]) * static_cast<double>(pts[i].x);
    y += static_cast<double>(w[i]) * static_cast<double>(pts[i].y);
  }
  r.x = x;
  r.y = y;
  return r;
}

template <class Point>
float IMMath::bezierLength(const Point* pts) {
  float px = static_cast<float>(pts[0].x), py = static_cast<float>(pts[0].y), length = 0.0f;
  for (int k = 1; k <= 10; ++k) {
    float t = static_cast<float>(k) * 0.1f, u = 1.0f - t;
    float w0 = u * u * u, w1 = 3.0f * t * u * u, w2 = 3.0f * t * t * u, w3 = t * t * t;
    float x = w0 * static_cast<float>(pts[0].x) + w1 * static_cast<float>(pts[1].x) +
              w2 * static_cast<float>(pts[2].x) + w3 * static_cast<float>(pts[3].x);
    float y = w0 * static_cast<float>(pts[0].y) + w1 * static_cast<float>(pts[1].y) +
              w2 * static_cast<float>(pts[2].y) + w3 * static_cast<float>(pts[3].y);
    length += std::sqrt((x - px) * (x - px) + (y - py) * (y - py));
    px = x;
    py = y;
  }
  return length;
}

template <class Rect, class Size>
Rect IMMath::expandRect(Rect rect, bool mirrorX, bool mirrorY, Size size) {
  auto expand = [](float origin, float extent, float canvas, auto& outOrigin, auto& outExtent) {
    float m0 = canvas - origin - extent, m1 = canvas - origin;
    float lo = std::min({origin, origin + extent, m0, m1});
    float hi = std::max({origin, origin + extent, m0, m1});
    outOrigin = lo;
    outExtent = hi - lo;
  };
  if (mirrorX)
    expand(static_cast<float>(rect.origin.x), static_cast<float>(rect.size.width),
           static_cast<float>(size.width), rect.origin.x, rect.size.width);
  if (mirrorY)
    expand(static_cast<float>(rect.origin.y), static_cast<float>(rect.size.height),
           static_cast<float>(size.height), rect.origin.y, rect.size.height);
  return rect;
}

template <class Rect, class Size>
Rect IMMath::mirrorRect(Rect rect, int pass, bool mirrorX, bool /*mirrorY*/, Size size) {
  bool horizontal = pass == 3 || (pass == 1 && mirrorX);
  bool vertical = pass == 3 || pass == 2 || (pass == 1 && !mirrorX);
  if (horizontal) {
    float w = static_cast<float>(rect.size.width);
    rect.origin.x = im_math_detail::mirror_origin(static_cast<float>(rect.origin.x), w,
                                                  static_cast<float>(size.width));
    rect.size.width = std::fabs(w);
  }
  if (vertical) {
    float h = static_cast<float>(rect.size.height);
    rect.origin.y = im_math_detail::mirror_origin(static_cast<float>(rect.origin.y), h,
                                                  static_cast<float>(size.height));
    rect.size.height = std::fabs(h);
  }
  return rect;
}

template <class Point>
Point IMMath::noisePerlin2(Point p) {
  Point r = p;
  r.x = noisePerlin(p);
  double ox = static_cast<double>(p.x) + static_cast<double>(19.34f);
  double oy = static_cast<double>(p.y) + static_cast<double>(7.66f);
  r.y = im_math_detail::perlin(static_cast<float>(ox), static_cast<float>(oy));
  return r;
}
