// Shape outlines for the preview and the selection shapes.
#include "canvas/SketchViewShapePaths.h"

#include <cmath>

namespace {

// Builds each shape's outline as a path from two drag points, with the triangle's corners computed
// separately so that the brush strokes can use the same ones.
constexpr CGFloat kHalfSqrt3 = 0.8660254;

}  // namespace

// The other two corners lie half a radius behind the centre, each √3/2 radii to the side. With c =
// (0, 0) and a = (10, 0) they are (-5, 8.66) and (-5, -8.66).
std::array<CGPoint, 3> sketch_triangle_vertices(CGPoint c, CGPoint a) {
  CGFloat r = std::hypot(a.x - c.x, a.y - c.y);
  // Avoids dividing by zero when both points coincide; all three corners then fall on c.
  if (r < 0.01) r = 0.01;
  const CGPoint u = CGPointMake((a.x - c.x) / r, (a.y - c.y) / r);
  const CGPoint m = CGPointMake(c.x - 0.5 * r * u.x, c.y - 0.5 * r * u.y);
  const CGPoint n = CGPointMake(-u.y, u.x);
  return {a, CGPointMake(m.x + kHalfSqrt3 * r * n.x, m.y + kHalfSqrt3 * r * n.y),
          CGPointMake(m.x - kHalfSqrt3 * r * n.x, m.y - kHalfSqrt3 * r * n.y)};
}

CGMutablePathRef sketch_shape_path(int32_t shape, CGPoint s, CGPoint e, bool lineAsBand,
                                   const CGAffineTransform* m) {
  CGMutablePathRef path = CGPathCreateMutable();
  switch (shape) {
    case kShapeLine:
      if (lineAsBand) {
        CGMutablePathRef segment = CGPathCreateMutable();
        CGPathMoveToPoint(segment, nullptr, s.x, s.y);
        CGPathAddLineToPoint(segment, nullptr, e.x, e.y);
        CGPathAddPath(path, m, CGPathCreateCopyByStrokingPath(segment, nullptr, 1, kCGLineCapRound,
                                                               kCGLineJoinMiter, 10));
      } else {
        CGPathMoveToPoint(path, m, s.x, s.y);
        CGPathAddLineToPoint(path, m, e.x, e.y);
      }
      break;
    case kShapeEllipse: {
      const float rx = std::fabs(float(s.x - e.x)), ry = std::fabs(float(s.y - e.y));
      CGPathAddEllipseInRect(path, m, CGRectMake(s.x - rx, s.y - ry, 2 * rx, 2 * ry));
      break;
    }
    case kShapeRectangle:
      // A drag up or to the left gives negative sizes, which standardizing turns round: x from 50
      // to 20 becomes origin 20, width 30.
      CGPathAddRect(path, m, CGRectStandardize(CGRectMake(s.x, s.y, e.x - s.x, e.y - s.y)));
      break;
    case kShapeTriangle: {
      const std::array<CGPoint, 3> v = sketch_triangle_vertices(s, e);
      CGPathAddLines(path, m, v.data(), v.size());
      CGPathCloseSubpath(path);
      break;
    }
    default:
      break;
  }
  return path;
}
