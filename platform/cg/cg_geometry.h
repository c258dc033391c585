#pragma once
// Points, sizes and rectangles with the platform's rules: the null
// rectangle (no rectangle at all) differs from the zero rectangle, the
// infinite rectangle is one fixed value, and most operations first
// standardise a rectangle so that its width and height are not negative.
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
extern const CGRect CGRectInfinite;

inline constexpr CGPoint CGPointMake(CGFloat x, CGFloat y) { return {x, y}; }
inline constexpr CGSize CGSizeMake(CGFloat w, CGFloat h) { return {w, h}; }
inline constexpr CGVector CGVectorMake(CGFloat dx, CGFloat dy) { return {dx, dy}; }
inline constexpr CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return {{x, y}, {w, h}}; }

bool CGRectIsNull(CGRect r);
bool CGRectIsInfinite(CGRect r);
// True for the null rectangle and for rectangles of zero width or height.
bool CGRectIsEmpty(CGRect r);

// Width and height made non-negative by moving the origin.
CGRect CGRectStandardize(CGRect r);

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
CGRect CGRectIntegral(CGRect r);
// The smallest rectangle holding both; a null operand is ignored, an empty
// non-null operand counts. Infinite wins.
CGRect CGRectUnion(CGRect a, CGRect b);
// The common part; the null rectangle when they do not meet. Rectangles
// that only touch along an edge give a rectangle of zero width or height
// (not null), so they count as intersecting.
CGRect CGRectIntersection(CGRect a, CGRect b);
bool CGRectIntersectsRect(CGRect a, CGRect b);
// Half-open containment: the far edges are outside.
bool CGRectContainsPoint(CGRect r, CGPoint p);
bool CGRectContainsRect(CGRect outer, CGRect inner);
// Moves the edges inward by dx and dy; the null rectangle when that
// leaves a negative width or height.
CGRect CGRectInset(CGRect r, CGFloat dx, CGFloat dy);
CGRect CGRectOffset(CGRect r, CGFloat dx, CGFloat dy);
