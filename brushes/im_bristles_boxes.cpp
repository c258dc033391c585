#include "brushes/im_bristles_boxes.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "brushes/im_bristles_boxes_private.h"

#include "gpu/shaders/im_shader_util.h"
#include "platform/metal/metal_execution.h"

namespace {

std::atomic<bool> s_lanes{true};

constexpr int64_t kSub = 256;      // fixed point: 1/256 pixel
constexpr int kSpan = kMTLMaxSpan;  // pixels a span holds at most
// Unit corners of the quad vertex buffer, in index order.
constexpr float kCornerU[4] = {0, 1, 1, 0};
constexpr float kCornerV[4] = {0, 0, 1, 1};

struct box_vertex {
  int64_t X, Y;  // window position, 1/256 pixel
  float u, v;    // the nib coordinate varyings
};

// The interpolation planes of one primitive: the nib coordinates' value at
// the reference point and steps per pixel, and the colour planes' steps,
// zero but signed (their bits decide whether two triangles share planes).
struct box_planes {
  double refX, refY;
  float u[3], v[3];  // value, ddx, ddy
  float zx, zy;
};

bool same_planes(const box_planes& a, const box_planes& b) {
  return a.refX == b.refX && a.refY == b.refY && std::memcmp(a.u, b.u, sizeof a.u) == 0 &&
         std::memcmp(a.v, b.v, sizeof a.v) == 0 && std::memcmp(&a.zx, &b.zx, 4) == 0 &&
         std::memcmp(&a.zy, &b.zy, 4) == 0;
}

// Edges of a convex primitive: a pixel centre (X, Y) is inside where
// A X + B Y + C >= 0 for every edge.
struct box_edges {
  int64_t A[4], B[4], C[4];
  double inv[4];
  int n;
  int32_t x0, x1, y0, y1;  // pixel bounds, exclusive ends, inside the scissor
  bool box;                // axis-aligned quad: every row covers [x0, x1)
  bool front;
  box_planes planes;
};

int64_t floor_div(int64_t n, int64_t d) {
  int64_t q = n / d;
  if ((n % d != 0) && ((n < 0) != (d < 0))) --q;
  return q;
}

// std::llround for |v| < 2^62, without branches: the truncation, then the
// exact remainder decides.
inline int64_t box_round_half_away(double v) {
  const int64_t i = static_cast<int64_t>(v);
  const double rest = v - static_cast<double>(i);
  return i + static_cast<int64_t>(rest >= 0.5) - static_cast<int64_t>(rest <= -0.5);
}

int32_t first_centre_from(int64_t v) { return static_cast<int32_t>((v - kSub / 2 + kSub - 1) >> 8); }

int64_t box_cross(const box_vertex& o, const box_vertex& a, const box_vertex& b) {
  return (a.X - o.X) * (b.Y - o.Y) - (b.X - o.X) * (a.Y - o.Y);
}

void plane_of(const box_vertex& a, const box_vertex& b, const box_vertex& c, box_planes& p) {
  const double x0 = static_cast<double>(a.X) / kSub, y0 = static_cast<double>(a.Y) / kSub;
  const double dx1 = static_cast<double>(b.X) / kSub - x0, dy1 = static_cast<double>(b.Y) / kSub - y0;
  const double dx2 = static_cast<double>(c.X) / kSub - x0, dy2 = static_cast<double>(c.Y) / kSub - y0;
  const double invD = 1.0 / (dx1 * dy2 - dx2 * dy1);
  auto plane = [&](double v0, double v1, double v2, float* out) {
    const double d1 = v1 - v0, d2 = v2 - v0;
    out[0] = static_cast<float>(v0);
    out[1] = static_cast<float>((d1 * dy2 - d2 * dy1) * invD);
    out[2] = static_cast<float>((d2 * dx1 - d1 * dx2) * invD);
  };
  p.refX = x0;
  p.refY = y0;
  plane(a.u, b.u, c.u, p.u);
  plane(a.v, b.v, c.v, p.v);
  // A colour is the same at every corner: its steps are zeros whose signs
  // the corners decide.
  float z[3];
  plane(0.0, 0.0, 0.0, z);
  p.zx = z[1];
  p.zy = z[2];
}

void set_edge(const box_vertex& p, const box_vertex& q, box_edges& e, int k) {
  const int64_t a = p.Y - q.Y, b = q.X - p.X;
  const bool topLeft = a > 0 || (a == 0 && b > 0);
  e.A[k] = a;
  e.B[k] = b;
  e.C[k] = -(a * p.X + b * p.Y) - (topLeft ? 0 : 1);
  e.inv[k] = a != 0 ? 1.0 / static_cast<double>(a * kSub) : 0.0;
}

// Bounds from the corners' extremes, clamped to the scissor; false when
// empty.
bool set_bounds(box_edges& e, int64_t minX, int64_t maxX, int64_t minY, int64_t maxY, const int32_t* sc) {
  const int64_t sx0 = sc[0], sy0 = sc[1], sx1 = sx0 + sc[2], sy1 = sy0 + sc[3];
  if (e.box) {
    // Left and top edges include the centres on them, right and bottom not.
    e.x0 = static_cast<int32_t>(std::max<int64_t>(sx0, first_centre_from(minX)));
    e.x1 = static_cast<int32_t>(std::min<int64_t>(sx1, first_centre_from(maxX)));
    e.y0 = static_cast<int32_t>(std::max<int64_t>(sy0, first_centre_from(minY)));
    e.y1 = static_cast<int32_t>(std::min<int64_t>(sy1, first_centre_from(maxY)));
  } else {
    e.x0 = static_cast<int32_t>(std::max(sx0, floor_div(minX, kSub)));
    e.x1 = static_cast<int32_t>(std::min(sx1, floor_div(maxX, kSub) + 1));
    e.y0 = static_cast<int32_t>(std::max(sy0, floor_div(minY, kSub)));
    e.y1 = static_cast<int32_t>(std::min(sy1, floor_div(maxY, kSub) + 1));
  }
  return e.x0 < e.x1 && e.y0 < e.y1;
}

// Primitives at most this many pixels wide find their rows' spans by
// testing every pixel centre of their bounds.
constexpr int32_t kNarrow = 24;

// The covered pixels [*xs, *xe) of row y (centres at +128).
void row_span(const box_edges& e, int y, int* xs, int* xe) {
  if (e.box) {
    *xs = e.x0;
    *xe = e.x1;
    return;
  }
  if (e.x1 - e.x0 <= kNarrow) {
    // The edge functions at the centres of the row's pixels in the bounds:
    // a convex primitive covers one run of them.
    const int64_t px = static_cast<int64_t>(e.x0) * kSub + kSub / 2, py = static_cast<int64_t>(y) * kSub + kSub / 2;
    int64_t f[4] = {0, 0, 0, 0}, step[4] = {0, 0, 0, 0};
    for (int k = 0; k < e.n; ++k) {
      f[k] = e.A[k] * px + e.B[k] * py + e.C[k];
      step[k] = e.A[k] * kSub;
    }
    int first = e.x1, last = e.x0 - 1;
    for (int x = e.x0; x < e.x1; ++x) {
      const bool in = (f[0] | f[1] | f[2] | f[3]) >= 0;
      first = in && x < first ? x : first;
      last = in ? x : last;
      for (int k = 0; k < 4; ++k) f[k] += step[k];
    }
    *xs = first;
    *xe = std::max(first, last + 1);
    return;
  }
  int64_t lo = e.x0, hi = static_cast<int64_t>(e.x1) - 1;
  const int64_t py = static_cast<int64_t>(y) * kSub + kSub / 2;
  for (int k = 0; k < e.n && lo <= hi; ++k) {
    const int64_t r = -(e.B[k] * py + e.C[k] + e.A[k] * (kSub / 2));
    if (e.A[k] > 0) {
      // Smallest x with a x >= r: estimate, then settle exactly.
      const int64_t a = e.A[k] * kSub;
      int64_t x = static_cast<int64_t>(static_cast<double>(r) * e.inv[k]);
      while (a * (x - 1) >= r) --x;
      while (a * x < r) ++x;
      lo = std::max(lo, x);
    } else if (e.A[k] < 0) {
      // Largest x with a x >= r (a < 0).
      const int64_t a = e.A[k] * kSub;
      int64_t x = static_cast<int64_t>(static_cast<double>(r) * e.inv[k]);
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

// A triangle as the rasteriser sets it up (clockwise on the target, its
// first corner the planes' reference); false when it covers nothing.
// `known`: its planes, when found already.
bool set_triangle(box_vertex a, box_vertex b, box_vertex c, const int32_t* sc, box_edges& t,
                  const box_planes* known) {
  const int64_t area = (b.X - a.X) * (c.Y - a.Y) - (c.X - a.X) * (b.Y - a.Y);
  if (area == 0) return false;
  t.front = area > 0;
  if (area < 0) std::swap(b, c);
  const box_vertex* v[3] = {&a, &b, &c};
  for (int k = 0; k < 3; ++k) set_edge(*v[k], *v[(k + 1) % 3], t, k);
  t.n = 3;
  t.box = false;
  if (!set_bounds(t, std::min({a.X, b.X, c.X}), std::max({a.X, b.X, c.X}), std::min({a.Y, b.Y, c.Y}),
                  std::max({a.Y, b.Y, c.Y}), sc))
    return false;
  if (known) {
    t.planes = *known;
  } else {
    plane_of(a, b, c, t.planes);
  }
  return true;
}

enum class quad_setup { drawn_as_quad, empty, triangles };

// The four corners as one parallelogram where the rasteriser takes them as
// one: both triangles facing the same way and setting up the same planes.
// When it found both triangles' planes (and they differ), `*planes` is set
// and q.planes and `other` hold them: the first's and the second's.
quad_setup set_quad(const box_vertex* v, const int32_t* sc, box_edges& q, box_planes& other, bool* planes) {
  *planes = false;
  const box_vertex &a = v[0], &b = v[1], &c = v[2], &d = v[3];
  if (b.X + d.X != c.X + a.X || b.Y + d.Y != c.Y + a.Y) return quad_setup::triangles;
  const int64_t area = box_cross(a, b, c);
  if (area == 0) return quad_setup::triangles;
  if ((box_cross(a, c, d) > 0) != (area > 0)) return quad_setup::triangles;
  const bool clockwise = area > 0;
  const box_vertex* ring[4] = {&b, &c, &d, &a};
  if (!clockwise) std::swap(ring[1], ring[3]);
  q.box = true;
  for (int k = 0; k < 4; ++k) {
    set_edge(*ring[k], *ring[(k + 1) % 4], q, k);
    q.box = q.box && (q.A[k] == 0 || q.B[k] == 0);
  }
  q.n = 4;
  q.front = clockwise;
  if (!set_bounds(q, std::min({a.X, b.X, c.X, d.X}), std::max({a.X, b.X, c.X, d.X}),
                  std::min({a.Y, b.Y, c.Y, d.Y}), std::max({a.Y, b.Y, c.Y, d.Y}), sc))
    return quad_setup::empty;
  if (clockwise) {
    plane_of(a, b, c, q.planes);
    plane_of(a, c, d, other);
  } else {
    plane_of(a, c, b, q.planes);
    plane_of(a, d, c, other);
  }
  *planes = true;
  return same_planes(q.planes, other) ? quad_setup::drawn_as_quad : quad_setup::triangles;
}

using shade_ctx = im_bbx_shade;

// Pixels [xs, xe) of row y with these planes, in spans of at most kSpan
// from xs, as the rasteriser shades them.
void shade_row(const shade_ctx& s, const box_planes& p, int y, int xs, int xe) {
  uint8_t* row = s.pixels + static_cast<size_t>(y) * s.stride;
  for (int x = xs; x < xe; x += kSpan) {
    const int n = std::min(kSpan, xe - x);
    const double cx = x + 0.5 - p.refX, cy = y + 0.5 - p.refY;
    const float u = static_cast<float>(p.u[0] + static_cast<double>(p.u[1]) * cx + static_cast<double>(p.u[2]) * cy);
    const float v = static_cast<float>(p.v[0] + static_cast<double>(p.v[1]) * cx + static_cast<double>(p.v[2]) * cy);
    for (int k = 0; k < n; ++k) {
      const float cu = u + p.u[1] * static_cast<float>(k), cv = v + p.v[1] * static_cast<float>(k);
      // Where the nib is empty the pixel keeps its bytes (each byte / 255
      // stores back as itself).
      const float nib = im_bbx_nib_at(s, cu, cv);
      if (nib > 0.0f) im_bbx_blend(s.color, nib, row + 4 * static_cast<size_t>(x + k));
    }
  }
}

#if defined(__x86_64__)
const bool kBoxAVX2 = mtl_cpu_has_avx2();

// shade_narrow's runs with AVX2: the edge functions of four pixel centres
// of a row at once, edge by edge (exact integers, so the same runs).
__attribute__((target("avx2"))) void narrow_runs_avx2(const box_edges& e, int y0, int y1, int32_t* xs,
                                                      int32_t* xe) {
  const int64_t px = static_cast<int64_t>(e.x0) * kSub + kSub / 2, py = static_cast<int64_t>(y0) * kSub + kSub / 2;
  __m256i row[4], step4[4], dy[4];
  for (int k = 0; k < 4; ++k) {
    const bool edge = k < e.n;
    const int64_t base = edge ? e.A[k] * px + e.B[k] * py + e.C[k] : 0;
    const int64_t dx = edge ? e.A[k] * kSub : 0;
    row[k] = _mm256_add_epi64(_mm256_set1_epi64x(base), _mm256_set_epi64x(3 * dx, 2 * dx, dx, 0));
    step4[k] = _mm256_set1_epi64x(4 * dx);
    dy[k] = _mm256_set1_epi64x(edge ? e.B[k] * kSub : 0);
  }
  const int width = e.x1 - e.x0;
  const uint32_t valid = width >= 32 ? ~0u : (1u << width) - 1;
  for (int y = y0; y < y1; ++y) {
    __m256i f0 = row[0], f1 = row[1], f2 = row[2], f3 = row[3];
    uint32_t covered = 0;
    for (int c = 0; c < width; c += 4) {
      const __m256i any = _mm256_or_si256(_mm256_or_si256(f0, f1), _mm256_or_si256(f2, f3));
      const uint32_t outside = static_cast<uint32_t>(_mm256_movemask_pd(_mm256_castsi256_pd(any)));
      covered |= (~outside & 15u) << c;
      f0 = _mm256_add_epi64(f0, step4[0]);
      f1 = _mm256_add_epi64(f1, step4[1]);
      f2 = _mm256_add_epi64(f2, step4[2]);
      f3 = _mm256_add_epi64(f3, step4[3]);
    }
    covered &= valid;
    const int i = y - y0;
    xs[i] = covered ? e.x0 + __builtin_ctz(covered) : 0;
    xe[i] = covered ? e.x0 + 32 - __builtin_clz(covered) : 0;
    for (int k = 0; k < 4; ++k) row[k] = _mm256_add_epi64(row[k], dy[k]);
  }
}
#endif

// A narrow primitive's rows: the edge functions stepped from pixel centre
// to pixel centre (exact integers), each row's covered run found in one
// pass over its bounds.
void shade_narrow(const shade_ctx& s, const box_edges& e, int y0, int y1) {
#if defined(__x86_64__)
  if (kBoxAVX2 && y1 - y0 <= 32) {
    int32_t xs[32], xe[32];
    narrow_runs_avx2(e, y0, y1, xs, xe);
    for (int y = y0; y < y1; ++y)
      if (xs[y - y0] < xe[y - y0]) shade_row(s, e.planes, y, xs[y - y0], xe[y - y0]);
    return;
  }
#endif
  const int64_t px = static_cast<int64_t>(e.x0) * kSub + kSub / 2, py = static_cast<int64_t>(y0) * kSub + kSub / 2;
  int64_t row[4] = {0, 0, 0, 0}, dx[4] = {0, 0, 0, 0}, dy[4] = {0, 0, 0, 0};
  for (int k = 0; k < e.n; ++k) {
    row[k] = e.A[k] * px + e.B[k] * py + e.C[k];
    dx[k] = e.A[k] * kSub;
    dy[k] = e.B[k] * kSub;
  }
  for (int y = y0; y < y1; ++y) {
    int64_t f0 = row[0], f1 = row[1], f2 = row[2], f3 = row[3];
    int first = e.x1, last = e.x0 - 1;
    for (int x = e.x0; x < e.x1; ++x) {
      const bool in = (f0 | f1 | f2 | f3) >= 0;
      first = in && x < first ? x : first;
      last = in ? x : last;
      f0 += dx[0], f1 += dx[1], f2 += dx[2], f3 += dx[3];
    }
    if (first <= last) shade_row(s, e.planes, y, first, last + 1);
    for (int k = 0; k < 4; ++k) row[k] += dy[k];
  }
}

void shade(const shade_ctx& s, const box_edges& e) {
  const int y0 = std::max(e.y0, s.row0), y1 = std::min(e.y1, s.row1);
  if (!e.box && e.x1 - e.x0 <= kNarrow) return shade_narrow(s, e, y0, y1);
  for (int y = y0; y < y1; ++y) {
    int xs, xe;
    row_span(e, y, &xs, &xe);
    if (xs < xe) shade_row(s, e.planes, y, xs, xe);
  }
}

// Two triangles with the same planes: where their pieces of a row meet,
// one span.
void shade_pair(const shade_ctx& s, const box_edges& a, const box_edges& b) {
  const int y0 = std::max(std::min(a.y0, b.y0), s.row0), y1 = std::min(std::max(a.y1, b.y1), s.row1);
  const box_edges* tri[2] = {&a, &b};
  for (int y = y0; y < y1; ++y) {
    int xs[2] = {0, 0}, xe[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
      if (y >= tri[i]->y0 && y < tri[i]->y1) row_span(*tri[i], y, &xs[i], &xe[i]);
    const bool hasA = xs[0] < xe[0];
    bool hasB = xs[1] < xe[1];
    if (hasA && hasB && (xe[0] == xs[1] || xe[1] == xs[0])) {
      xs[0] = std::min(xs[0], xs[1]);
      xe[0] = std::max(xe[0], xe[1]);
      hasB = false;
    }
    if (xs[0] < xe[0]) shade_row(s, a.planes, y, xs[0], xe[0]);
    if (hasB) shade_row(s, b.planes, y, xs[1], xe[1]);
  }
}

// The window position of a clip-space corner (w = 1) snapped to 1/256
// pixel; false when outside the rasteriser's guard band (or not a number).
bool snap(float x, float y, const im_bb_box_target_s& t, float guardX, float guardY, box_vertex& out) {
  if (!(std::fabs(x) <= guardX && std::fabs(y) <= guardY)) return false;
  const double nx = static_cast<double>(x), ny = static_cast<double>(y);
  const double wx = 0.0 + (nx + 1.0) * static_cast<double>(t.width) * 0.5;
  const double wy = 0.0 + (1.0 - ny) * static_cast<double>(t.height) * 0.5;
  out.X = box_round_half_away(wx * kSub);
  out.Y = box_round_half_away(wy * kSub);
  return true;
}

// A colour byte as the vertex function makes it a varying.
struct byte_colour {
  float v[256];
  byte_colour() {
    for (int i = 0; i < 256; ++i) v[i] = static_cast<float>(i) / 255.0f;
  }
};
const byte_colour kByteColour;

// The part of clip space whose boxes may cover a pixel of the scissor's
// rows [row0, row1): two pixels wider all round.
using cull_window = im_bbx_cull;

cull_window cull_window_of(const im_bb_box_target_s& t) {
  const float w = static_cast<float>(t.width), h = static_cast<float>(t.height);
  const float mx = 4.0f / w, my = 4.0f / h;
  return {static_cast<float>(t.scissor[0]) * 2 / w - 1 - mx,
          static_cast<float>(t.scissor[0] + t.scissor[2]) * 2 / w - 1 + mx,
          1 - static_cast<float>(t.row1) * 2 / h - my, 1 - static_cast<float>(t.row0) * 2 / h + my};
}

// Whether the box surely lies wholly outside the window: its ends'
// positions widened by its width (the corners lie within 0.71 widths of
// the segment).
bool outside(const cull_window& c, const float* t, const im_bb_quad_s& q) {
  const float ex0 = t[0] * q.x0 + t[2] * q.y0 + t[4], ex1 = t[0] * q.x1 + t[2] * q.y1 + t[4];
  const float ey0 = -(t[1] * q.x0 + t[3] * q.y0 + t[5]), ey1 = -(t[1] * q.x1 + t[3] * q.y1 + t[5]);
  const float w = std::fabs(q.width);
  const float rx = (std::fabs(t[0]) + std::fabs(t[2])) * w, ry = (std::fabs(t[1]) + std::fabs(t[3])) * w;
  return std::max(ex0, ex1) + rx < c.x0 || std::min(ex0, ex1) - rx > c.x1 || std::max(ey0, ey1) + ry < c.y0 ||
         std::min(ey0, ey1) - ry > c.y1;
}

}  // namespace

float4 im_bbx_colour(uint32_t rgba) {
  float4 c;
  for (int k = 0; k < 4; ++k) c[k] = kByteColour.v[(rgba >> (8 * k)) & 0xff];
  return c;
}

void im_bbx_draw_box(im_bbx_scene& sc, const im_bb_quad_s& q) {
  shade_ctx& s = sc.shade;
  const im_bb_box_target_s& t = *sc.target;
  const cull_window& c = sc.cull;
  const float* transform = sc.transform;
  const float guardX = sc.guardX, guardY = sc.guardY;
  if (outside(c, transform, q)) return;
  const im_bb_box_frame_s f = im_bb_box_frame(q);
  float cx[4], cy[4];
  for (int k = 0; k < 4; ++k) im_bb_box_corner(transform, q, f, kCornerU[k], kCornerV[k], &cx[k], &cy[k]);
  // Boxes a pixel and more beside the scissor cover nothing in it.
  const float minX = std::min({cx[0], cx[1], cx[2], cx[3]}), maxX = std::max({cx[0], cx[1], cx[2], cx[3]});
  const float minY = std::min({cy[0], cy[1], cy[2], cy[3]}), maxY = std::max({cy[0], cy[1], cy[2], cy[3]});
  if (maxX < c.x0 || minX > c.x1 || maxY < c.y0 || minY > c.y1) return;
  s.color = im_bbx_colour(q.rgba);
  box_vertex v[4];
  for (int k = 0; k < 4; ++k) {
    if (!snap(cx[k], cy[k], t, guardX, guardY, v[k])) return;
    v[k].u = kCornerU[k];
    v[k].v = kCornerV[k];
  }
  box_edges quad;
  box_planes other;
  bool planes = false;
  switch (set_quad(v, t.scissor, quad, other, &planes)) {
    case quad_setup::drawn_as_quad:
      shade(s, quad);
      return;
    case quad_setup::empty:
      return;
    case quad_setup::triangles:
      break;
  }
  box_edges first, second;
  // The quad's planes are the triangles' own: the same corners in the
  // same order (each triangle set up clockwise, as the quad was).
  const bool hasFirst = set_triangle(v[0], v[1], v[2], t.scissor, first, planes ? &quad.planes : nullptr);
  const bool hasSecond = set_triangle(v[0], v[2], v[3], t.scissor, second, planes ? &other : nullptr);
  if (hasFirst && hasSecond && first.front == second.front && same_planes(first.planes, second.planes)) {
    shade_pair(s, first, second);
    return;
  }
  if (hasFirst) shade(s, first);
  if (hasSecond) shade(s, second);
}

namespace {

// ---- the stage's compute pass ----

constexpr uint32_t kDrawsPerDispatch = 30;  // buffers 1..30

struct box_draw_block {
  uint32_t quads;
  uint32_t pad;
  float uniforms[10];
};

struct box_pass_block {
  int32_t scissor[4];
  uint32_t clear, draws, bands, pad;
  box_draw_block draw[kDrawsPerDispatch];
};

// One band of a tile's rows: cleared when the tile was blank, then every
// draw's boxes over those rows.
void bb_draw_boxes_kernel(const MTLThreadgroup& g) {
  const box_pass_block& b = *g.args->buffer<box_pass_block>(0);
  MTLTexture& target = *g.args->texture(0);
  const MTLTexture& nib = *g.args->texture(1);
  im_bb_box_target_s t;
  t.pixels = target.levelData(0);
  t.stride = target.levelBytesPerRow(0);
  t.width = static_cast<int32_t>(target.width());
  t.height = static_cast<int32_t>(target.height());
  std::copy(b.scissor, b.scissor + 4, t.scissor);
  const int64_t band = static_cast<int64_t>(g.position.width);
  t.row0 = static_cast<int32_t>(t.height * band / b.bands);
  t.row1 = static_cast<int32_t>(t.height * (band + 1) / b.bands);
  if (b.clear) {
    for (int32_t y = t.row0; y < t.row1; ++y) std::memset(t.pixels + static_cast<size_t>(y) * t.stride, 0, 4 * size_t(t.width));
  }
  const im_bb_box_nib_s n{nib.levelData(0), nib.levelBytesPerRow(0), static_cast<int32_t>(nib.width()),
                          static_cast<int32_t>(nib.height())};
  for (uint32_t d = 0; d < b.draws; ++d) {
    const uint32_t fit = static_cast<uint32_t>(g.args->bufferLengths[1 + d] / sizeof(im_bb_quad_s));
    im_bb_draw_boxes(t, n, b.draw[d].uniforms, g.args->buffer<im_bb_quad_s>(static_cast<int>(1 + d)),
                     std::min(b.draw[d].quads, fit));
  }
}

gpu_kernel box_kernel() {
  static gpu_kernel kernel{0};
  static std::once_flag once;
  std::call_once(once, [] {
    MTLRegisterKernelFunction("bb_draw_boxes", bb_draw_boxes_kernel);
    gpu_kernel_desc d;
    d.name = "bb_draw_boxes";
    kernel = gpu_create_kernel(&d);
  });
  return kernel;
}

bool is_format(gpu_texture tex, gpu_format format) {
  gpu_texture_desc d;
  gpu_texture_get_desc(tex, &d);
  return d.format == format && d.type == gpu_tex_type_2d;
}

}  // namespace

bool im_bb_box_lanes(bool on) { return s_lanes.exchange(on); }

void im_bb_draw_boxes(const im_bb_box_target_s& t, const im_bb_box_nib_s& nib, const float* uniforms,
                      const im_bb_quad_s* records, uint32_t count) {
  if (t.row0 >= t.row1 || t.scissor[2] <= 0 || t.scissor[3] <= 0) return;
  shade_ctx s;
  s.pixels = t.pixels;
  s.stride = t.stride;
  s.row0 = t.row0;
  s.row1 = t.row1;
  s.nib = nib.texels;
  s.nibStride = nib.stride;
  // A small nib's texels as the sampler reads them (byte / 255), once.
  thread_local std::vector<float> values;
  s.nibValues = nullptr;
  const size_t texels = nib.stride * static_cast<size_t>(nib.height);
  if (texels <= 4096) {
    values.resize(texels);
    for (size_t i = 0; i < texels; ++i) values[i] = nib.texels[i] * (1.0f / 255.0f);
    s.nibValues = values.data();
  }
  s.nibW = nib.width;
  s.nibH = nib.height;
  s.sx = static_cast<float>(nib.width);
  s.sy = static_cast<float>(nib.height);
  // The rasteriser's guard band for this viewport (window coordinates
  // within 2^20 pixels).
  const float guardX = static_cast<float>(1048576.0 / (t.width * 0.5) - 1.0);
  const float guardY = static_cast<float>(1048576.0 / (t.height * 0.5) - 1.0);
  im_bbx_scene sc{s, &t, cull_window_of(t), uniforms + 4, guardX, guardY};
  if (s.nibValues && s_lanes && im_bbx_lanes_available()) return im_bbx_draw_lanes(sc, records, count);
  for (uint32_t i = 0; i < count; ++i) im_bbx_draw_box(sc, records[i]);
}

bool im_bb_stage_boxes(gpu_cmdbuf cmds, gpu_texture nib, const IMStageBoxPass* passes, uint32_t n,
                       const IMStageBoxDraw* draws) {
  if (!is_format(nib, gpu_format_r8unorm)) return false;
  for (uint32_t i = 0; i < n; ++i)
    if (!is_format(passes[i].target, gpu_format_rgba8unorm)) return false;
  const gpu_kernel kernel = box_kernel();
  // One band per worker (results do not depend on the split).
  const uint32_t bands = std::clamp(MTLWorkerCount(), 1u, 8u);
  gpu_encoder enc = gpu_compute_begin(cmds);
  gpu_encoder_debug_push_text(enc, "bb boxes");
  for (uint32_t i = 0; i < n; ++i) {
    const IMStageBoxPass& p = passes[i];
    uint32_t done = 0;
    do {
      const uint32_t chunk = std::min(p.count - done, kDrawsPerDispatch);
      box_pass_block b{};
      std::copy(p.scissor, p.scissor + 4, b.scissor);
      b.clear = p.clear && done == 0 ? 1 : 0;
      b.draws = chunk;
      b.bands = bands;
      gpu_compute_set_kernel(enc, kernel);
      for (uint32_t k = 0; k < chunk; ++k) {
        const IMStageBoxDraw& d = draws[p.first + done + k];
        b.draw[k].quads = d.quads;
        std::copy(d.uniforms, d.uniforms + 10, b.draw[k].uniforms);
        gpu_compute_set_buffer(enc, 1 + k, d.buffer, 0);
      }
      gpu_compute_set_bytes(enc, 0, uint32_t(offsetof(box_pass_block, draw) + chunk * sizeof(box_draw_block)), &b);
      gpu_compute_set_texture(enc, 0, p.target);
      gpu_compute_set_texture(enc, 1, nib);
      gpu_compute_dispatch(enc, bands, 1, 1, 1, 1, 1);
      done += chunk;
    } while (done < p.count);
  }
  gpu_encoder_debug_pop(enc);
  gpu_compute_end(enc);
  gpu_destroy_encoder(enc);
  return true;
}
