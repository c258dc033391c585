// The transform tool's geometry: points, the square-to-quad mapping, the
// finger transform, the scale limit, snapping and the handle rules.
#include "desktop/xform_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "util/transform.h"

namespace {

constexpr double kDegree = std::numbers::pi / 180;
constexpr double kSnapDegrees = 5;
constexpr double kMaxScale = 64, kMinScale = 1.0 / 128;
// Below this determinant (unit-square space) a quad has collapsed to a line.
constexpr double kDegenerate = 1e-9;

double fourth(const CATransform3D& t, CGPoint p) { return p.x * t.m14 + p.y * t.m24 + t.m44; }

bool finite(CGPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

CGPoint mid(CGPoint a, CGPoint b) { return CGPointMake((a.x + b.x) / 2, (a.y + b.y) / 2); }

// The box of the source rectangle mapped through the affine transform,
// offset to canvas pixels.
CGRect mappedBox(const CATransform3D& t, CGSize canvas) {
  const double W = canvas.width, H = canvas.height;
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (CGPoint s : {CGPointMake(-W / 2, -H / 2), CGPointMake(W / 2, -H / 2), CGPointMake(-W / 2, H / 2),
                    CGPointMake(W / 2, H / 2)}) {
    const CGPoint p = xform_map(t, s);
    x0 = std::min(x0, p.x + W / 2), x1 = std::max(x1, p.x + W / 2);
    y0 = std::min(y0, p.y + H / 2), y1 = std::max(y1, p.y + H / 2);
  }
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// The move that puts an edge or the centre of [x, x + w] onto 0, E or E/2,
// first in reach winning; `bits` gets the low edge, high edge and centre
// bits that are in reach.
double snapSpan(double x, double w, double E, double reach, uint32_t lo, uint32_t hi, uint32_t centre,
                uint32_t* bits) {
  const bool l = std::fabs(x) < reach, h = std::fabs(x + w - E) < reach, c = std::fabs(x + w / 2 - E / 2) < reach;
  *bits |= (l ? lo : 0) | (h ? hi : 0) | (c ? centre : 0);
  if (l) return -x;
  if (h) return -(x + w - E);
  if (c) return -(x + w / 2 - E / 2);
  return 0;
}

}  // namespace

CGPoint xform_map(const CATransform3D& t, CGPoint p) {
  const double x = p.x * t.m11 + p.y * t.m21 + t.m41;
  const double y = p.x * t.m12 + p.y * t.m22 + t.m42;
  double w = fourth(t, p);
  if (w == 0) w = 1;
  return CGPointMake(x / w, y / w);
}

bool xform_finite(const CATransform3D& t) {
  const CGFloat* m = &t.m11;
  for (int i = 0; i < 16; i++)
    if (!std::isfinite(m[i])) return false;
  return true;
}

bool xform_square_to_quad(const CGPoint p[4], CATransform3D* out) {
  const double x0 = p[0].x, y0 = p[0].y, x1 = p[1].x, y1 = p[1].y;
  const double x2 = p[2].x, y2 = p[2].y, x3 = p[3].x, y3 = p[3].y;
  const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
  const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
  const double D = dx1 * dy2 - dy1 * dx2;
  if (!std::isfinite(D) || std::fabs(D) < kDegenerate) return false;
  const double g = (sx * dy2 - sy * dx2) / D, h = (dx1 * sy - dy1 * sx) / D;
  CATransform3D t;
  t.m11 = x1 - x0 + g * x1, t.m12 = y1 - y0 + g * y1, t.m14 = g;
  t.m21 = x3 - x0 + h * x3, t.m22 = y3 - y0 + h * y3, t.m24 = h;
  t.m41 = x0, t.m42 = y0;
  if (!xform_finite(t)) return false;
  for (CGPoint u : {CGPointMake(0, 0), CGPointMake(1, 0), CGPointMake(1, 1), CGPointMake(0, 1)})
    if (!(fourth(t, u) > 0)) return false;
  *out = t;
  return true;
}

CATransform3D xform_from_touches(const CGPoint* b, const CGPoint* c, size_t count, CGPoint centre) {
  if (count == 0) return CATransform3DIdentity;
  if (count == 1) {
    return CATransform3DMakeTranslation(std::round(c[0].x - b[0].x), std::round(c[0].y - b[0].y), 0);
  }
  const CGPoint b1 = CGPointMake(b[0].x - centre.x, b[0].y - centre.y);
  const CGPoint b2 = CGPointMake(b[1].x - centre.x, b[1].y - centre.y);
  const CGPoint c1 = CGPointMake(c[0].x - centre.x, c[0].y - centre.y);
  const CGPoint c2 = CGPointMake(c[1].x - centre.x, c[1].y - centre.y);
  const double dx = b1.x - b2.x, dy = b1.y - b2.y, ex = c1.x - c2.x, ey = c1.y - c2.y;
  const double n = dx * dx + dy * dy;
  if (n < 0.1) return CATransform3DMakeTranslation(c1.x - b1.x, c1.y - b1.y, 0);
  const double a = (dx * ex + dy * ey) / n, s = (dx * ey - dy * ex) / n;
  CATransform3D t;
  t.m11 = a, t.m12 = s;
  t.m21 = -s, t.m22 = a;
  t.m41 = c1.x - (b1.x * a - b1.y * s);
  t.m42 = c1.y - (b1.x * s + b1.y * a);
  return t;
}

CATransform3D xform_limit_scale(const CATransform3D& t, const CATransform3D& original) {
  const double s = std::hypot(t.m11, t.m12), s0 = std::hypot(original.m11, original.m12);
  double bound = 0;
  if (s > kMaxScale * s0) bound = kMaxScale * s0;
  else if (s < kMinScale * s0) bound = kMinScale * s0;
  if (bound == 0 || s == 0) return t;
  const double k = bound / s;
  return CATransform3DConcat(t, CATransform3DMakeScale(k, k, 1));
}

CATransform3D xform_make(double tx, double ty, double sx, double sy, double angle) {
  double c = std::cos(angle), s = std::sin(angle);
  const double quarters = angle / (std::numbers::pi / 2);
  if (std::fabs(quarters - std::round(quarters)) < 1e-9) {
    static const double kCos[4] = {1, 0, -1, 0}, kSin[4] = {0, 1, 0, -1};
    const int q = ((int(std::lround(quarters)) % 4) + 4) % 4;
    c = kCos[q], s = kSin[q];
  }
  CATransform3D t;
  t.m11 = sx * c, t.m12 = sx * s;
  t.m21 = -sy * s, t.m22 = sy * c;
  t.m41 = tx, t.m42 = ty;
  return t;
}

CATransform3D xform_snap(const CATransform3D& t, CGSize canvas, double reach, bool position, uint32_t* bits) {
  *bits = 0;
  float tr[2], sc[2], theta = 0, shear = 0;
  if (!transform_decompose(t, tr, sc, &theta, &shear) || !(shear < 0.01f)) return t;
  const double degrees = theta / kDegree;
  const double right = std::round(degrees / 90) * 90;
  if (std::fabs(degrees - right) > kSnapDegrees || std::fabs(right) > 360) return t;
  CATransform3D out = xform_make(tr[0], tr[1], sc[0], sc[1], right * kDegree);
  if (!position) return out;
  const CGRect box = mappedBox(out, canvas);
  out.m41 += snapSpan(box.origin.x, box.size.width, canvas.width, reach, kXformSnapLeft, kXformSnapRight,
                      kXformSnapCentreX, bits);
  out.m42 += snapSpan(box.origin.y, box.size.height, canvas.height, reach, kXformSnapTop, kXformSnapBottom,
                      kXformSnapCentreY, bits);
  return out;
}

CGPoint xform_snap_point(CGPoint p, CGSize canvas, double reach, uint32_t* bits) {
  *bits = 0;
  if (std::fabs(p.x - canvas.width) < reach) p.x = canvas.width, *bits |= kXformSnapRight;
  else if (std::fabs(p.x) < reach) p.x = 0, *bits |= kXformSnapLeft;
  if (std::fabs(p.y - canvas.height) < reach) p.y = canvas.height, *bits |= kXformSnapBottom;
  else if (std::fabs(p.y) < reach) p.y = 0, *bits |= kXformSnapTop;
  return p;
}

bool xform_handle_corners(size_t index, CGPoint dragged, const CGPoint start[4], const CGPoint current[4],
                          bool distort, CGPoint out[4]) {
  // The two corners each edge handle joins (handles 4..7).
  static const int kEdge[4][2] = {{0, 1}, {0, 2}, {1, 3}, {2, 3}};
  std::copy(current, current + 4, out);
  if (index > 7 || !finite(dragged)) return false;
  if (distort) {
    if (index < 4) {
      out[index] = dragged;
    } else {
      const int a = kEdge[index - 4][0], b = kEdge[index - 4][1];
      const CGPoint m = mid(current[a], current[b]);
      for (int k : {a, b}) out[k] = CGPointMake(current[k].x + dragged.x - m.x, current[k].y + dragged.y - m.y);
    }
    return true;
  }
  const CGPoint quad[4] = {start[0], start[1], start[3], start[2]};
  CATransform3D Q;
  if (!xform_square_to_quad(quad, &Q)) return false;
  const CGPoint uv = xform_map(CATransform3DInvert(Q), dragged);
  const double u = uv.x, v = uv.y;
  // For each handle: which corners move, and to which unit-square points.
  struct Move {
    int corner;
    double u, v;  // -1 stands for the dragged u or v
  };
  static const Move kMoves[8][2] = {
      {{1, 1, -1}, {2, -1, 1}}, {{0, 0, -1}, {3, -1, 1}}, {{0, -1, 0}, {3, 1, -1}}, {{1, -1, 0}, {2, 0, -1}},
      {{0, 0, -1}, {1, 1, -1}}, {{0, -1, 0}, {2, -1, 1}}, {{1, -1, 0}, {3, -1, 1}}, {{2, 0, -1}, {3, 1, -1}},
  };
  if (index < 4) out[index] = dragged;
  for (const Move& m : kMoves[index]) {
    out[m.corner] = xform_map(Q, CGPointMake(m.u < 0 ? u : m.u, m.v < 0 ? v : m.v));
  }
  for (int k = 0; k < 4; k++)
    if (!finite(out[k])) return false;
  return true;
}

bool xform_from_corners(const CGPoint corners[4], CGSize canvas, CATransform3D* out) {
  const double W = canvas.width, H = canvas.height;
  if (!(W > 0 && H > 0)) return false;
  const int order[4] = {0, 1, 3, 2};
  CGPoint quad[4];
  for (int k = 0; k < 4; k++) quad[k] = CGPointMake(corners[order[k]].x / W, corners[order[k]].y / H);
  CATransform3D P;
  if (!xform_square_to_quad(quad, &P)) return false;
  const CATransform3D N = CATransform3DConcat(CATransform3DMakeScale(1 / W, 1 / H, 1),
                                              CATransform3DMakeTranslation(0.5, 0.5, 0));
  const CATransform3D Ninv = CATransform3DConcat(CATransform3DMakeTranslation(-0.5, -0.5, 0),
                                                 CATransform3DMakeScale(W, H, 1));
  const CATransform3D t = CATransform3DConcat(CATransform3DConcat(N, P), Ninv);
  if (!xform_finite(t)) return false;
  *out = t;
  return true;
}
