#include "platform/metal/metal_raster.h"

#include <algorithm>
#include <cmath>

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
  for (int e = 0; e < 3; ++e) {
    const WinVertex& p = *v[e];
    const WinVertex& q = *v[(e + 1) % 3];
    int64_t A = p.Y - q.Y, B = q.X - p.X;
    bool topLeft = A > 0 || (A == 0 && B > 0);
    t.A[e] = A;
    t.B[e] = B;
    t.C[e] = -(A * p.X + B * p.Y) - (topLeft ? 0 : 1);
    t.inv[e] = A != 0 ? 1.0 / static_cast<double>(A * kMTLSubpixel) : 0.0;
  }
  int64_t minX = std::min({a.X, b.X, c.X}), maxX = std::max({a.X, b.X, c.X});
  int64_t minY = std::min({a.Y, b.Y, c.Y}), maxY = std::max({a.Y, b.Y, c.Y});
  int64_t sx0 = static_cast<int64_t>(s.scissor.x), sy0 = static_cast<int64_t>(s.scissor.y);
  int64_t sx1 = sx0 + static_cast<int64_t>(s.scissor.width);
  int64_t sy1 = sy0 + static_cast<int64_t>(s.scissor.height);
  t.x0 = static_cast<int32_t>(std::max(sx0, floorDiv(minX, kMTLSubpixel)));
  t.x1 = static_cast<int32_t>(std::min(sx1, floorDiv(maxX, kMTLSubpixel) + 1));
  t.y0 = static_cast<int32_t>(std::max(sy0, floorDiv(minY, kMTLSubpixel)));
  t.y1 = static_cast<int32_t>(std::min(sy1, floorDiv(maxY, kMTLSubpixel) + 1));
  if (t.x0 >= t.x1 || t.y0 >= t.y1) return;

  // Interpolation planes from the snapped positions.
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
  t.planes = static_cast<uint32_t>(pool.size());
  pool.resize(pool.size() + 3 * static_cast<size_t>(n));
  float* p = pool.data() + t.planes;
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
  t.instance = instance;
  t.front = front;
  out.push_back(t);
}

WinVertex toWindow(const MTLRasterState& s, const MTLClipVertex& v) {
  const MTLViewport& vp = s.viewport;
  double w = v.position[3];
  double nx = v.position[0] / w, ny = v.position[1] / w, nz = v.position[2] / w;
  WinVertex r;
  r.x = vp.originX + (nx + 1.0) * vp.width * 0.5;
  r.y = vp.originY + (1.0 - ny) * vp.height * 0.5;
  r.z = vp.znear + nz * (vp.zfar - vp.znear);
  r.w = w;
  r.X = std::llround(r.x * kMTLSubpixel);
  r.Y = std::llround(r.y * kMTLSubpixel);
  r.var = v.varyings;
  return r;
}

}  // namespace

void MTLSetupTriangles(const MTLRasterState& s, const MTLClipVertex* v0, const MTLClipVertex* v1,
                       const MTLClipVertex* v2, uint32_t instance,
                       std::vector<MTLSetupTriangle>& out, std::vector<float>& pool) {
  const MTLViewport& vp = s.viewport;
  // NDC limits that keep window coordinates inside the guard band.
  float gx = static_cast<float>((kGuard - std::fabs(vp.originX)) / (vp.width * 0.5) - 1.0);
  float gy = static_cast<float>((kGuard - std::fabs(vp.originY)) / (vp.height * 0.5) - 1.0);
  const MTLClipVertex* in[3] = {v0, v1, v2};
  bool inside = true;
  for (const MTLClipVertex* v : in) {
    float x = v->position[0], y = v->position[1], z = v->position[2], w = v->position[3];
    if (!(w > 0.0f) || z < 0.0f || z > w || std::fabs(x) > gx * w || std::fabs(y) > gy * w) {
      inside = false;
    }
  }
  if (inside) {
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

void MTLRowSpan(const MTLSetupTriangle& t, int y, int sx, int sy, int* xs, int* xe) {
  int64_t lo = t.x0, hi = static_cast<int64_t>(t.x1) - 1;
  int64_t py = static_cast<int64_t>(y) * kMTLSubpixel + sy;
  for (int e = 0; e < 3 && lo <= hi; ++e) {
    int64_t A = t.A[e];
    int64_t r = -(t.B[e] * py + t.C[e] + A * sx);
    if (A > 0) {
      // Smallest x with a * x >= r: estimate (truncated), then settle exactly.
      int64_t a = A * kMTLSubpixel;
      int64_t x = static_cast<int64_t>(static_cast<double>(r) * t.inv[e]);
      while (a * (x - 1) >= r) --x;
      while (a * x < r) ++x;
      lo = std::max(lo, x);
    } else if (A < 0) {
      // Largest x with a * x >= r (a < 0).
      int64_t a = A * kMTLSubpixel;
      int64_t x = static_cast<int64_t>(static_cast<double>(r) * t.inv[e]);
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
