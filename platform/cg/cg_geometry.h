#pragma once
// Points, sizes and rectangles with the platform's rules: the null
// rectangle (no rectangle at all) differs from the zero rectangle, the
// infinite rectangle is one fixed value, and most operations first
// standardise a rectangle so that its width and height are not negative.
#include <algorithm>
#include <cfloat>
#include <cmath>

using CGFloat = double;

struct CGPoint {
  CGFloat x = 0, y = 0;
};
struct CGSize {
  CGFloat width = 0, height = 0;
};
struct CGVector {
  CGFloat dx = 0, dy = 0;
};
struct CGRect {
  CGPoint origin;
  CGSize size;
};

inline constexpr CGPoint CGPointZero{0, 0};
inline constexpr CGSize CGSizeZero{0, 0};
inline constexpr CGRect CGRectZero{{0, 0}, {0, 0}};
// The null rectangle: origin at positive infinity, size zero.
inline constexpr CGRect CGRectNull{{INFINITY, INFINITY}, {0, 0}};
// The infinite rectangle: the largest rectangle there is.
inline constexpr CGRect CGRectInfinite{{-DBL_MAX / 2, -DBL_MAX / 2}, {DBL_MAX, DBL_MAX}};

inline constexpr CGPoint CGPointMake(CGFloat x, CGFloat y) { return {x, y}; }
inline constexpr CGSize CGSizeMake(CGFloat w, CGFloat h) { return {w, h}; }
inline constexpr CGVector CGVectorMake(CGFloat dx, CGFloat dy) { return {dx, dy}; }
inline constexpr CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return {{x, y}, {w, h}}; }

// The tests below, CGRectStandardize, CGRectIntegral, CGRectUnion and
// CGRectIntersection are inline: a frame makes dozens of them.
inline bool CGRectIsNull(CGRect r) { return std::isinf(r.origin.x) || std::isinf(r.origin.y); }
inline bool CGRectIsInfinite(CGRect r) {
  return r.origin.x == CGRectInfinite.origin.x && r.origin.y == CGRectInfinite.origin.y &&
         r.size.width == CGRectInfinite.size.width && r.size.height == CGRectInfinite.size.height;
}
// True for the null rectangle and for rectangles of zero width or height.
inline bool CGRectIsEmpty(CGRect r) { return CGRectIsNull(r) || r.size.width == 0 || r.size.height == 0; }

// Width and height made non-negative by moving the origin.
inline CGRect CGRectStandardize(CGRect r) {
  if (CGRectIsNull(r)) return CGRectNull;
  if (r.size.width < 0) {
    r.origin.x += r.size.width;
    r.size.width = -r.size.width;
  }
  if (r.size.height < 0) {
    r.origin.y += r.size.height;
    r.size.height = -r.size.height;
  }
  return r;
}

CGFloat CGRectGetMinX(CGRect r);
CGFloat CGRectGetMidX(CGRect r);
CGFloat CGRectGetMaxX(CGRect r);
CGFloat CGRectGetMinY(CGRect r);
CGFloat CGRectGetMidY(CGRect r);
CGFloat CGRectGetMaxY(CGRect r);
CGFloat CGRectGetWidth(CGRect r);   // absolute value
CGFloat CGRectGetHeight(CGRect r);  // absolute value

bool CGPointEqualToPoint(CGPoint a, CGPoint b);
bool CGSizeEqualToSize(CGSize a, CGSize b);
// Compares standardised rectangles; two null rectangles are equal.
bool CGRectEqualToRect(CGRect a, CGRect b);

// Smallest rectangle with integer edges that holds r: origin rounded
// down, far edges rounded up. The null and infinite rectangles stay as
// they are.
inline CGRect CGRectIntegral(CGRect r) {
  if (CGRectIsNull(r) || CGRectIsInfinite(r)) return r;
  r = CGRectStandardize(r);
  const CGFloat x0 = std::floor(r.origin.x), y0 = std::floor(r.origin.y);
  const CGFloat x1 = std::ceil(r.origin.x + r.size.width), y1 = std::ceil(r.origin.y + r.size.height);
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}
// The smallest rectangle holding both; a null operand is ignored, an empty
// non-null operand counts. Infinite wins.
inline CGRect CGRectUnion(CGRect a, CGRect b) {
  if (CGRectIsNull(a)) return CGRectStandardize(b);
  if (CGRectIsNull(b)) return CGRectStandardize(a);
  if (CGRectIsInfinite(a) || CGRectIsInfinite(b)) return CGRectInfinite;
  a = CGRectStandardize(a);
  b = CGRectStandardize(b);
  const CGFloat x0 = std::min(a.origin.x, b.origin.x), y0 = std::min(a.origin.y, b.origin.y);
  const CGFloat x1 = std::max(a.origin.x + a.size.width, b.origin.x + b.size.width);
  const CGFloat y1 = std::max(a.origin.y + a.size.height, b.origin.y + b.size.height);
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}
// The common part; the null rectangle when they do not meet. Rectangles
// that only touch along an edge give a rectangle of zero width or height
// (not null), so they count as intersecting.
inline CGRect CGRectIntersection(CGRect a, CGRect b) {
  if (CGRectIsNull(a) || CGRectIsNull(b)) return CGRectNull;
  if (CGRectIsInfinite(a)) return CGRectStandardize(b);
  if (CGRectIsInfinite(b)) return CGRectStandardize(a);
  a = CGRectStandardize(a);
  b = CGRectStandardize(b);
  const CGFloat x0 = std::max(a.origin.x, b.origin.x), y0 = std::max(a.origin.y, b.origin.y);
  const CGFloat x1 = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
  const CGFloat y1 = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
  if (x1 < x0 || y1 < y0) return CGRectNull;
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}
bool CGRectIntersectsRect(CGRect a, CGRect b);
// Half-open containment: the far edges are outside.
bool CGRectContainsPoint(CGRect r, CGPoint p);
bool CGRectContainsRect(CGRect outer, CGRect inner);
// Moves the edges inward by dx and dy; the null rectangle when that
// leaves a negative width or height.
CGRect CGRectInset(CGRect r, CGFloat dx, CGFloat dy);
CGRect CGRectOffset(CGRect r, CGFloat dx, CGFloat dy);
