#include "platform/metal/metal_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/base/im_assert.h"
#include "platform/base/im_same_words.h"

const int kMTLSamplePositions1[1][2] = {{128, 128}};
const int kMTLSamplePositions4[4][2] = {{96, 32}, {224, 96}, {32, 160}, {160, 224}};

namespace {

int64_t floorDiv(int64_t n, int64_t d) {
  int64_t q = n / d;
  if ((n % d != 0) && ((n < 0) != (d < 0))) --q;
  return q;
}

// Window coordinates stay within this many pixels of the origin, so the
// edge arithmetic fits in 64 bits.
constexpr double kGuard = 1048576.0;

struct Poly {
  int n = 0;
  MTLClipVertex v[12];
};

// Keeps the part of the polygon where dist(v) >= 0.
template <class Dist>
void clipPlane(Poly& p, int nv, Dist dist) {
  Poly out;
  for (int i = 0; i < p.n; ++i) {
    const MTLClipVertex& a = p.v[i];
    const MTLClipVertex& b = p.v[(i + 1) % p.n];
    float da = dist(a), db = dist(b);
    if (da >= 0) out.v[out.n++] = a;
    if ((da >= 0) != (db >= 0) && out.n < 12) {
      float t = da / (da - db);
      MTLClipVertex& c = out.v[out.n++];
      c.position = a.position + (b.position - a.position) * t;
      for (int k = 0; k < nv; ++k)
        c.varyings[k] = a.varyings[k] + (b.varyings[k] - a.varyings[k]) * t;
    }
  }
  p = out;
}

struct WinVertex {
  int64_t X, Y;  // 1/256 pixel
  double x, y, z;
  double w;  // clip w
  const float* var;
};

// Interpolation planes of triangle (a, b, c) from the snapped positions:
// depth into t, the varyings' (over w with perspective) into p (3 per
// varying: values, then x and y slopes).
void computePlanes(const MTLRasterState& s, const WinVertex& a, const WinVertex& b,
                   const WinVertex& c, MTLSetupTriangle& t, float* p) {
  double x0 = static_cast<double>(a.X) / kMTLSubpixel, y0 = static_cast<double>(a.Y) / kMTLSubpixel;
  double dx1 = static_cast<double>(b.X) / kMTLSubpixel - x0,
         dy1 = static_cast<double>(b.Y) / kMTLSubpixel - y0;
  double dx2 = static_cast<double>(c.X) / kMTLSubpixel - x0,
         dy2 = static_cast<double>(c.Y) / kMTLSubpixel - y0;
  const double invD = 1.0 / (dx1 * dy2 - dx2 * dy1);
  auto plane = [&](double v0, double v1, double v2, double* ddx, double* ddy) {
    double d1 = v1 - v0, d2 = v2 - v0;
    *ddx = (d1 * dy2 - d2 * dy1) * invD;
    *ddy = (d2 * dx1 - d1 * dx2) * invD;
  };
  t.refX = x0;
  t.refY = y0;
  t.z = a.z;
  plane(a.z, b.z, c.z, &t.dzdx, &t.dzdy);
  int n = s.varyings;
  auto store = [&](int k, double value, double ddx, double ddy) {
    p[k] = static_cast<float>(value);
    p[n + k] = static_cast<float>(ddx);
    p[2 * n + k] = static_cast<float>(ddy);
  };
  // Equal w keeps the varyings affine on the target: the exact fast case.
  t.perspective = !(a.w == b.w && a.w == c.w);
  t.q = 1.0;
  t.dqdx = t.dqdy = 0.0;
  if (!t.perspective) {
    for (int k = 0; k < n; ++k) {
      double ddx, ddy;
      plane(a.var[k], b.var[k], c.var[k], &ddx, &ddy);
      store(k, a.var[k], ddx, ddy);
    }
  } else {
    const double qa = 1.0 / a.w, qb = 1.0 / b.w, qc = 1.0 / c.w;
    t.q = qa;
    plane(qa, qb, qc, &t.dqdx, &t.dqdy);
    for (int k = 0; k < n; ++k) {
      double ddx, ddy;
      plane(a.var[k] * qa, b.var[k] * qb, c.var[k] * qc, &ddx, &ddy);
      store(k, a.var[k] * qa, ddx, ddy);
    }
  }
}

// The same, the varyings' planes appended to the pool.
void setupPlanes(const MTLRasterState& s, const WinVertex& a, const WinVertex& b,
                 const WinVertex& c, MTLSetupTriangle& t, std::vector<float>& pool) {
  t.planes = static_cast<uint32_t>(pool.size());
  pool.resize(pool.size() + 3 * static_cast<size_t>(s.varyings));
  computePlanes(s, a, b, c, t, pool.data() + t.planes);
}

// The edge from p to q of a clockwise polygon: inside where
// A x + B y + C >= 0, with the top-left rule.
// Where the exact row solve of an edge with x coefficient a starts.
inline double edgeInverse(int64_t a) { return a != 0 ? 1.0 / static_cast<double>(a * kMTLSubpixel) : 0.0; }

inline void setupEdgeCoefficients(const WinVertex& p, const WinVertex& q, int64_t* A, int64_t* B, int64_t* C) {
  int64_t a = p.Y - q.Y, b = q.X - p.X;
  bool topLeft = a > 0 || (a == 0 && b > 0);
  *A = a;
  *B = b;
  *C = -(a * p.X + b * p.Y) - (topLeft ? 0 : 1);
}

void setupEdge(const WinVertex& p, const WinVertex& q, int64_t* A, int64_t* B, int64_t* C,
               double* inv) {
  setupEdgeCoefficients(p, q, A, B, C);
  *inv = edgeInverse(*A);
}

// Narrows rows [*y0, *y1) of triangle v to those where it can hold a
// sample of columns [x0, x1): a sliver crossing the target's columns for
// a few of its rows keeps just those. The triangle's extent between the
// columns is worked out in doubles, then widened by a row each way.
void narrowRows(const WinVertex* const v[3], int32_t x0, int32_t x1, int32_t* y0, int32_t* y1) {
  const double lx = static_cast<double>(x0) * kMTLSubpixel, hx = static_cast<double>(x1) * kMTLSubpixel;
  double lo = HUGE_VAL, hi = -HUGE_VAL;
  auto add = [&](double y) {
    lo = std::min(lo, y);
    hi = std::max(hi, y);
  };
  for (int e = 0; e < 3; ++e) {
    const WinVertex& p = *v[e];
    const WinVertex& q = *v[(e + 1) % 3];
    const double px = static_cast<double>(p.X), py = static_cast<double>(p.Y);
    const double qx = static_cast<double>(q.X), qy = static_cast<double>(q.Y);
    if (px >= lx && px <= hx) add(py);
    for (double bound : {lx, hx}) {
      if ((px < bound) != (qx < bound)) add(py + (bound - px) / (qx - px) * (qy - py));
    }
  }
  if (!(lo <= hi)) return;
  const int64_t first = floorDiv(static_cast<int64_t>(std::floor(lo)), kMTLSubpixel) - 1;
  const int64_t last = floorDiv(static_cast<int64_t>(std::floor(hi)), kMTLSubpixel) + 2;
  *y0 = static_cast<int32_t>(std::max<int64_t>(*y0, first));
  *y1 = static_cast<int32_t>(std::min<int64_t>(*y1, last));
}

void setupOne(const MTLRasterState& s, WinVertex a, WinVertex b, WinVertex c, uint32_t instance,
              std::vector<MTLSetupTriangle>& out, std::vector<float>& pool) {
  int64_t area = (b.X - a.X) * (c.Y - a.Y) - (c.X - a.X) * (b.Y - a.Y);
  if (area == 0) return;
  // On the target (y down) a positive area is clockwise.
  bool clockwise = area > 0;
  bool front = (s.winding == MTLWindingClockwise) == clockwise;
  if ((s.cull == MTLCullModeFront && front) || (s.cull == MTLCullModeBack && !front)) return;
  if (!clockwise) std::swap(b, c);

  MTLSetupTriangle t;
  const WinVertex* v[3] = {&a, &b, &c};
  for (int e = 0; e < 3; ++e) setupEdge(*v[e], *v[(e + 1) % 3], &t.A[e], &t.B[e], &t.C[e], &t.inv[e]);
  int64_t minX = std::min({a.X, b.X, c.X}), maxX = std::max({a.X, b.X, c.X});
  int64_t minY = std::min({a.Y, b.Y, c.Y}), maxY = std::max({a.Y, b.Y, c.Y});
  int64_t sy0 = static_cast<int64_t>(s.scissor.y);
  int64_t sy1 = sy0 + static_cast<int64_t>(s.scissor.height);
  // Columns on the target, rows in the scissor (see MTLRasterState). A
  // triangle beside the scissor's columns is still set up: its piece of a
  // row may be joined to its pair's, which then starts where it would
  // without the scissor.
  const int64_t left = floorDiv(minX, kMTLSubpixel), right = floorDiv(maxX, kMTLSubpixel) + 1;
  t.x0 = static_cast<int32_t>(std::max<int64_t>(0, left));
  t.x1 = static_cast<int32_t>(std::min<int64_t>(s.targetWidth, right));
  t.y0 = static_cast<int32_t>(std::max(sy0, floorDiv(minY, kMTLSubpixel)));
  t.y1 = static_cast<int32_t>(std::min(sy1, floorDiv(maxY, kMTLSubpixel) + 1));
  if (t.x0 >= t.x1 || t.y0 >= t.y1) return;
  if (left < t.x0 || right > t.x1) {
    narrowRows(v, t.x0, t.x1, &t.y0, &t.y1);
    if (t.y0 >= t.y1) return;
  }

  setupPlanes(s, a, b, c, t, pool);
  t.instance = instance;
  t.front = front;
  out.push_back(t);
}

// std::llround inline (ties away from zero), exact for |v| < 2^62: the
// truncation, then the exact remainder decides (without branches: which
// way a position rounds is a coin toss for the branch predictor).
inline int64_t roundHalfAway(double v) {
  int64_t i = static_cast<int64_t>(v);
  double rest = v - static_cast<double>(i);
  return i + static_cast<int64_t>(rest >= 0.5) - static_cast<int64_t>(rest <= -0.5);
}

WinVertex toWindow(const MTLRasterState& s, const MTLClipVertex& v) {
  const MTLViewport& vp = s.viewport;
  double w = v.position[3];
  const double iw = w == 1.0 ? 1.0 : 1.0 / w;  // 2-D work (w = 1) skips the division
  double nx = v.position[0] * iw, ny = v.position[1] * iw, nz = v.position[2] * iw;
  WinVertex r;
  r.x = vp.originX + (nx + 1.0) * vp.width * 0.5;
  r.y = vp.originY + (1.0 - ny) * vp.height * 0.5;
  r.z = vp.znear + nz * (vp.zfar - vp.znear);
  r.w = w;
  r.X = roundHalfAway(r.x * kMTLSubpixel);
  r.Y = roundHalfAway(r.y * kMTLSubpixel);
  r.var = v.varyings;
  return r;
}

}  // namespace

void MTLPrepareRasterState(MTLRasterState& s) {
  const MTLViewport& vp = s.viewport;
  s.guardX = static_cast<float>((kGuard - std::fabs(vp.originX)) / (vp.width * 0.5) - 1.0);
  s.guardY = static_cast<float>((kGuard - std::fabs(vp.originY)) / (vp.height * 0.5) - 1.0);
}

namespace {

// Whether a 2-D triangle (every w 1) lies wholly a pixel or more beside
// the scissor's rows across the target's columns (see MTLRasterState),
// where it covers no sample there: beyond one of that band's sides, or
// with the band beyond one of its edges (a sliver passing by a corner).
// Its window positions are worked out as toWindow does, before rounding,
// which moves them far less than the margin.
bool missesRows(const MTLRasterState& s, const MTLClipVertex* const v[3]) {
  const MTLViewport& vp = s.viewport;
  double x[3], y[3];
  for (int k = 0; k < 3; ++k) {
    const float4& p = v[k]->position;
    if (p[3] != 1.0f) return false;
    x[k] = vp.originX + (p[0] + 1.0) * vp.width * 0.5;
    y[k] = vp.originY + (1.0 - p[1]) * vp.height * 0.5;
  }
  const double sx0 = -1, sy0 = static_cast<double>(s.scissor.y) - 1;
  const double sx1 = static_cast<double>(s.targetWidth) + 1;
  const double sy1 = sy0 + static_cast<double>(s.scissor.height) + 2;
  if (std::max({x[0], x[1], x[2]}) < sx0 || std::min({x[0], x[1], x[2]}) > sx1 ||
      std::max({y[0], y[1], y[2]}) < sy0 || std::min({y[0], y[1], y[2]}) > sy1) {
    return true;
  }
  const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
  if (!(std::fabs(area) > 0)) return false;
  const double sign = area > 0 ? 1.0 : -1.0;
  for (int e = 0; e < 3; ++e) {
    // Inside the edge from p to q: sign * cross(q - p, c - p) >= 0.
    const double px = x[e], py = y[e], dx = x[(e + 1) % 3] - px, dy = y[(e + 1) % 3] - py;
    const double margin = std::sqrt(dx * dx + dy * dy);  // one pixel from the edge
    auto outside = [&](double cx, double cy) { return sign * (dx * (cy - py) - dy * (cx - px)) < -margin; };
    if (outside(sx0, sy0) && outside(sx1, sy0) && outside(sx0, sy1) && outside(sx1, sy1)) return true;
  }
  return false;
}

}  // namespace

void MTLSetupTriangles(const MTLRasterState& s, const MTLClipVertex* v0, const MTLClipVertex* v1,
                       const MTLClipVertex* v2, uint32_t instance,
                       std::vector<MTLSetupTriangle>& out, std::vector<float>& pool) {
  const float gx = s.guardX, gy = s.guardY;
  const MTLClipVertex* in[3] = {v0, v1, v2};
  bool inside = true;
  for (const MTLClipVertex* v : in) {
    float x = v->position[0], y = v->position[1], z = v->position[2], w = v->position[3];
    if (!(w > 0.0f) || z < 0.0f || z > w || std::fabs(x) > gx * w || std::fabs(y) > gy * w) {
      inside = false;
    }
  }
  if (inside) {
    if (missesRows(s, in)) return;
    setupOne(s, toWindow(s, *v0), toWindow(s, *v1), toWindow(s, *v2), instance, out, pool);
    return;
  }
  Poly p;
  p.n = 3;
  p.v[0] = *v0;
  p.v[1] = *v1;
  p.v[2] = *v2;
  int nv = s.varyings;
  clipPlane(p, nv, [](const MTLClipVertex& v) { return v.position[3] - 1e-6f; });
  clipPlane(p, nv, [](const MTLClipVertex& v) { return v.position[2]; });
  clipPlane(p, nv, [](const MTLClipVertex& v) { return v.position[3] - v.position[2]; });
  clipPlane(p, nv, [gx](const MTLClipVertex& v) { return gx * v.position[3] - v.position[0]; });
  clipPlane(p, nv, [gx](const MTLClipVertex& v) { return gx * v.position[3] + v.position[0]; });
  clipPlane(p, nv, [gy](const MTLClipVertex& v) { return gy * v.position[3] - v.position[1]; });
  clipPlane(p, nv, [gy](const MTLClipVertex& v) { return gy * v.position[3] + v.position[1]; });
  if (p.n < 3) return;
  WinVertex first = toWindow(s, p.v[0]);
  for (int i = 1; i + 1 < p.n; ++i) {
    setupOne(s, first, toWindow(s, p.v[i]), toWindow(s, p.v[i + 1]), instance, out, pool);
  }
}

namespace {

// The pixels of row y inside `edges` edges, within [x0, x1).
void rowSpan(const int64_t* A, const int64_t* B, const int64_t* C, const double* inv, int edges,
             int32_t x0, int32_t x1, int y, int sx, int sy, int* xs, int* xe) {
  int64_t lo = x0, hi = static_cast<int64_t>(x1) - 1;
  int64_t py = static_cast<int64_t>(y) * kMTLSubpixel + sy;
  for (int e = 0; e < edges && lo <= hi; ++e) {
    int64_t r = -(B[e] * py + C[e] + A[e] * sx);
    if (A[e] > 0) {
      // Smallest x with a * x >= r: estimate (truncated), then settle exactly.
      int64_t a = A[e] * kMTLSubpixel;
      int64_t x = static_cast<int64_t>(static_cast<double>(r) * inv[e]);
      while (a * (x - 1) >= r) --x;
      while (a * x < r) ++x;
      lo = std::max(lo, x);
    } else if (A[e] < 0) {
      // Largest x with a * x >= r (a < 0).
      int64_t a = A[e] * kMTLSubpixel;
      int64_t x = static_cast<int64_t>(static_cast<double>(r) * inv[e]);
      while (a * (x + 1) >= r) ++x;
      while (a * x < r) --x;
      hi = std::min(hi, x);
    } else if (r > 0) {
      hi = lo - 1;
    }
  }
  *xs = static_cast<int>(lo);
  *xe = static_cast<int>(std::max(lo, hi + 1));
}

bool insideClipVolume(const MTLRasterState& s, const MTLClipVertex& v) {
  float x = v.position[0], y = v.position[1], z = v.position[2], w = v.position[3];
  return w > 0.0f && z >= 0.0f && z <= w && std::fabs(x) <= s.guardX * w &&
         std::fabs(y) <= s.guardY * w;
}

// The reference points of two triangles' planes.
struct PlaneRefs {
  double x[2], y[2];
};

// Two lanes of doubles (and their float and integer forms): each lane
// the same IEEE operations as the scalar code.
typedef double Lanes2 __attribute__((vector_size(16)));
typedef float Floats2 __attribute__((vector_size(8)));
typedef int64_t Ints2 __attribute__((vector_size(16)));

inline Lanes2 lanes(double first, double second) { return Lanes2{first, second}; }

inline uint32_t bitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// One triangle's geometry for its planes, each value in both lanes (two
// varyings are worked out at once).
struct PlaneGeometry {
  Lanes2 dx1, dy1, dx2, dy2, invD;
};

inline Lanes2 both(Lanes2 v, int lane) { return lanes(v[lane], v[lane]); }

// Values and slopes of varyings k and k + 1 of triangle t, in doubles as
// computePlanes works each out, stored as floats into p (3 per varying).
inline void planeTwo(const WinVertex* const t[3], const PlaneGeometry& g, int n, int k, float* p,
                     Floats2 out[3]) {
  auto at = [k](const WinVertex* v) {
#ifdef __SSE2__
    // One 8-byte load, both widened at once.
    const __m128i f = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v->var + k));
    return reinterpret_cast<Lanes2>(_mm_cvtps_pd(_mm_castsi128_ps(f)));
#else
    return lanes(v->var[k], v->var[k + 1]);
#endif
  };
  const Lanes2 v0 = at(t[0]);
  const Lanes2 d1 = at(t[1]) - v0, d2 = at(t[2]) - v0;
  out[0] = __builtin_convertvector(v0, Floats2);
  out[1] = __builtin_convertvector((d1 * g.dy2 - d2 * g.dy1) * g.invD, Floats2);
  out[2] = __builtin_convertvector((d2 * g.dx1 - d1 * g.dx2) * g.invD, Floats2);
  std::memcpy(p + k, &out[0], sizeof out[0]);
  std::memcpy(p + n + k, &out[1], sizeof out[1]);
  std::memcpy(p + 2 * n + k, &out[2], sizeof out[2]);
}

inline uint64_t bitsOf(Floats2 f) {
  uint64_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// The affine planes of two triangles with one clip w at once, each as
// computePlanes works them out: the first into p0, the second into p1,
// with the same operations in the same order, so the same bits (each
// double lane holds one varying of one triangle). True when both have
// the same reference point and planes.
bool affinePlanePair(int n, const WinVertex* const one[3], const WinVertex* const two[3], float* p0,
                     float* p1, PlaneRefs& refs) {
  const Lanes2 sub = lanes(kMTLSubpixel, kMTLSubpixel);
  Lanes2 x[3], y[3];
  for (int v = 0; v < 3; ++v) {
    x[v] = lanes(static_cast<double>(one[v]->X), static_cast<double>(two[v]->X)) / sub;
    y[v] = lanes(static_cast<double>(one[v]->Y), static_cast<double>(two[v]->Y)) / sub;
  }
  const Lanes2 x0 = x[0], y0 = y[0];
  const Lanes2 dx1 = x[1] - x0, dy1 = y[1] - y0, dx2 = x[2] - x0, dy2 = y[2] - y0;
  const Lanes2 invD = lanes(1.0, 1.0) / (dx1 * dy2 - dx2 * dy1);
  refs = {{x0[0], x0[1]}, {y0[0], y0[1]}};
  uint64_t differ = x0[0] == x0[1] && y0[0] == y0[1] ? 0u : 1u;
  const PlaneGeometry g0{both(dx1, 0), both(dy1, 0), both(dx2, 0), both(dy2, 0), both(invD, 0)};
  const PlaneGeometry g1{both(dx1, 1), both(dy1, 1), both(dx2, 1), both(dy2, 1), both(invD, 1)};
  int k = 0;
  for (; k + 2 <= n; k += 2) {
    Floats2 a[3], b[3];
    planeTwo(one, g0, n, k, p0, a);
    planeTwo(two, g1, n, k, p1, b);
    differ |= (bitsOf(a[0]) ^ bitsOf(b[0])) | (bitsOf(a[1]) ^ bitsOf(b[1])) | (bitsOf(a[2]) ^ bitsOf(b[2]));
  }
  if (k < n) {  // the last of an odd count, the triangles in the lanes
    const Lanes2 v0 = lanes(one[0]->var[k], two[0]->var[k]);
    const Lanes2 d1 = lanes(one[1]->var[k], two[1]->var[k]) - v0;
    const Lanes2 d2 = lanes(one[2]->var[k], two[2]->var[k]) - v0;
    const Floats2 value = __builtin_convertvector(v0, Floats2);
    const Floats2 fx = __builtin_convertvector((d1 * dy2 - d2 * dy1) * invD, Floats2);
    const Floats2 fy = __builtin_convertvector((d2 * dx1 - d1 * dx2) * invD, Floats2);
    p0[k] = value[0], p0[n + k] = fx[0], p0[2 * n + k] = fy[0];
    p1[k] = value[1], p1[n + k] = fx[1], p1[2 * n + k] = fy[1];
    differ |= (bitsOf(value[0]) ^ bitsOf(value[1])) | (bitsOf(fx[0]) ^ bitsOf(fx[1])) |
              (bitsOf(fy[0]) ^ bitsOf(fy[1]));
  }
  return differ == 0;
}

// Two corners' window position on one axis at once, lane by lane what
// toWindow works out, rounded to 1/256 pixel as roundHalfAway rounds.
inline Ints2 windowPair(Lanes2 n, double origin, double size, bool flip) {
  const Lanes2 one = lanes(1.0, 1.0);
  const Lanes2 along = flip ? one - n : n + one;
  const Lanes2 at = lanes(origin, origin) + along * lanes(size, size) * lanes(0.5, 0.5);
  const Lanes2 v = at * lanes(kMTLSubpixel, kMTLSubpixel);
  const Ints2 whole = __builtin_convertvector(v, Ints2);
  const Lanes2 rest = v - __builtin_convertvector(whole, Lanes2);
  // The comparisons are -1 where true.
  return whole - (rest >= lanes(0.5, 0.5)) + (rest <= lanes(-0.5, -0.5));
}

// toWindow of a quad's four corners, which share one clip w and lie inside
// the clip volume (their depth is not needed: quads have no depth test).
void quadToWindow(const MTLRasterState& s, const MTLClipVertex* v0, const MTLClipVertex* v1,
                  const MTLClipVertex* v2, const MTLClipVertex* v3, WinVertex& a, WinVertex& b, WinVertex& c,
                  WinVertex& d) {
  const MTLViewport& vp = s.viewport;
  const double w = v0->position[3];
  const double iw = w == 1.0 ? 1.0 : 1.0 / w;
  auto axis = [&](const MTLClipVertex* p, const MTLClipVertex* q, int k) {
    return lanes(p->position[k], q->position[k]) * lanes(iw, iw);
  };
  const Ints2 xab = windowPair(axis(v0, v1, 0), vp.originX, vp.width, false);
  const Ints2 xcd = windowPair(axis(v2, v3, 0), vp.originX, vp.width, false);
  const Ints2 yab = windowPair(axis(v0, v1, 1), vp.originY, vp.height, true);
  const Ints2 ycd = windowPair(axis(v2, v3, 1), vp.originY, vp.height, true);
  a.X = xab[0], b.X = xab[1], c.X = xcd[0], d.X = xcd[1];
  a.Y = yab[0], b.Y = yab[1], c.Y = ycd[0], d.Y = ycd[1];
  WinVertex* out[4] = {&a, &b, &c, &d};
  const MTLClipVertex* in[4] = {v0, v1, v2, v3};
  for (int k = 0; k < 4; ++k) {
    out[k]->x = out[k]->y = out[k]->z = 0;
    out[k]->w = w;
    out[k]->var = in[k]->varyings;
  }
}

int64_t cross(const WinVertex& o, const WinVertex& a, const WinVertex& b) {
  return (a.X - o.X) * (b.Y - o.Y) - (b.X - o.X) * (a.Y - o.Y);
}

// First pixel index whose centre (+128 in 1/256) is at or after v.
int32_t firstCentreFrom(int64_t v) { return static_cast<int32_t>((v - kMTLSubpixel / 2 + kMTLSubpixel - 1) >> 8); }

}  // namespace

namespace {

int64_t ceilDiv(int64_t n, int64_t d) { return -floorDiv(-n, d); }

// Edge e's crossing of row y and its step per row (see MTLRowStepper).
void beginEdges(MTLRowStepper& s, const int64_t* A, const int64_t* B, const int64_t* C, int edges,
                int32_t x0, int32_t x1, int y, int sx, int sy) {
  constexpr int64_t kFar = INT64_C(1) << 62;
  for (int e = 0; e < 4; ++e) {
    s.x[e] = e % 2 ? kFar : -kFar;
    s.d[e] = s.q[e] = s.step[e] = 0;
    s.m[e] = 1;
  }
  s.row = 0;
  s.first = -kFar;
  s.last = kFar;
  s.x0 = x0;
  s.x1 = x1;
  int slot[2] = {0, 1};  // next free left and right slots
  const int64_t py = static_cast<int64_t>(y) * kMTLSubpixel + sy;
  for (int e = 0; e < edges; ++e) {
    const int64_t r = -(B[e] * py + C[e] + A[e] * sx), dr = -B[e] * kMTLSubpixel;
    if (A[e] > 0) {
      // The smallest x with m x >= r, and m x - r.
      const int k = slot[0];
      IM_ASSERT(k < 4);  // a triangle or parallelogram has at most two
      slot[0] += 2;
      const int64_t m = A[e] * kMTLSubpixel;
      s.m[k] = m;
      s.x[k] = ceilDiv(r, m);
      s.d[k] = m * s.x[k] - r;
      s.q[k] = floorDiv(dr, m);
      s.step[k] = dr - s.q[k] * m;
    } else if (A[e] < 0) {
      // The largest x with -m x >= r, and m - 1 less the remainder.
      const int k = slot[1];
      IM_ASSERT(k < 4);
      slot[1] += 2;
      const int64_t m = -A[e] * kMTLSubpixel;
      s.m[k] = m;
      s.x[k] = floorDiv(-r, m);
      s.d[k] = m - 1 - (-r - m * s.x[k]);
      s.q[k] = floorDiv(-dr, m);
      s.step[k] = -dr - s.q[k] * m;
    } else if (dr < 0) {
      // Row n (from y) has edge value r + n dr: at most zero from here on.
      s.first = std::max(s.first, ceilDiv(r, -dr));
    } else if (dr > 0) {
      s.last = std::min(s.last, floorDiv(-r, dr));
    } else if (r > 0) {
      s.first = kFar;
    }
  }
}

}  // namespace

void MTLRowStepperBegin(MTLRowStepper& s, const MTLSetupTriangle& t, int y, int sx, int sy) {
  beginEdges(s, t.A, t.B, t.C, 3, t.x0, t.x1, y, sx, sy);
}

void MTLRowStepperBegin(MTLRowStepper& s, const MTLSetupQuad& q, int y) {
  beginEdges(s, q.A, q.B, q.C, 4, q.x0, q.x1, y, kMTLSubpixel / 2, kMTLSubpixel / 2);
}

void MTLRowSpan(const MTLSetupTriangle& t, int y, int sx, int sy, int* xs, int* xe) {
  rowSpan(t.A, t.B, t.C, t.inv, 3, t.x0, t.x1, y, sx, sy, xs, xe);
}

void MTLQuadRowSpan(const MTLSetupQuad& q, int y, int* xs, int* xe) {
  if (q.box) {
    *xs = q.x0;
    *xe = q.x1;
    return;
  }
  rowSpan(q.A, q.B, q.C, q.inv, 4, q.x0, q.x1, y, kMTLSubpixel / 2, kMTLSubpixel / 2, xs, xe);
}

namespace {

// The corners of a quad in window coordinates: a, b, c the first
// triangle's, d the second's other one; r the first's corner off the
// shared edge p q (so r + d = p + q for a parallelogram); two the second
// triangle's corners in its own order.
struct QuadWindow {
  const WinVertex *a, *b, *c, *d;
  const WinVertex *r, *p, *q;
  const WinVertex* two[3];
};

// A quad's rows and columns (see MTLSetupQuad) from its corners' bounds:
// false when it covers no pixel of the scissor.
__attribute__((always_inline)) inline bool boundQuad(const MTLRasterState& s, MTLSetupQuad& quad, int64_t minX,
                                                    int64_t maxX, int64_t minY, int64_t maxY) {
  const int64_t sx0 = static_cast<int64_t>(s.scissor.x), sy0 = static_cast<int64_t>(s.scissor.y);
  const int64_t sx1 = sx0 + static_cast<int64_t>(s.scissor.width);
  const int64_t sy1 = sy0 + static_cast<int64_t>(s.scissor.height);
  // Columns on the target, rows in the scissor (see MTLRasterState); a quad
  // beside the scissor's columns is dropped.
  const int64_t tx1 = s.targetWidth;
  int64_t left, right;
  if (quad.box) {
    // Left and top edges include the centres on them, right and bottom not.
    left = firstCentreFrom(minX), right = firstCentreFrom(maxX);
    quad.y0 = static_cast<int32_t>(std::max<int64_t>(sy0, firstCentreFrom(minY)));
    quad.y1 = static_cast<int32_t>(std::min<int64_t>(sy1, firstCentreFrom(maxY)));
  } else {
    left = floorDiv(minX, kMTLSubpixel), right = floorDiv(maxX, kMTLSubpixel) + 1;
    quad.y0 = static_cast<int32_t>(std::max(sy0, floorDiv(minY, kMTLSubpixel)));
    quad.y1 = static_cast<int32_t>(std::min(sy1, floorDiv(maxY, kMTLSubpixel) + 1));
  }
  quad.x0 = static_cast<int32_t>(std::max<int64_t>(0, left));
  quad.x1 = static_cast<int32_t>(std::min(tx1, right));
  return quad.x0 < quad.x1 && quad.y0 < quad.y1 && std::max(sx0, left) < std::min(sx1, right);
}

// The bits in which six floats (the stamp brush's varyings) differ,
// gathered as three words: the compiler leaves most memcmp calls of that
// size as calls.
inline uint64_t sixDiffer(const float* p, const float* q) {
  uint64_t a[3], b[3];
  std::memcpy(a, p, sizeof a);
  std::memcpy(b, q, sizeof b);
  return (a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2]);
}

// The planes of a quad set up in place as the last of `out`, and the rest
// of its fields; false (the quad taken back) where its triangles' planes
// differ and it may not be split.
bool planeQuad(const MTLRasterState& s, const QuadWindow& w, bool clockwise, uint32_t instance, bool front,
               std::vector<MTLSetupQuad>& out, std::vector<float>& pool, bool split) {
  MTLSetupQuad& quad = out.back();
  // The planes of both triangles, each ordered as its own set-up orders
  // it (every w is the same: affine planes). One mapping stands for both
  // only where the second's planes are the first's (as for most quads):
  // otherwise they stay two triangles, each shaded with its own. Worked
  // out here first, so the pool grows only by what it keeps.
  const WinVertex* one[3] = {w.a, clockwise ? w.b : w.c, clockwise ? w.c : w.b};
  const WinVertex* two[3] = {w.two[0], clockwise ? w.two[1] : w.two[2], clockwise ? w.two[2] : w.two[1]};
  const size_t n = 3 * static_cast<size_t>(s.varyings);
  float planes[3 * kMTLMaxVaryings], otherPlanes[3 * kMTLMaxVaryings];
  PlaneRefs refs;
  const bool same = affinePlanePair(s.varyings, one, two, planes, otherPlanes, refs);
  if (!same && !split) {
    out.pop_back();
    return false;
  }
  quad.refX = refs.x[0];
  quad.refY = refs.y[0];
  quad.planes = static_cast<uint32_t>(pool.size());
  pool.insert(pool.end(), planes, planes + n);
  quad.instance = instance;
  quad.front = front;
  quad.split = !same;
  quad.diagA = quad.diagB = quad.diagC = 0;
  quad.firstLeft = false;
  quad.refX2 = quad.refY2 = 0;
  quad.planes2 = 0;
  if (quad.split) {
    // The diagonal as the first triangle's own set-up has it: its corners
    // in the order that set-up walks them.
    for (int e = 0; e < 3; ++e) {
      const WinVertex* from = one[e];
      const WinVertex* to = one[(e + 1) % 3];
      if ((from == w.p && to == w.q) || (from == w.q && to == w.p)) {
        double unused;
        setupEdge(*from, *to, &quad.diagA, &quad.diagB, &quad.diagC, &unused);
      }
    }
    quad.firstLeft = quad.diagA <= 0;
    quad.refX2 = refs.x[1];
    quad.refY2 = refs.y[1];
    quad.planes2 = static_cast<uint32_t>(pool.size());
    pool.insert(pool.end(), otherPlanes, otherPlanes + n);
  }
  return true;
}

// A quad's outer edges, around it the way its first triangle runs.
__attribute__((always_inline)) inline void edgeQuad(const QuadWindow& w, bool clockwise, MTLSetupQuad& quad) {
  // Around the quad: r, p, d, q runs the way the first triangle does.
  const WinVertex* ring[4] = {w.r, w.p, w.d, w.q};
  if (!clockwise) std::swap(ring[1], ring[3]);
  for (int e = 0; e < 4; ++e) {
    setupEdgeCoefficients(*ring[e], *ring[(e + 1) % 4], &quad.A[e], &quad.B[e], &quad.C[e]);
  }
}

}  // namespace

bool MTLTrySetupQuad(const MTLRasterState& s, const MTLClipVertex* const first[3],
                  const MTLClipVertex* const second[3], uint32_t instance,
                  std::vector<MTLSetupQuad>& out, std::vector<float>& pool, bool split) {
  // The second triangle's corner off the first's edges, and the first's
  // corner opposite the shared edge.
  const MTLClipVertex* fourth = nullptr;
  int shared = 0;
  for (int i = 0; i < 3; ++i) {
    bool inFirst = second[i] == first[0] || second[i] == first[1] || second[i] == first[2];
    shared += inFirst;
    if (!inFirst) fourth = second[i];
  }
  if (shared != 2 || !fourth) return false;
  const float w = first[0]->position[3];
  for (const MTLClipVertex* v : {first[0], first[1], first[2], fourth}) {
    if (v->position[3] != w || !insideClipVolume(s, *v)) return false;
  }
  WinVertex a, b, c, d;
  quadToWindow(s, first[0], first[1], first[2], fourth, a, b, c, d);
  const WinVertex* f[3] = {&a, &b, &c};
  int opposite = 0;  // the first triangle's corner not shared with the second
  for (int i = 0; i < 3; ++i) {
    if (first[i] != second[0] && first[i] != second[1] && first[i] != second[2]) opposite = i;
  }
  QuadWindow win{&a, &b, &c, &d, f[opposite], f[(opposite + 1) % 3], f[(opposite + 2) % 3], {}};
  const WinVertex &r = *win.r, &p = *win.p, &q = *win.q;
  if (r.X + d.X != p.X + q.X || r.Y + d.Y != p.Y + q.Y) return false;
  const int64_t area = cross(a, b, c);
  if (area == 0) return false;
  // The second triangle must face the same way as the first.
  for (int i = 0; i < 3; ++i) {
    win.two[i] = second[i] == first[0] ? &a : second[i] == first[1] ? &b : second[i] == first[2] ? &c : &d;
  }
  if ((cross(*win.two[0], *win.two[1], *win.two[2]) > 0) != (area > 0)) return false;
  const bool clockwise = area > 0;
  const bool front = (s.winding == MTLWindingClockwise) == clockwise;
  if ((s.cull == MTLCullModeFront && front) || (s.cull == MTLCullModeBack && !front)) return true;

  // Set up in its place in `out` (a copy of the freshly written struct
  // would stall on its byte-sized fields; it is not cleared first); taken
  // back if not kept.
  MTLSetupQuad& quad = out.emplace_back();
  edgeQuad(win, clockwise, quad);
  bool box = true;
  for (int e = 0; e < 4; ++e) box = box && (quad.A[e] == 0 || quad.B[e] == 0);
  // Only rows of other shapes are solved edge by edge.
  for (int e = 0; e < 4; ++e) quad.inv[e] = box ? 0.0 : edgeInverse(quad.A[e]);
  quad.box = box;
  if (!boundQuad(s, quad, std::min({a.X, b.X, c.X, d.X}), std::max({a.X, b.X, c.X, d.X}),
                 std::min({a.Y, b.Y, c.Y, d.Y}), std::max({a.Y, b.Y, c.Y, d.Y}))) {
    out.pop_back();
    return true;
  }
  return planeQuad(s, win, clockwise, instance, front, out, pool, split);
}

bool MTLQuadCornersOf(const int corner[6], MTLQuadCorners* roles) {
  const int* first = corner;
  const int* second = corner + 3;
  auto has = [](const int* t, int k) { return t[0] == k || t[1] == k || t[2] == k; };
  auto distinct = [](const int* t) { return t[0] != t[1] && t[0] != t[2] && t[1] != t[2]; };
  if (!distinct(first) || !distinct(second)) return false;
  int shared = 0;
  for (int i = 0; i < 3; ++i) {
    if (first[i] < 0 || first[i] > 3 || second[i] < 0 || second[i] > 3) return false;
    if (has(first, second[i])) {
      ++shared;
    } else {
      roles->fourth = second[i];
    }
  }
  if (shared != 2) return false;
  int opposite = 0;
  for (int i = 0; i < 3; ++i) {
    roles->first[i] = first[i];
    if (!has(second, first[i])) opposite = i;
    roles->second[i] = second[i] == first[0] ? 0 : second[i] == first[1] ? 1 : second[i] == first[2] ? 2 : 3;
  }
  roles->ring[0] = first[opposite];
  roles->ring[1] = first[(opposite + 1) % 3];
  roles->ring[2] = roles->fourth;
  roles->ring[3] = first[(opposite + 2) % 3];
  return true;
}

namespace {

typedef float Floats4 __attribute__((vector_size(16)));
typedef int32_t Ints4 __attribute__((vector_size(16)));

// Whether a box's four corners all have clip w 1 and lie inside the clip
// volume (insideClipVolume of each, at w 1), given that its sides run
// along the axes: every corner's x and y then equal r's or d's as floats
// compare (a number that is not one fails those tests), so the x and y of
// r and d are the ones to test.
bool boxInsideAtUnitW(const MTLRasterState& s, const MTLClipVertex* v, const float4& cr, const float4& cd) {
  const Floats4 xy{cr[0], cd[0], cr[1], cd[1]};
  const Floats4 z{v[0].position[2], v[1].position[2], v[2].position[2], v[3].position[2]};
  const Floats4 w{v[0].position[3], v[1].position[3], v[2].position[3], v[3].position[3]};
  const Floats4 one{1, 1, 1, 1}, zero{0, 0, 0, 0};
  const Floats4 g{s.guardX, s.guardX, s.guardY, s.guardY};
  // |x| <= g as -g <= x <= g: false alike where x or g is not a number.
  const Ints4 in = (w == one) & (z >= zero) & (z <= one) & (xy <= g) & (-g <= xy);
  return (in[0] & in[1] & in[2] & in[3]) != 0;
}

// The box set-up past its corners' window positions xs, ys (r's and d's),
// as MTLTrySetupBox describes it.
bool setupBoxAt(const MTLRasterState& s, const MTLQuadCorners& roles, const MTLClipVertex* corners, Ints2 xs,
                Ints2 ys, bool alongX, uint32_t instance, std::vector<MTLSetupQuad>& out, std::vector<float>& pool,
                bool split) {
  const int ri = roles.ring[0], pi = roles.ring[1], di = roles.ring[2], qi = roles.ring[3];
  WinVertex v[4];
  v[ri].X = xs[0], v[ri].Y = ys[0];
  v[di].X = xs[1], v[di].Y = ys[1];
  v[pi].X = xs[alongX ? 1 : 0], v[pi].Y = ys[alongX ? 0 : 1];
  v[qi].X = xs[alongX ? 0 : 1], v[qi].Y = ys[alongX ? 1 : 0];
  for (int k = 0; k < 4; ++k) v[k].var = corners[k].varyings;
  const WinVertex* f[4] = {&v[roles.first[0]], &v[roles.first[1]], &v[roles.first[2]], &v[di]};
  const QuadWindow win{f[0], f[1], f[2], f[3], &v[ri], &v[pi], &v[qi],
                       {f[roles.second[0]], f[roles.second[1]], f[roles.second[2]]}};
  const int64_t area = cross(*win.a, *win.b, *win.c);
  if (area == 0 || (cross(*win.two[0], *win.two[1], *win.two[2]) > 0) != (area > 0)) return false;
  const bool clockwise = area > 0;
  const bool front = (s.winding == MTLWindingClockwise) == clockwise;
  if ((s.cull == MTLCullModeFront && front) || (s.cull == MTLCullModeBack && !front)) return true;

  MTLSetupQuad& quad = out.emplace_back();  // in place, as MTLTrySetupQuad makes it
  edgeQuad(win, clockwise, quad);
  for (int e = 0; e < 4; ++e) quad.inv[e] = 0.0;
  quad.box = true;
  // Between the opposite corners r and d, the bounds.
  if (!boundQuad(s, quad, std::min(xs[0], xs[1]), std::max(xs[0], xs[1]), std::min(ys[0], ys[1]),
                 std::max(ys[0], ys[1]))) {
    out.pop_back();
    return true;
  }
  return planeQuad(s, win, clockwise, instance, front, out, pool, split);
}

// The last box set up on this thread that made a quad, and everything it
// was made from but its place on the target: the corners' roles, the
// state set-up reads besides the viewport and scissor, which way its
// sides run, its size in 1/256 pixels and the bits of its varyings. A box
// that matches it in all of that makes the same quad moved by whole 1/256
// pixels: its edges' A and B, its planes and its diagonal's slope come
// from its corners' places about each other alone; each edge constant C
// moves by -(A dx + B dy) and each reference point by (dx, dy) / 256, both
// exact (integers, and doubles of 1/256 pixels well inside 2^53); its
// bounds are worked out again as set-up works them out. Stamps of one
// size and colour along a stroke make such boxes one after another.
// `generation` counts the boxes kept, so that a run (MTLBoxRun) knows when
// what it compared once has changed.
struct BoxMemo {
  bool known = false;
  bool split = false, alongX = false;
  int varyings = 0;
  uint64_t generation = 0;
  MTLCullMode cull = MTLCullModeNone;
  MTLWinding winding = MTLWindingClockwise;
  MTLQuadCorners roles = {};
  int64_t width = 0, height = 0;  // xs[1] - xs[0], ys[1] - ys[0]
  int64_t x = 0, y = 0;           // xs[0], ys[0] of the quad kept
  float var[4][kMTLMaxVaryings];
  // The quad made (its bytes: a quad is trivially copied), and the floats
  // it added to the pool: its planes, then its second part's.
  alignas(MTLSetupQuad) unsigned char quad[sizeof(MTLSetupQuad)];
  float planes[6 * kMTLMaxVaryings];
};

thread_local BoxMemo t_boxMemo;

// Whether the memo's box was made under what a draw holds fixed.
bool knownFixed(const BoxMemo& m, const MTLRasterState& s, const MTLQuadCorners& roles, bool split) {
  return m.known && m.varyings == s.varyings && m.split == split && m.cull == s.cull && m.winding == s.winding &&
         im_same_words<sizeof roles>(&m.roles, &roles);
}

// Whether the six varyings (the stamp brush's) of the four corners hold
// the memo's bits, all at once (each corner's as a 16- and an 8-byte word).
bool sameSixVaryings(const BoxMemo& m, const MTLClipVertex* corners) {
#ifdef __SSE2__
  __m128i differ = _mm_setzero_si128();
  for (int k = 0; k < 4; ++k) {
    const float* a = m.var[k];
    const float* b = corners[k].varyings;
    differ = _mm_or_si128(differ, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(b))));
    differ = _mm_or_si128(differ, _mm_xor_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + 4)),
                                                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + 4))));
  }
  return _mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) == 0xFFFF;
#else
  uint64_t differ = 0;
  for (int k = 0; k < 4; ++k) differ |= sixDiffer(m.var[k], corners[k].varyings);
  return differ == 0;
#endif
}

// Whether the memo holds a box of this one's own inputs (its fixed ones
// matching): its size, which way its sides run, its corners' varyings.
inline bool knownOwn(const BoxMemo& m, const MTLClipVertex* corners, Ints2 xs, Ints2 ys, bool alongX, int n) {
  if (m.alongX != alongX || m.width != xs[1] - xs[0] || m.height != ys[1] - ys[0]) return false;
  if (n == 6) return sameSixVaryings(m, corners);
  const size_t bytes = static_cast<size_t>(n) * sizeof(float);
  bool same = true;
  for (int k = 0; k < 4 && same; ++k) same = std::memcmp(m.var[k], corners[k].varyings, bytes) == 0;
  return same;
}

// Keeps the quad just made (the last of `out`) as the memo's.
void keepBox(BoxMemo& m, const MTLRasterState& s, const MTLQuadCorners& roles, const MTLClipVertex* corners,
             Ints2 xs, Ints2 ys, bool alongX, bool split, const MTLSetupQuad& quad, const std::vector<float>& pool) {
  const size_t n = 3 * static_cast<size_t>(s.varyings);
  m.known = true;
  ++m.generation;
  m.split = split;
  m.alongX = alongX;
  m.varyings = s.varyings;
  m.cull = s.cull;
  m.winding = s.winding;
  m.roles = roles;
  m.width = xs[1] - xs[0], m.height = ys[1] - ys[0];
  m.x = xs[0], m.y = ys[0];
  std::memcpy(m.quad, &quad, sizeof quad);
  // (The stamp brush's six varyings and their planes are copied without calls.)
  auto copy = [&](float* to, const float* from, size_t count) {
    if (count == 0) return;  // no varyings: `from` may be an empty pool's null
    if (count == 6) return static_cast<void>(std::memcpy(to, from, 6 * sizeof(float)));
    if (count == 18) return static_cast<void>(std::memcpy(to, from, 18 * sizeof(float)));
    std::memcpy(to, from, count * sizeof(float));
  };
  for (int k = 0; k < 4; ++k) copy(m.var[k], corners[k].varyings, static_cast<size_t>(s.varyings));
  copy(m.planes, pool.data() + quad.planes, n);
  if (quad.split) copy(m.planes + n, pool.data() + quad.planes2, n);
}

// Where the planes of a quad moved from the memo's go: the pool's last
// floats where they hold those bits already (the quad before was the
// memo's too), else appended. Returns their offset.
uint32_t placePlanes(const float* planes, size_t count, std::vector<float>& pool) {
  const size_t size = pool.size();
  if (count == 0) return static_cast<uint32_t>(size);  // no varyings, no planes
  if (size >= count) {
    // (The stamp brush's planes, one or two parts of them, are compared without a call.)
    const float* last = pool.data() + (size - count);
    constexpr size_t kStamp = 3 * 6 * sizeof(float);
    const size_t bytes = count * sizeof(float);
    const bool same = bytes == kStamp       ? im_same_words<kStamp>(last, planes)
                      : bytes == 2 * kStamp ? im_same_words<2 * kStamp>(last, planes)
                                            : std::memcmp(last, planes, bytes) == 0;
    if (same) return static_cast<uint32_t>(size - count);
  }
  pool.insert(pool.end(), planes, planes + count);
  return static_cast<uint32_t>(size);
}

// Where a run's moved box's planes go: where the run placed them last when
// they are still the pool's last floats (placePlanes would find them
// there), else as placePlanes places them.
uint32_t runPlanes(const float* planes, size_t count, std::vector<float>& pool, uint32_t* at, size_t* end) {
  if (pool.size() == *end) return *at;
  *at = placePlanes(planes, count, pool);
  *end = pool.size();
  return *at;
}

// The memo's quad moved to corner r's window position (xs[0], ys[0]), as
// set-up makes it there (see BoxMemo); its planes placed by `place`.
template <class Place>
bool moveKnownBox(const MTLRasterState& s, const BoxMemo& m, Ints2 xs, Ints2 ys, uint32_t instance,
                  std::vector<MTLSetupQuad>& out, Place&& place) {
  const int64_t dx = xs[0] - m.x, dy = ys[0] - m.y;
  MTLSetupQuad& quad = out.emplace_back();
  std::memcpy(&quad, m.quad, sizeof quad);
  for (int e = 0; e < 4; ++e) quad.C[e] -= quad.A[e] * dx + quad.B[e] * dy;
  if (!boundQuad(s, quad, std::min(xs[0], xs[1]), std::max(xs[0], xs[1]), std::min(ys[0], ys[1]),
                 std::max(ys[0], ys[1]))) {
    out.pop_back();
    return true;
  }
  const double mx = static_cast<double>(dx) / kMTLSubpixel, my = static_cast<double>(dy) / kMTLSubpixel;
  quad.refX += mx;
  quad.refY += my;
  quad.instance = instance;
  const size_t n = 3 * static_cast<size_t>(m.varyings);
  if (!quad.split) {
    quad.planes = place(m.planes, n);
    return true;
  }
  quad.diagC -= quad.diagA * dx + quad.diagB * dy;
  quad.refX2 += mx;
  quad.refY2 += my;
  quad.planes = place(m.planes, 2 * n);
  quad.planes2 = quad.planes + static_cast<uint32_t>(n);
  return true;
}

// A box's corners as MTLTrySetupBox takes them: which way its sides run
// and its window positions (r's and d's on each axis); false for corners
// that make no such box.
struct BoxCorners {
  bool alongX;
  Ints2 xs, ys;
};

bool boxCorners(const MTLRasterState& s, const MTLQuadCorners& roles, const MTLClipVertex* corners, BoxCorners* box) {
  // Upright in clip space: the sides from the first triangle's corner off
  // the shared edge run along the axes. Each window coordinate is snapped
  // from its clip coordinate alone, so the snapped corners are then an
  // upright parallelogram too.
  const int ri = roles.ring[0], pi = roles.ring[1], di = roles.ring[2], qi = roles.ring[3];
  const float4 &cr = corners[ri].position, &cp = corners[pi].position;
  const float4 &cq = corners[qi].position, &cd = corners[di].position;
  const bool alongX = cr[1] == cp[1] && cq[1] == cd[1] && cr[0] == cq[0] && cp[0] == cd[0];
  const bool alongY = cr[0] == cp[0] && cq[0] == cd[0] && cr[1] == cq[1] && cp[1] == cd[1];
  if (!(alongX || alongY) || !boxInsideAtUnitW(s, corners, cr, cd)) return false;
  // The window positions, as quadToWindow snaps them (at w 1). Each
  // coordinate is r's or d's (r and d are opposite corners).
  const MTLViewport& vp = s.viewport;
  box->alongX = alongX;
  box->xs = windowPair(lanes(cr[0], cd[0]), vp.originX, vp.width, false);
  box->ys = windowPair(lanes(cr[1], cd[1]), vp.originY, vp.height, true);
  return true;
}

}  // namespace

bool MTLTrySetupBox(const MTLRasterState& s, const MTLQuadCorners& roles, const MTLClipVertex* corners,
                    uint32_t instance, std::vector<MTLSetupQuad>& out, std::vector<float>& pool, bool split) {
  BoxCorners b;
  if (!boxCorners(s, roles, corners, &b)) return false;
  BoxMemo& m = t_boxMemo;
  if (knownFixed(m, s, roles, split) && knownOwn(m, corners, b.xs, b.ys, b.alongX, s.varyings)) {
    return moveKnownBox(s, m, b.xs, b.ys, instance, out,
                        [&](const float* planes, size_t count) { return placePlanes(planes, count, pool); });
  }
  const size_t before = out.size();
  const bool taken = setupBoxAt(s, roles, corners, b.xs, b.ys, b.alongX, instance, out, pool, split);
  if (taken && out.size() != before) keepBox(m, s, roles, corners, b.xs, b.ys, b.alongX, split, out.back(), pool);
  return taken;
}

MTLBoxRun::MTLBoxRun(const MTLRasterState& state, const MTLQuadCorners& roles, bool split)
    : state_(state), roles_(roles), split_(split) {}

bool MTLBoxRun::take(const MTLClipVertex* corners, uint32_t instance, std::vector<MTLSetupQuad>& out,
                     std::vector<float>& pool) {
  const MTLRasterState& s = state_;
  BoxCorners b;
  if (!boxCorners(s, roles_, corners, &b)) return false;
  BoxMemo& m = t_boxMemo;
  if (m.generation != seen_) {  // this run's first box, or one kept by another run or call meanwhile
    seen_ = m.generation;
    fixedKnown_ = knownFixed(m, s, roles_, split_);
    planesEnd_ = SIZE_MAX;
  }
  if (fixedKnown_ && knownOwn(m, corners, b.xs, b.ys, b.alongX, s.varyings)) {
    return moveKnownBox(s, m, b.xs, b.ys, instance, out, [&](const float* planes, size_t count) {
      return runPlanes(planes, count, pool, &planesAt_, &planesEnd_);
    });
  }
  const size_t before = out.size();
  const bool taken = setupBoxAt(s, roles_, corners, b.xs, b.ys, b.alongX, instance, out, pool, split_);
  if (taken && out.size() != before) {
    keepBox(m, s, roles_, corners, b.xs, b.ys, b.alongX, split_, out.back(), pool);
    seen_ = m.generation;
    fixedKnown_ = true;
    planesEnd_ = SIZE_MAX;
  }
  return taken;
}

namespace {

// The rows of splitAlongDiagonal for a diagonal that moves by whole pixels
// a row (a square stamp's, one a row): the remainder, in [0, m), never
// falls below zero, so the crossing x only moves by q. Where every value
// stays well inside 32 bits (any stamp's) the rows are worked out in 32
// bits, eight at a time, as clamps of x + i q; else one by one in 64.
void splitByWholePixels(int k, int64_t x, int64_t q, int64_t left, int64_t right, int rows, const int32_t* xs,
                        const int32_t* xe, int32_t* xm) {
  constexpr int64_t kSafe = INT64_C(1) << 29;
  const int64_t last = x + q * std::max(rows - 1, 0);
  const bool narrow = std::abs(x) < kSafe && std::abs(last) < kSafe && std::abs(left) < kSafe && std::abs(right) < kSafe;
  if (!narrow) {
    for (int i = 0; i < rows; ++i, x += q) {
      const int64_t at = k == 0 ? std::max(left, x) : std::max(left, std::min(right, x) + 1);
      const int32_t lo = xs[i], hi = std::max(lo, xe[i]);
      xm[i] = std::clamp(static_cast<int32_t>(at), lo, hi);
    }
    return;
  }
  const int32_t x32 = static_cast<int32_t>(x), q32 = static_cast<int32_t>(q);
  const int32_t l32 = static_cast<int32_t>(left), r32 = static_cast<int32_t>(right);
  // (clamp(v, lo, hi) with lo <= hi is min(max(v, lo), hi).)
  if (k == 0) {
    for (int i = 0; i < rows; ++i) {
      const int32_t at = std::max(l32, x32 + i * q32), lo = xs[i];
      xm[i] = std::min(std::max(at, lo), std::max(lo, xe[i]));
    }
  } else {
    for (int i = 0; i < rows; ++i) {
      const int32_t at = std::max(l32, std::min(r32, x32 + i * q32) + 1), lo = xs[i];
      xm[i] = std::min(std::max(at, lo), std::max(lo, xe[i]));
    }
  }
}

// MTLQuadSplitRows for a diagonal that is not flat: the stepper's one edge
// in slot k (0 from the left, 1 from the right; its other slots stay far
// off and never move) stepped as next() steps it, the split at the first
// pixel it covers (k 0) or the first past it (k 1).
void splitAlongDiagonal(const MTLRowStepper& s, int k, int y0, int y1, const int32_t* xs, const int32_t* xe,
                        int32_t* xm) {
  int64_t x = s.x[k], d = s.d[k];
  const int64_t step = s.step[k], q = s.q[k], m = s.m[k];
  const int64_t left = s.x0, right = static_cast<int64_t>(s.x1) - 1;
  if (step == 0) return splitByWholePixels(k, x, q, left, right, y1 - y0, xs, xe, xm);
  for (int y = y0; y < y1; ++y) {
    const int64_t at = k == 0 ? std::max(left, x) : std::max(left, std::min(right, x) + 1);
    d -= step;
    const int64_t under = d >> 63;
    x += q - under;
    d += m & under;
    const int32_t lo = xs[y - y0], hi = std::max(lo, xe[y - y0]);
    xm[y - y0] = std::clamp(static_cast<int32_t>(at), lo, hi);
  }
}

}  // namespace

void MTLQuadSplitRows(const MTLSetupQuad& q, int y0, int y1, const int32_t* xs, const int32_t* xe,
                      int32_t* xm) {
  // Inside the diagonal lie the first triangle's pixels; the second's are
  // the rest (its own edge there is this one reversed, with the other side
  // of the fill rule).
  MTLRowStepper diagonal;
  beginEdges(diagonal, &q.diagA, &q.diagB, &q.diagC, 1, q.x0, q.x1, y0, kMTLSubpixel / 2,
             kMTLSubpixel / 2);
  if (q.diagA != 0) return splitAlongDiagonal(diagonal, q.diagA > 0 ? 0 : 1, y0, y1, xs, xe, xm);
  for (int y = y0; y < y1; ++y) {
    int a, b;
    diagonal.next(&a, &b);
    const int32_t lo = xs[y - y0], hi = std::max(lo, xe[y - y0]);
    int32_t m;
    if (q.diagA > 0) {
      m = a;  // the first triangle from a on: the right part
    } else if (q.diagA < 0) {
      m = b;  // up to b: the left part
    } else {
      m = a < b ? hi : lo;  // the whole row or none of it
    }
    xm[y - y0] = std::clamp(m, lo, hi);
  }
}

void MTLBoxSplitRows(const MTLSetupQuad& q, int y0, int y1, const int32_t* xs, const int32_t* xe, int32_t* xm) {
  // The diagonal's crossing of row y0 and its move a row, as the stepper
  // of MTLQuadSplitRows begins them (its slot 0 from the left for A > 0,
  // 1 from the right for A < 0).
  const int64_t A = q.diagA, B = q.diagB;
  if (A != 0 && q.x0 < q.x1) {
    constexpr int64_t kSafe = INT64_C(1) << 29;
    const int64_t py = int64_t{y0} * kMTLSubpixel + kMTLSubpixel / 2;
    const int64_t r = -(B * py + q.diagC + A * (kMTLSubpixel / 2)), dr = -B * kMTLSubpixel;
    const int64_t m = (A > 0 ? A : -A) * kMTLSubpixel;
    const int64_t x = A > 0 ? ceilDiv(r, m) : floorDiv(-r, m);
    const int64_t move = A > 0 ? dr : -dr;
    const int64_t step = floorDiv(move, m);
    const int rows = y1 - y0;
    const int64_t last = x + step * std::max(rows - 1, 0);
    // Whole pixels a row, every value well inside 32 bits: splitByWholePixels'
    // 32-bit rows, whose clamps come to clamp(x + i step, x0, x1) for a
    // row over [x0, x1) (one past the crossing where the diagonal bounds
    // the right part).
    if (move == step * m && std::abs(x) < kSafe && std::abs(last) < kSafe && std::abs(int64_t{q.x0}) < kSafe &&
        std::abs(int64_t{q.x1}) < kSafe) {
      const int32_t first = static_cast<int32_t>(x) + (A > 0 ? 0 : 1), by = static_cast<int32_t>(step);
      const int32_t lo = q.x0, hi = q.x1;
      for (int i = 0; i < rows; ++i) xm[i] = std::min(std::max(first + i * by, lo), hi);
      return;
    }
  }
  MTLQuadSplitRows(q, y0, y1, xs, xe, xm);
}
