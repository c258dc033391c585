// The box drawer's eight-box path: eight records set up at once with AVX2
// (cull, corners, snapping, the quad test, both triangles' planes), then
// each small box's covered pixels found eight columns at a time from its
// edge functions, their nib coordinates from their row's first covered
// pixel, the nib sampled eight pixels at a time and the pixels blended in
// record order. Every step is the plain path's arithmetic in the same
// order, so the bytes are the same; boxes it does not take (large,
// axis-aligned, two triangles with one plane) go the plain way in turn.
#include <cmath>

#include "brushes/im_bristles_boxes_private.h"

#if defined(__x86_64__)
#include <immintrin.h>

#define BBX_LANES __attribute__((target("avx2")))

namespace {

// Primitives whose corners lie within this many 1/256 pixels of each other
// both ways: edge functions fit 32-bit lanes, rows fit 32 pixels.
constexpr int32_t kLaneExtent = 31 * 256;
// Boxes whose pixel bounds are at most this many pixels both ways have
// their covered pixels found in lanes, eight boxes at once.
constexpr int kGrid = 4;
constexpr float kLaneCornerU[4] = {0, 1, 1, 0};
constexpr float kLaneCornerV[4] = {0, 0, 1, 1};

// Eight records set up: snapped corners, the signed areas of triangles
// (a, b, c) and (a, c, d), their planes' steps (du/dx, du/dy, dv/dx,
// dv/dy) and what the lanes found (bit masks over the lanes; `convex`:
// both triangles facing one way and making a convex quadrilateral).
struct lane_setup {
  int32_t X[4][8], Y[4][8];
  int32_t area[2][8];
  float plane[2][4][8];
  uint32_t drawn, small, parallel, same, convex;
  // The way each lane is drawn (bit masks over the drawn lanes): plain
  // (im_bbx_draw_box), in the grid, or on its own; and which are one
  // parallelogram with one plane.
  uint32_t plain, grid, own, quad;
  // Bounds of the pixels whose centres lie within the corners' extremes,
  // inside the scissor and rows, exclusive ends.
  int32_t x0[8], x1[8], y0[8], y1[8];
  // The outer edges (clockwise ring b, c, d, a) and the first triangle's
  // side of the diagonal: A, B and the value at the centre of pixel
  // (x0, y0), top-left bias included.
  int32_t A[5][8], B[5][8], C[5][8];
};

// Covered runs of a box's rows: first pixel, length, row, and which of the
// box's planes (0: the first triangle's, -1: the second's).
struct lane_spans {
  alignas(32) int32_t x[72], y[72];
  int32_t count[72], prim[72];
  int n;
};

// Pixels waiting for their nib value and blend, in drawing order.
// Pixels are kept as byte offsets from the target's pixel (0, 0).
constexpr int kJobs = 4096;
constexpr int kJobsPerBox = 2 * 32 * 32;
struct lane_jobs {
  alignas(32) float cu[kJobs + 16], cv[kJobs + 16], nib[kJobs + 16];
  alignas(32) uint32_t offset[kJobs + 16];
  uint8_t lane[kJobs + 16];
  float4 colour[256];  // of the boxes since the last flush
  int n, boxes;
  lane_spans spans;  // the box at hand's (entries past n: stale, never used)
};
thread_local lane_jobs t_jobs;

// A primitive: corners in the rasteriser's clockwise order, its planes
// (from the box's first corner).
struct lane_prim {
  int32_t X[4], Y[4];
  int n;
  int32_t refX, refY;
  float ux, uy, vx, vy;
};

BBX_LANES inline __m256 neg8(__m256 v) { return _mm256_xor_ps(v, _mm256_set1_ps(-0.0f)); }
BBX_LANES inline __m256 abs8(__m256 v) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), v); }

// Clip-space x and y of (px, py) through the transform.
BBX_LANES inline __m256 clip_x(const __m256* t, __m256 px, __m256 py) {
  return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(t[0], px), _mm256_mul_ps(t[2], py)), t[4]);
}
BBX_LANES inline __m256 clip_y(const __m256* t, __m256 px, __m256 py) {
  return neg8(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(t[1], px), _mm256_mul_ps(t[3], py)), t[5]));
}

// Window position in 1/256 pixel of clip coordinate c along an axis of
// `size` pixels (`flip`: y, which runs down), rounded half away from zero.
// (c + 1) * size / 2 * 256: only the product rounds (scaling by a power of
// two does not), so one product by size * 128 is the same double; adding
// the largest double below a half with the value's sign, then truncating,
// rounds half away from zero (the values stay far below 2^52).
BBX_LANES inline __m256i snap8(__m256 c, double size, bool flip) {
  const __m256d one = _mm256_set1_pd(1.0), sz = _mm256_set1_pd(size * 128);
  const __m256d sign = _mm256_set1_pd(-0.0), below = _mm256_set1_pd(0.49999999999999994);
  __m128i out[2];
  for (int h = 0; h < 2; ++h) {
    const __m256d n = _mm256_cvtps_pd(h ? _mm256_extractf128_ps(c, 1) : _mm256_castps256_ps128(c));
    const __m256d w = _mm256_mul_pd(flip ? _mm256_sub_pd(one, n) : _mm256_add_pd(n, one), sz);
    out[h] = _mm256_cvttpd_epi32(_mm256_add_pd(w, _mm256_or_pd(_mm256_and_pd(w, sign), below)));
  }
  return _mm256_set_m128i(out[1], out[0]);
}

// Whether a lane's box surely misses the cull window by its ends widened
// by its width.
BBX_LANES __m256 ends_culled8(const im_bbx_scene& sc, const __m256* t, const __m256* r) {
  const float* m = sc.transform;
  const __m256 ex0 = clip_x(t, r[0], r[1]), ex1 = clip_x(t, r[2], r[3]);
  const __m256 ey0 = clip_y(t, r[0], r[1]), ey1 = clip_y(t, r[2], r[3]);
  const __m256 w = abs8(r[4]);
  const __m256 rx = _mm256_mul_ps(_mm256_set1_ps(std::fabs(m[0]) + std::fabs(m[2])), w);
  const __m256 ry = _mm256_mul_ps(_mm256_set1_ps(std::fabs(m[1]) + std::fabs(m[3])), w);
  __m256 out = _mm256_cmp_ps(_mm256_add_ps(_mm256_max_ps(ex0, ex1), rx), _mm256_set1_ps(sc.cull.x0), _CMP_LT_OQ);
  out = _mm256_or_ps(out, _mm256_cmp_ps(_mm256_sub_ps(_mm256_min_ps(ex0, ex1), rx), _mm256_set1_ps(sc.cull.x1), _CMP_GT_OQ));
  out = _mm256_or_ps(out, _mm256_cmp_ps(_mm256_add_ps(_mm256_max_ps(ey0, ey1), ry), _mm256_set1_ps(sc.cull.y0), _CMP_LT_OQ));
  return _mm256_or_ps(out, _mm256_cmp_ps(_mm256_sub_ps(_mm256_min_ps(ey0, ey1), ry), _mm256_set1_ps(sc.cull.y1), _CMP_GT_OQ));
}

// Whether a lane's box surely misses the cull window by its corners.
BBX_LANES __m256 corners_culled8(const im_bbx_scene& sc, const __m256* cx, const __m256* cy) {
  const __m256 minX = _mm256_min_ps(_mm256_min_ps(cx[0], cx[1]), _mm256_min_ps(cx[2], cx[3]));
  const __m256 maxX = _mm256_max_ps(_mm256_max_ps(cx[0], cx[1]), _mm256_max_ps(cx[2], cx[3]));
  const __m256 minY = _mm256_min_ps(_mm256_min_ps(cy[0], cy[1]), _mm256_min_ps(cy[2], cy[3]));
  const __m256 maxY = _mm256_max_ps(_mm256_max_ps(cy[0], cy[1]), _mm256_max_ps(cy[2], cy[3]));
  __m256 out = _mm256_cmp_ps(maxX, _mm256_set1_ps(sc.cull.x0), _CMP_LT_OQ);
  out = _mm256_or_ps(out, _mm256_cmp_ps(minX, _mm256_set1_ps(sc.cull.x1), _CMP_GT_OQ));
  out = _mm256_or_ps(out, _mm256_cmp_ps(maxY, _mm256_set1_ps(sc.cull.y0), _CMP_LT_OQ));
  return _mm256_or_ps(out, _mm256_cmp_ps(minY, _mm256_set1_ps(sc.cull.y1), _CMP_GT_OQ));
}

// Records idx[0 .. n) (n <= 8; the first again in the other lanes) as
// lanes: x0, y0, x1, y1, width.
BBX_LANES void load8(const im_bb_quad_s* q, const uint32_t* idx, int n, __m256* r) {
  static_assert(sizeof(im_bb_quad_s) == 6 * sizeof(float));
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i all = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(idx));
  const __m256i real = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), lanes);
  const __m256i at = _mm256_blendv_epi8(_mm256_set1_epi32(static_cast<int32_t>(idx[0])), all, real);
  const __m256i base = _mm256_mullo_epi32(at, _mm256_set1_epi32(6));
  const float* f = &q[0].x0;
  for (int k = 0; k < 5; ++k) r[k] = _mm256_i32gather_ps(f + k, base, 4);
}

// Positions 0..7 of the set bits of each byte, in order (the rest 0).
struct compress_table {
  alignas(32) int32_t at[256][8];
  constexpr compress_table() : at{} {
    for (int m = 0; m < 256; ++m) {
      int n = 0;
      for (int b = 0; b < 8; ++b)
        if (m >> b & 1) at[m][n++] = b;
    }
  }
};
constexpr compress_table kCompress;

// The records of [first, first + count) whose boxes may reach the cull
// window, in order: their indices into `out` (room for 8 more than
// `count`); returns how many.
BBX_LANES int reaching(const im_bbx_scene& sc, const im_bb_quad_s* q, uint32_t first, uint32_t count, uint32_t* out) {
  __m256 t[6];
  for (int k = 0; k < 6; ++k) t[k] = _mm256_set1_ps(sc.transform[k]);
  const __m256i fields = _mm256_setr_epi32(0, 6, 12, 18, 24, 30, 36, 42);
  int m = 0;
  for (uint32_t i = 0; i < count; i += 8) {
    const int n = static_cast<int>(std::min(count - i, 8u));
    __m256 r[5];
    if (n == 8) {
      const float* f = &q[first + i].x0;
      for (int k = 0; k < 5; ++k) r[k] = _mm256_i32gather_ps(f + k, fields, 4);
    } else {
      uint32_t idx[8];
      for (int k = 0; k < 8; ++k) idx[k] = first + i + static_cast<uint32_t>(k < n ? k : 0);
      load8(q, idx, n, r);
    }
    const uint32_t keep = ~static_cast<uint32_t>(_mm256_movemask_ps(ends_culled8(sc, t, r))) & ((1u << n) - 1);
    const __m256i at = _mm256_load_si256(reinterpret_cast<const __m256i*>(kCompress.at[keep]));
    const __m256i from = _mm256_set1_epi32(static_cast<int32_t>(first + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + m), _mm256_add_epi32(at, from));
    m += __builtin_popcount(keep);
  }
  return m;
}

// The clip-space corners of eight boxes (im_bb_box_frame and
// im_bb_box_corner lane by lane).
BBX_LANES void corners8(const __m256* t, const __m256* r, __m256* cx, __m256* cy) {
  const __m256 ax = _mm256_sub_ps(r[2], r[0]), ay = _mm256_sub_ps(r[3], r[1]);
  const __m256 len = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(ax, ax), _mm256_mul_ps(ay, ay)));
  const __m256 big = _mm256_cmp_ps(len, _mm256_set1_ps(1e-6f), _CMP_GT_OQ);
  const __m256 dx = _mm256_blendv_ps(_mm256_set1_ps(1.0f), _mm256_div_ps(ax, len), big);
  const __m256 dy = _mm256_blendv_ps(_mm256_setzero_ps(), _mm256_div_ps(ay, len), big);
  const __m256 hw = _mm256_mul_ps(r[4], _mm256_set1_ps(0.5f));
  const __m256 span = _mm256_add_ps(len, _mm256_mul_ps(_mm256_set1_ps(2.0f), hw)), nhw = neg8(hw);
  for (int k = 0; k < 4; ++k) {
    const __m256 along = _mm256_add_ps(nhw, _mm256_mul_ps(span, _mm256_set1_ps(kLaneCornerU[k])));
    const __m256 across = _mm256_mul_ps(hw, _mm256_set1_ps(2 * kLaneCornerV[k] - 1));
    const __m256 px = _mm256_sub_ps(_mm256_add_ps(r[0], _mm256_mul_ps(dx, along)), _mm256_mul_ps(dy, across));
    const __m256 py = _mm256_add_ps(_mm256_add_ps(r[1], _mm256_mul_ps(dy, along)), _mm256_mul_ps(dx, across));
    cx[k] = clip_x(t, px, py);
    cy[k] = clip_y(t, px, py);
  }
}

// One triangle's planes for four lanes: reference corner (ax, ay), the
// other two (b, c) in 1/256 pixels, their nib coordinates (the reference's
// are 0). out: du/dx, du/dy, dv/dx, dv/dy, and the colour planes' zero
// steps (their signs).
BBX_LANES void planes4(__m256d ax, __m256d ay, __m256d bx, __m256d by, __m256d cx, __m256d cy, __m256d ub,
                       __m256d vb, __m256d uc, __m256d vc, __m128* out) {
  const __m256d sub = _mm256_set1_pd(1.0 / 256.0), zero = _mm256_setzero_pd();
  const __m256d x0 = _mm256_mul_pd(ax, sub), y0 = _mm256_mul_pd(ay, sub);
  const __m256d dx1 = _mm256_sub_pd(_mm256_mul_pd(bx, sub), x0), dy1 = _mm256_sub_pd(_mm256_mul_pd(by, sub), y0);
  const __m256d dx2 = _mm256_sub_pd(_mm256_mul_pd(cx, sub), x0), dy2 = _mm256_sub_pd(_mm256_mul_pd(cy, sub), y0);
  const __m256d invD = _mm256_div_pd(_mm256_set1_pd(1.0),
                                     _mm256_sub_pd(_mm256_mul_pd(dx1, dy2), _mm256_mul_pd(dx2, dy1)));
  const __m256d d1s[3] = {_mm256_sub_pd(ub, zero), _mm256_sub_pd(vb, zero), _mm256_sub_pd(zero, zero)};
  const __m256d d2s[3] = {_mm256_sub_pd(uc, zero), _mm256_sub_pd(vc, zero), _mm256_sub_pd(zero, zero)};
  for (int p = 0; p < 3; ++p) {
    const __m256d d1 = d1s[p], d2 = d2s[p];
    const __m256d ddx = _mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(d1, dy2), _mm256_mul_pd(d2, dy1)), invD);
    const __m256d ddy = _mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(d2, dx1), _mm256_mul_pd(d1, dx2)), invD);
    out[2 * p] = _mm256_cvtpd_ps(ddx);
    out[2 * p + 1] = _mm256_cvtpd_ps(ddy);
  }
}

BBX_LANES inline __m256d half_pd(__m256i v, int h) {
  return _mm256_cvtepi32_pd(h ? _mm256_extracti128_si256(v, 1) : _mm256_castsi256_si128(v));
}
BBX_LANES inline __m256d half_mask(__m256i m, int h) {
  return _mm256_castsi256_pd(_mm256_cvtepi32_epi64(h ? _mm256_extracti128_si256(m, 1) : _mm256_castsi256_si128(m)));
}
BBX_LANES inline uint32_t lane_bits(__m256i m) {
  return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(m)));
}

// Both triangles' planes for eight lanes, and which lanes' planes are the
// same to the bit.
BBX_LANES void triangle_planes8(const __m256i* X, const __m256i* Y, __m256i pos1, __m256i pos2, lane_setup& L) {
  const __m256d one = _mm256_set1_pd(1.0), zero = _mm256_setzero_pd();
  __m128 got[2][2][6];  // triangle, half, plane
  for (int h = 0; h < 2; ++h) {
    const __m256d x[4] = {half_pd(X[0], h), half_pd(X[1], h), half_pd(X[2], h), half_pd(X[3], h)};
    const __m256d y[4] = {half_pd(Y[0], h), half_pd(Y[1], h), half_pd(Y[2], h), half_pd(Y[3], h)};
    // (a, b, c) clockwise, else (a, c, b): b's u is 1 either way, its v 0 or 1.
    const __m256d m1 = half_mask(pos1, h), m2 = half_mask(pos2, h);
    planes4(x[0], y[0], _mm256_blendv_pd(x[2], x[1], m1), _mm256_blendv_pd(y[2], y[1], m1),
            _mm256_blendv_pd(x[1], x[2], m1), _mm256_blendv_pd(y[1], y[2], m1), one, _mm256_blendv_pd(one, zero, m1),
            one, _mm256_blendv_pd(zero, one, m1), got[0][h]);
    // (a, c, d) clockwise, else (a, d, c).
    planes4(x[0], y[0], _mm256_blendv_pd(x[3], x[2], m2), _mm256_blendv_pd(y[3], y[2], m2),
            _mm256_blendv_pd(x[2], x[3], m2), _mm256_blendv_pd(y[2], y[3], m2), _mm256_blendv_pd(zero, one, m2),
            one, _mm256_blendv_pd(one, zero, m2), one, got[1][h]);
  }
  __m256i same = _mm256_set1_epi32(-1);
  for (int p = 0; p < 6; ++p) {
    const __m256 a = _mm256_set_m128(got[0][1][p], got[0][0][p]), b = _mm256_set_m128(got[1][1][p], got[1][0][p]);
    same = _mm256_and_si256(same, _mm256_cmpeq_epi32(_mm256_castps_si256(a), _mm256_castps_si256(b)));
    if (p < 4) {
      _mm256_storeu_ps(L.plane[0][p], a);
      _mm256_storeu_ps(L.plane[1][p], b);
    }
  }
  L.same = lane_bits(same);
}

// Lanes' pixel bounds and edge functions (valid for small boxes).
BBX_LANES inline void edge8(__m256i pX, __m256i pY, __m256i qX, __m256i qY, __m256i px0, __m256i py0, int k,
                            lane_setup& L) {
  const __m256i a = _mm256_sub_epi32(pY, qY), b = _mm256_sub_epi32(qX, pX), z = _mm256_setzero_si256();
  const __m256i topLeft = _mm256_or_si256(_mm256_cmpgt_epi32(a, z),
                                          _mm256_and_si256(_mm256_cmpeq_epi32(a, z), _mm256_cmpgt_epi32(b, z)));
  const __m256i bias = _mm256_andnot_si256(topLeft, _mm256_set1_epi32(1));
  const __m256i c = _mm256_add_epi32(_mm256_mullo_epi32(a, _mm256_sub_epi32(px0, pX)), _mm256_mullo_epi32(b, _mm256_sub_epi32(py0, pY)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(L.A[k]), a);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(L.B[k]), b);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(L.C[k]), _mm256_sub_epi32(c, bias));
}

BBX_LANES void bounds_and_edges8(const im_bbx_scene& sc, const __m256i* X, const __m256i* Y, __m256i lo, __m256i hi,
                                 __m256i loY, __m256i hiY, __m256i pos, lane_setup& L) {
  const im_bb_box_target_s& t = *sc.target;
  // From the first pixel whose centre is at or past the corners' least
  // coordinate to the last whose centre is at or before their greatest:
  // no other centre can be covered.
  const __m256i one = _mm256_set1_epi32(1), in = _mm256_set1_epi32(127), out = _mm256_set1_epi32(128);
  const __m256i x0 = _mm256_max_epi32(_mm256_set1_epi32(t.scissor[0]), _mm256_srai_epi32(_mm256_add_epi32(lo, in), 8));
  const __m256i x1 = _mm256_min_epi32(_mm256_set1_epi32(t.scissor[0] + t.scissor[2]),
                                      _mm256_add_epi32(_mm256_srai_epi32(_mm256_sub_epi32(hi, out), 8), one));
  const __m256i y0 = _mm256_max_epi32(_mm256_set1_epi32(std::max(t.scissor[1], t.row0)),
                                      _mm256_srai_epi32(_mm256_add_epi32(loY, in), 8));
  const __m256i y1 = _mm256_min_epi32(_mm256_set1_epi32(std::min(t.scissor[1] + t.scissor[3], t.row1)),
                                      _mm256_add_epi32(_mm256_srai_epi32(_mm256_sub_epi32(hiY, out), 8), one));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(L.x0), x0);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(L.x1), x1);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(L.y0), y0);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(L.y1), y1);
  const __m256i px0 = _mm256_add_epi32(_mm256_slli_epi32(x0, 8), _mm256_set1_epi32(128));
  const __m256i py0 = _mm256_add_epi32(_mm256_slli_epi32(y0, 8), _mm256_set1_epi32(128));
  // Clockwise: b->c, c->d, d->a, a->b and c->a; else b->a, a->d, d->c,
  // c->b and a->c.
  const int from[5][2] = {{1, 1}, {2, 0}, {3, 3}, {0, 2}, {2, 0}}, to[5][2] = {{2, 0}, {3, 3}, {0, 2}, {1, 1}, {0, 2}};
  for (int k = 0; k < 5; ++k)
    edge8(_mm256_blendv_epi8(X[from[k][1]], X[from[k][0]], pos), _mm256_blendv_epi8(Y[from[k][1]], Y[from[k][0]], pos),
          _mm256_blendv_epi8(X[to[k][1]], X[to[k][0]], pos), _mm256_blendv_epi8(Y[to[k][1]], Y[to[k][0]], pos), px0, py0,
          k, L);
}

// Each lane's way: parallelograms of axis-aligned sides, two triangles
// with one plane and large boxes plain; the rest in the grid where their
// pixel bounds fit it and one convex quadrilateral, else on their own.
BBX_LANES void ways8(const __m256i* X, const __m256i* Y, __m256i area1, __m256i area2, lane_setup& L) {
  const __m256i z = _mm256_setzero_si256();
  const uint32_t nz1 = ~lane_bits(_mm256_cmpeq_epi32(area1, z)) & 0xffu;
  const uint32_t nz2 = ~lane_bits(_mm256_cmpeq_epi32(area2, z)) & 0xffu;
  const __m256i pos1 = _mm256_cmpgt_epi32(area1, z), pos2 = _mm256_cmpgt_epi32(area2, z);
  const uint32_t facing = ~lane_bits(_mm256_xor_si256(pos1, pos2)) & 0xffu;
  __m256i axis = _mm256_set1_epi32(-1);
  for (int k = 0; k < 4; ++k) {
    const int n = (k + 1) % 4;
    axis = _mm256_and_si256(axis, _mm256_or_si256(_mm256_cmpeq_epi32(X[k], X[n]), _mm256_cmpeq_epi32(Y[k], Y[n])));
  }
  const __m256i four = _mm256_set1_epi32(kGrid);
  const __m256i w = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(L.x1)),
                                     _mm256_loadu_si256(reinterpret_cast<const __m256i*>(L.x0)));
  const __m256i h = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(L.y1)),
                                     _mm256_loadu_si256(reinterpret_cast<const __m256i*>(L.y0)));
  const uint32_t fits = ~lane_bits(_mm256_or_si256(_mm256_cmpgt_epi32(w, four), _mm256_cmpgt_epi32(h, four))) & 0xffu;
  const uint32_t parallel = L.parallel & nz1 & facing;
  const uint32_t plain = ~L.small | (parallel & lane_bits(axis)) | (~parallel & L.same & nz1 & nz2 & facing);
  L.quad = parallel & L.same;
  L.plain = plain & L.drawn;
  L.grid = ~plain & (L.quad | L.convex) & fits & L.drawn;
  L.own = ~plain & ~L.grid & L.drawn;
}

// Eight records (n of them real, their ends not culled) set up as
// im_bbx_draw_box sets them up.
BBX_LANES void setup8(const im_bbx_scene& sc, const im_bb_quad_s* q, const uint32_t* idx, int n, lane_setup& L) {
  __m256 r[5];
  load8(q, idx, n, r);
  __m256 t[6];
  for (int k = 0; k < 6; ++k) t[k] = _mm256_set1_ps(sc.transform[k]);
  __m256 cx[4], cy[4];
  corners8(t, r, cx, cy);
  __m256 keep = _mm256_xor_ps(corners_culled8(sc, cx, cy), _mm256_castsi256_ps(_mm256_set1_epi32(-1)));
  const __m256 gx = _mm256_set1_ps(sc.guardX), gy = _mm256_set1_ps(sc.guardY);
  __m256i X[4], Y[4];
  for (int k = 0; k < 4; ++k) {
    keep = _mm256_and_ps(keep, _mm256_cmp_ps(abs8(cx[k]), gx, _CMP_LE_OQ));
    keep = _mm256_and_ps(keep, _mm256_cmp_ps(abs8(cy[k]), gy, _CMP_LE_OQ));
    X[k] = snap8(cx[k], sc.target->width, false);
    Y[k] = snap8(cy[k], sc.target->height, true);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(L.X[k]), X[k]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(L.Y[k]), Y[k]);
  }
  L.drawn = static_cast<uint32_t>(_mm256_movemask_ps(keep)) & ((1u << n) - 1);
  const __m256i lo = _mm256_min_epi32(_mm256_min_epi32(X[0], X[1]), _mm256_min_epi32(X[2], X[3]));
  const __m256i hi = _mm256_max_epi32(_mm256_max_epi32(X[0], X[1]), _mm256_max_epi32(X[2], X[3]));
  const __m256i loY = _mm256_min_epi32(_mm256_min_epi32(Y[0], Y[1]), _mm256_min_epi32(Y[2], Y[3]));
  const __m256i hiY = _mm256_max_epi32(_mm256_max_epi32(Y[0], Y[1]), _mm256_max_epi32(Y[2], Y[3]));
  const __m256i ext = _mm256_set1_epi32(kLaneExtent);
  L.small = ~lane_bits(_mm256_or_si256(_mm256_cmpgt_epi32(_mm256_sub_epi32(hi, lo), ext),
                                       _mm256_cmpgt_epi32(_mm256_sub_epi32(hiY, loY), ext))) & 0xffu;
  L.parallel = lane_bits(_mm256_and_si256(
      _mm256_cmpeq_epi32(_mm256_add_epi32(X[1], X[3]), _mm256_add_epi32(X[2], X[0])),
      _mm256_cmpeq_epi32(_mm256_add_epi32(Y[1], Y[3]), _mm256_add_epi32(Y[2], Y[0]))));
  const __m256i dX1 = _mm256_sub_epi32(X[1], X[0]), dY1 = _mm256_sub_epi32(Y[1], Y[0]);
  const __m256i dX2 = _mm256_sub_epi32(X[2], X[0]), dY2 = _mm256_sub_epi32(Y[2], Y[0]);
  const __m256i dX3 = _mm256_sub_epi32(X[3], X[0]), dY3 = _mm256_sub_epi32(Y[3], Y[0]);
  const __m256i area1 = _mm256_sub_epi32(_mm256_mullo_epi32(dX1, dY2), _mm256_mullo_epi32(dX2, dY1));
  const __m256i area2 = _mm256_sub_epi32(_mm256_mullo_epi32(dX2, dY3), _mm256_mullo_epi32(dX3, dY2));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(L.area[0]), area1);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(L.area[1]), area2);
  const __m256i z = _mm256_setzero_si256();
  // The turns at b (b, c, d) and at d (d, a, b); those at a and c are the
  // triangles' areas.
  const __m256i turnB = _mm256_sub_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(X[2], X[1]), _mm256_sub_epi32(Y[3], Y[1])),
                                         _mm256_mullo_epi32(_mm256_sub_epi32(X[3], X[1]), _mm256_sub_epi32(Y[2], Y[1])));
  const __m256i turnD = _mm256_sub_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(X[0], X[3]), _mm256_sub_epi32(Y[1], Y[3])),
                                         _mm256_mullo_epi32(_mm256_sub_epi32(X[1], X[3]), _mm256_sub_epi32(Y[0], Y[3])));
  const __m256i allPos = _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(area1, z), _mm256_cmpgt_epi32(area2, z)),
                                          _mm256_and_si256(_mm256_cmpgt_epi32(turnB, z), _mm256_cmpgt_epi32(turnD, z)));
  const __m256i allNeg = _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(z, area1), _mm256_cmpgt_epi32(z, area2)),
                                          _mm256_and_si256(_mm256_cmpgt_epi32(z, turnB), _mm256_cmpgt_epi32(z, turnD)));
  L.convex = lane_bits(_mm256_or_si256(allPos, allNeg));
  bounds_and_edges8(sc, X, Y, lo, hi, loY, hiY, _mm256_cmpgt_epi32(area1, z), L);
  triangle_planes8(X, Y, _mm256_cmpgt_epi32(area1, z), _mm256_cmpgt_epi32(area2, z), L);
  ways8(X, Y, area1, area2, L);
}

// The nib values of jobs [j, j + 8).
BBX_LANES void nib8(const im_bbx_shade& s, lane_jobs& J, int j) {
  const __m256 fu = _mm256_sub_ps(_mm256_mul_ps(_mm256_load_ps(J.cu + j), _mm256_set1_ps(s.sx)), _mm256_set1_ps(0.5f));
  const __m256 fv = _mm256_sub_ps(_mm256_mul_ps(_mm256_load_ps(J.cv + j), _mm256_set1_ps(s.sy)), _mm256_set1_ps(0.5f));
  const __m256 lo = _mm256_set1_ps(-2.0e9f), hi = _mm256_set1_ps(2.0e9f);
  const __m256 in = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(fu, lo, _CMP_GT_OQ), _mm256_cmp_ps(fu, hi, _CMP_LT_OQ)),
                                  _mm256_and_ps(_mm256_cmp_ps(fv, lo, _CMP_GT_OQ), _mm256_cmp_ps(fv, hi, _CMP_LT_OQ)));
  if (_mm256_movemask_ps(in) != 0xff) {
    for (int k = j; k < j + 8; ++k) J.nib[k] = im_bbx_nib_at(s, J.cu[k], J.cv[k]);
    return;
  }
  const __m256 flu = _mm256_floor_ps(fu), flv = _mm256_floor_ps(fv);
  const __m256 ax = _mm256_sub_ps(fu, flu), ay = _mm256_sub_ps(fv, flv);
  const __m256i xi = _mm256_cvttps_epi32(flu), yi = _mm256_cvttps_epi32(flv), one = _mm256_set1_epi32(1);
  const __m256i z = _mm256_setzero_si256(), w1 = _mm256_set1_epi32(s.nibW - 1), h1 = _mm256_set1_epi32(s.nibH - 1);
  const __m256i xa = _mm256_min_epi32(_mm256_max_epi32(xi, z), w1);
  const __m256i xb = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(xi, one), z), w1);
  const __m256i stride = _mm256_set1_epi32(static_cast<int32_t>(s.nibStride));
  const __m256i ra = _mm256_mullo_epi32(_mm256_min_epi32(_mm256_max_epi32(yi, z), h1), stride);
  const __m256i rb = _mm256_mullo_epi32(_mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(yi, one), z), h1), stride);
  const float* v = s.nibValues;
  const __m256 c00 = _mm256_i32gather_ps(v, _mm256_add_epi32(ra, xa), 4);
  const __m256 c10 = _mm256_i32gather_ps(v, _mm256_add_epi32(ra, xb), 4);
  const __m256 c01 = _mm256_i32gather_ps(v, _mm256_add_epi32(rb, xa), 4);
  const __m256 c11 = _mm256_i32gather_ps(v, _mm256_add_epi32(rb, xb), 4);
  const __m256 top = _mm256_add_ps(c00, _mm256_mul_ps(_mm256_sub_ps(c10, c00), ax));
  const __m256 bottom = _mm256_add_ps(c01, _mm256_mul_ps(_mm256_sub_ps(c11, c01), ax));
  _mm256_store_ps(J.nib + j, _mm256_add_ps(top, _mm256_mul_ps(_mm256_sub_ps(bottom, top), ay)));
}

// Jobs k and k2 (on two pixels) blended at once: im_bbx_blend's
// arithmetic with a pixel in each half.
BBX_LANES void blend2(const lane_jobs& J, int k, int k2, uint8_t* pixels) {
  uint8_t* p = pixels + J.offset[k];
  uint8_t* p2 = pixels + J.offset[k2];
  uint32_t a, b;
  std::memcpy(&a, p, 4);
  std::memcpy(&b, p2, 4);
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
  const __m256 colour = _mm256_set_m128(J.colour[J.lane[k2]], J.colour[J.lane[k]]);
  const __m256 nib = _mm256_set_m128(_mm_set1_ps(J.nib[k2]), _mm_set1_ps(J.nib[k]));
  const __m256 src = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(colour, nib), zero), one);
  const __m128i both = _mm_cvtsi64_si128(static_cast<long long>(static_cast<uint64_t>(b) << 32 | a));
  // Bytes b, g, r, a as r, g, b, a.
  const __m256 d = _mm256_permute_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(both)), _MM_SHUFFLE(3, 0, 1, 2));
  const __m256 dst = _mm256_mul_ps(d, _mm256_set1_ps(1.0f / 255.0f));
  const __m256 alpha = _mm256_permute_ps(src, _MM_SHUFFLE(3, 3, 3, 3));
  const __m256 over = _mm256_add_ps(src, _mm256_mul_ps(dst, _mm256_sub_ps(one, alpha)));
  const __m256 out = _mm256_min_ps(_mm256_max_ps(over, zero), one);
  const __m256 rounded = _mm256_add_ps(_mm256_mul_ps(out, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f));
  const __m256i v = _mm256_cvttps_epi32(rounded);
  const __m256i bgra = _mm256_shuffle_epi32(v, _MM_SHUFFLE(3, 0, 1, 2));
  const __m128i w = _mm_packs_epi32(_mm256_castsi256_si128(bgra), _mm256_extracti128_si256(bgra, 1));
  const uint64_t bytes = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(w, w)));
  a = static_cast<uint32_t>(bytes);
  b = static_cast<uint32_t>(bytes >> 32);
  std::memcpy(p, &a, 4);
  std::memcpy(p2, &b, 4);
}

// Every waiting pixel sampled and blended, in order.
BBX_LANES void flush_jobs(const im_bbx_shade& s, lane_jobs& J) {
  for (int k = J.n; k < ((J.n + 7) & ~7); ++k) J.cu[k] = J.cv[k] = 0;
  for (int j = 0; j < J.n; j += 8) {
    nib8(s, J, j);
    // Only pixels where the nib is above 0 change.
    uint32_t m = static_cast<uint32_t>(
        _mm256_movemask_ps(_mm256_cmp_ps(_mm256_load_ps(J.nib + j), _mm256_setzero_ps(), _CMP_GT_OQ)));
    if (J.n - j < 8) m &= (1u << (J.n - j)) - 1;
    // Two at once unless both are on one pixel.
    while (m) {
      const int k = j + __builtin_ctz(m);
      m &= m - 1;
      if (m) {
        const int k2 = j + __builtin_ctz(m);
        if (J.offset[k2] != J.offset[k]) {
          m &= m - 1;
          blend2(J, k, k2, s.pixels);
          continue;
        }
      }
      im_bbx_blend(J.colour[J.lane[k]], J.nib[k], s.pixels + J.offset[k]);
    }
  }
  J.n = 0;
  J.boxes = 0;
}

// The covered pixels of a primitive, row by row: each row's nib
// coordinates from its first covered pixel (as the rasteriser's span
// starts there), then a step per pixel.
BBX_LANES void emit_prim(const im_bbx_scene& sc, const lane_prim& p, uint8_t slot, lane_jobs& J) {
  const im_bb_box_target_s& t = *sc.target;
  int32_t minX = p.X[0], maxX = p.X[0], minY = p.Y[0], maxY = p.Y[0];
  for (int k = 1; k < p.n; ++k) {
    minX = std::min(minX, p.X[k]), maxX = std::max(maxX, p.X[k]);
    minY = std::min(minY, p.Y[k]), maxY = std::max(maxY, p.Y[k]);
  }
  const int32_t x0 = std::max(t.scissor[0], minX >> 8), x1 = std::min(t.scissor[0] + t.scissor[2], (maxX >> 8) + 1);
  const int32_t y0 = std::max({t.scissor[1], minY >> 8, t.row0});
  const int32_t y1 = std::min({t.scissor[1] + t.scissor[3], (maxY >> 8) + 1, t.row1});
  if (x0 >= x1 || y0 >= y1) return;
  const __m256i steps = _mm256_setr_epi32(0, 256, 512, 768, 1024, 1280, 1536, 1792);
  __m256i col[4], chunk[4];
  int32_t row[4], down[4];
  for (int k = 0; k < 4; ++k) {
    const bool edge = k < p.n;
    const int kn = (k + 1) % p.n;
    const int32_t a = edge ? p.Y[k] - p.Y[kn] : 0, b = edge ? p.X[kn] - p.X[k] : 0;
    const int32_t bias = !edge || a > 0 || (a == 0 && b > 0) ? 0 : 1;
    col[k] = _mm256_mullo_epi32(_mm256_set1_epi32(a), _mm256_add_epi32(_mm256_set1_epi32(x0 * 256 + 128 - p.X[k]), steps));
    chunk[k] = _mm256_set1_epi32(a * 2048);
    row[k] = b * (y0 * 256 + 128 - p.Y[k]) - bias;
    down[k] = b * 256;
  }
  const int width = x1 - x0;
  const uint32_t valid = width >= 32 ? ~0u : (1u << width) - 1;
  const double refX = static_cast<double>(p.refX) / 256, refY = static_cast<double>(p.refY) / 256;
  const uint8_t* base = t.pixels + static_cast<size_t>(x0) * 4;
  for (int y = y0; y < y1; ++y) {
    uint32_t covered = 0;
    __m256i c[4] = {col[0], col[1], col[2], col[3]};
    for (int x = 0; x < width; x += 8) {
      __m256i any = _mm256_setzero_si256();
      for (int k = 0; k < 4; ++k) {
        any = _mm256_or_si256(any, _mm256_add_epi32(c[k], _mm256_set1_epi32(row[k])));
        c[k] = _mm256_add_epi32(c[k], chunk[k]);
      }
      covered |= (~lane_bits(any) & 0xffu) << x;
    }
    for (int k = 0; k < 4; ++k) row[k] += down[k];
    covered &= valid;
    if (!covered) continue;
    const int first = __builtin_ctz(covered);
    const double cx = static_cast<double>(x0 + first) + 0.5 - refX, cy = static_cast<double>(y) + 0.5 - refY;
    const float u = static_cast<float>(0.0 + static_cast<double>(p.ux) * cx + static_cast<double>(p.uy) * cy);
    const float v = static_cast<float>(0.0 + static_cast<double>(p.vx) * cx + static_cast<double>(p.vy) * cy);
    uint8_t* line = const_cast<uint8_t*>(base) + static_cast<size_t>(y) * t.stride;
    for (uint32_t m = covered; m; m &= m - 1) {
      const int b = __builtin_ctz(m);
      const float k = static_cast<float>(b - first);
      J.cu[J.n] = u + p.ux * k;
      J.cv[J.n] = v + p.vx * k;
      J.offset[J.n] = static_cast<uint32_t>(line + 4 * b - t.pixels);
      J.lane[J.n] = slot;
      ++J.n;
    }
  }
}

// Lane i's primitives: one parallelogram, or its triangles (none where its
// area is zero), each with its corners clockwise.
BBX_LANES void emit_box(const im_bbx_scene& sc, const lane_setup& L, int i, bool quad, uint8_t slot, lane_jobs& J) {
  const int32_t X[4] = {L.X[0][i], L.X[1][i], L.X[2][i], L.X[3][i]};
  const int32_t Y[4] = {L.Y[0][i], L.Y[1][i], L.Y[2][i], L.Y[3][i]};
  auto set = [&](lane_prim& p, int t, std::initializer_list<int> corners) {
    int k = 0;
    for (int c : corners) p.X[k] = X[c], p.Y[k] = Y[c], ++k;
    p.n = k;
    p.refX = X[0], p.refY = Y[0];
    p.ux = L.plane[t][0][i], p.uy = L.plane[t][1][i], p.vx = L.plane[t][2][i], p.vy = L.plane[t][3][i];
  };
  lane_prim p;
  const bool pos1 = L.area[0][i] > 0, pos2 = L.area[1][i] > 0;
  if (quad) {
    set(p, 0, pos1 ? std::initializer_list<int>{1, 2, 3, 0} : std::initializer_list<int>{1, 0, 3, 2});
    return emit_prim(sc, p, slot, J);
  }
  if (L.area[0][i] != 0) {
    set(p, 0, pos1 ? std::initializer_list<int>{0, 1, 2} : std::initializer_list<int>{0, 2, 1});
    emit_prim(sc, p, slot, J);
  }
  if (L.area[1][i] != 0) {
    set(p, 1, pos2 ? std::initializer_list<int>{0, 2, 3} : std::initializer_list<int>{0, 3, 2});
    emit_prim(sc, p, slot, J);
  }
}

// Each run's nib coordinates at its first pixel (in double, as the
// rasteriser starts a span), then a step per pixel: the run's jobs.
BBX_LANES void emit_spans(const lane_spans& S, const lane_setup& L, int i, size_t stride, uint8_t slot,
                          lane_jobs& J) {
  const double refX = static_cast<double>(L.X[0][i]) / 256, refY = static_cast<double>(L.Y[0][i]) / 256;
  const __m256d half = _mm256_set1_pd(0.5), zero = _mm256_setzero_pd();
  alignas(32) float us[72], vs[72];
  for (int k = 0; k < S.n; k += 4) {
    const __m256d cx = _mm256_sub_pd(_mm256_add_pd(_mm256_cvtepi32_pd(_mm_load_si128(reinterpret_cast<const __m128i*>(S.x + k))), half), _mm256_set1_pd(refX));
    const __m256d cy = _mm256_sub_pd(_mm256_add_pd(_mm256_cvtepi32_pd(_mm_load_si128(reinterpret_cast<const __m128i*>(S.y + k))), half), _mm256_set1_pd(refY));
    const __m256d second = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(S.prim + k))));
    __m256d pl[4];
    for (int c = 0; c < 4; ++c)
      pl[c] = _mm256_blendv_pd(_mm256_set1_pd(L.plane[0][c][i]), _mm256_set1_pd(L.plane[1][c][i]), second);
    _mm_store_ps(us + k, _mm256_cvtpd_ps(_mm256_add_pd(_mm256_add_pd(zero, _mm256_mul_pd(pl[0], cx)), _mm256_mul_pd(pl[1], cy))));
    _mm_store_ps(vs + k, _mm256_cvtpd_ps(_mm256_add_pd(_mm256_add_pd(zero, _mm256_mul_pd(pl[2], cx)), _mm256_mul_pd(pl[3], cy))));
  }
  const __m256 steps = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i bytes = _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28);
  for (int k = 0; k < S.n; ++k) {
    const int t = S.prim[k] ? 1 : 0;
    const __m256 du = _mm256_set1_ps(L.plane[t][0][i]), dv = _mm256_set1_ps(L.plane[t][2][i]);
    _mm256_storeu_ps(J.cu + J.n, _mm256_add_ps(_mm256_set1_ps(us[k]), _mm256_mul_ps(du, steps)));
    _mm256_storeu_ps(J.cv + J.n, _mm256_add_ps(_mm256_set1_ps(vs[k]), _mm256_mul_ps(dv, steps)));
    const size_t at = static_cast<size_t>(S.y[k]) * stride + 4 * static_cast<size_t>(S.x[k]);
    const __m256i base = _mm256_set1_epi32(static_cast<int32_t>(at));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(J.offset + J.n), _mm256_add_epi32(base, bytes));
    const uint64_t slots = slot * 0x0101010101010101ull;
    std::memcpy(J.lane + J.n, &slots, 8);
    J.n += S.count[k];
  }
}

// Lane i's pixels where the box is one convex quadrilateral at most eight
// pixels across: its outer edges (and for two triangles the diagonal
// between them) over its bounds, two rows at a time when four pixels
// wide. False (nothing done) for wider boxes.
BBX_LANES bool emit_convex(const im_bbx_scene& sc, const lane_setup& L, int i, bool quad, uint8_t slot,
                           lane_jobs& J) {
  const im_bb_box_target_s& t = *sc.target;
  const int32_t x0 = L.x0[i], y0 = L.y0[i], y1 = L.y1[i];
  const int width = L.x1[i] - x0;
  if (width > 8) return false;
  if (width <= 0 || y0 >= y1) return true;
  const bool two = width <= 4;  // two rows a vector
  const int down = two ? 2 : 1, shift = two ? 4 : 8;
  const __m256i cols = two ? _mm256_setr_epi32(0, 256, 512, 768, 0, 256, 512, 768)
                           : _mm256_setr_epi32(0, 256, 512, 768, 1024, 1280, 1536, 1792);
  const __m256i rows = two ? _mm256_setr_epi32(0, 0, 0, 0, 256, 256, 256, 256) : _mm256_setzero_si256();
  __m256i e[5], step[5];
  for (int k = 0; k < 5; ++k) {
    const __m256i a = _mm256_set1_epi32(L.A[k][i]), b = _mm256_set1_epi32(L.B[k][i]);
    e[k] = _mm256_add_epi32(_mm256_set1_epi32(L.C[k][i]),
                            _mm256_add_epi32(_mm256_mullo_epi32(a, cols), _mm256_mullo_epi32(b, rows)));
    step[k] = _mm256_set1_epi32(L.B[k][i] * 256 * down);
  }
  const uint32_t valid = (1u << width) - 1;
  lane_spans& S = J.spans;
  S.n = 0;
  auto add = [&S](uint32_t m, int32_t xFirst, int32_t y, int32_t prim) {
    const int first = __builtin_ctz(m);
    S.x[S.n] = xFirst + first, S.y[S.n] = y, S.count[S.n] = __builtin_popcount(m), S.prim[S.n] = prim;
    ++S.n;
  };
  for (int32_t y = y0; y < y1; y += down) {
    const __m256i any = _mm256_or_si256(_mm256_or_si256(e[0], e[1]), _mm256_or_si256(e[2], e[3]));
    const uint32_t in = ~lane_bits(any) & 0xffu, second = lane_bits(e[4]);
    for (int r = 0; r < down && y + r < y1; ++r) {
      const uint32_t m = (in >> (r * shift)) & valid, m2 = quad ? 0 : (second >> (r * shift)) & m;
      if (m & ~m2) add(m & ~m2, x0, y + r, 0);
      if (m2) add(m2, x0, y + r, -1);
    }
    for (int k = 0; k < 5; ++k) e[k] = _mm256_add_epi32(e[k], step[k]);
  }
  emit_spans(S, L, i, t.stride, slot, J);
  return true;
}


// Eight boxes' covered pixels over a 4 x 4 grid from each one's pixel
// bounds (position 4 r + c: row r, column c) and each covered pixel's nib
// coordinates: those of its row run's first pixel (in double, as a span
// starts there) plus a step per pixel.
struct lane_grid {
  alignas(32) float cu[16][8], cv[16][8];
  alignas(32) int32_t covered[8];  // bit per position
};

// The first set bit of each lane's low four bits (0 when none).
BBX_LANES inline __m256i first_of_nibble(__m256i n) {
  const __m256i low = _mm256_and_si256(n, _mm256_sub_epi32(_mm256_setzero_si256(), n));
  return _mm256_sub_epi32(_mm256_srli_epi32(low, 1), _mm256_srli_epi32(low, 3));
}

// Row r's run starts' nib coordinates (u, v) for the plane (ux, uy, vx,
// vy as doubles, two halves) from first pixels xs, row ys.
BBX_LANES inline void run_starts8(__m256i xs, __m256i ys, const __m256d* refX, const __m256d* refY,
                                  const __m256d (*pl)[2], __m256* u, __m256* v) {
  const __m256d half = _mm256_set1_pd(0.5), zero = _mm256_setzero_pd();
  __m128 us[2], vs[2];
  for (int h = 0; h < 2; ++h) {
    const __m256d cx = _mm256_sub_pd(_mm256_add_pd(half_pd(xs, h), half), refX[h]);
    const __m256d cy = _mm256_sub_pd(_mm256_add_pd(half_pd(ys, h), half), refY[h]);
    const __m256d u = _mm256_add_pd(_mm256_add_pd(zero, _mm256_mul_pd(pl[0][h], cx)), _mm256_mul_pd(pl[1][h], cy));
    const __m256d v = _mm256_add_pd(_mm256_add_pd(zero, _mm256_mul_pd(pl[2][h], cx)), _mm256_mul_pd(pl[3][h], cy));
    us[h] = _mm256_cvtpd_ps(u);
    vs[h] = _mm256_cvtpd_ps(v);
  }
  *u = _mm256_set_m128(us[1], us[0]);
  *v = _mm256_set_m128(vs[1], vs[0]);
}

// Which pixels of the grid each lane covers: inside the outer edges (and
// for two triangles, the diagonal's sign saying whose), within its bounds.
// `second`: the second triangle's.
BBX_LANES __m256i grid_cover8(const lane_setup& L, __m256i* second) {
  __m256i e[5], ax[5], by[5];
  for (int k = 0; k < 5; ++k) {
    e[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(L.C[k]));
    ax[k] = _mm256_slli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(L.A[k])), 8);
    by[k] = _mm256_slli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(L.B[k])), 8);
  }
  __m256i in = _mm256_setzero_si256(), sec = _mm256_setzero_si256();
  for (int r = 0; r < kGrid; ++r) {
    __m256i f[5] = {e[0], e[1], e[2], e[3], e[4]};
    for (int c = 0; c < kGrid; ++c) {
      const __m256i bit = _mm256_set1_epi32(1 << (4 * r + c));
      const __m256i any = _mm256_or_si256(_mm256_or_si256(f[0], f[1]), _mm256_or_si256(f[2], f[3]));
      in = _mm256_or_si256(in, _mm256_andnot_si256(_mm256_srai_epi32(any, 31), bit));
      sec = _mm256_or_si256(sec, _mm256_and_si256(_mm256_srai_epi32(f[4], 31), bit));
      for (int k = 0; k < 5; ++k) f[k] = _mm256_add_epi32(f[k], ax[k]);
    }
    for (int k = 0; k < 5; ++k) e[k] = _mm256_add_epi32(e[k], by[k]);
  }
  const __m256i one = _mm256_set1_epi32(1), z = _mm256_setzero_si256(), four = _mm256_set1_epi32(kGrid);
  const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(L.x0));
  const __m256i y0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(L.y0));
  const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(L.x1));
  const __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(L.y1));
  const __m256i w = _mm256_min_epi32(_mm256_max_epi32(_mm256_sub_epi32(x1, x0), z), four);
  const __m256i h = _mm256_min_epi32(_mm256_max_epi32(_mm256_sub_epi32(y1, y0), z), four);
  const __m256i cols = _mm256_mullo_epi32(_mm256_sub_epi32(_mm256_sllv_epi32(one, w), one), _mm256_set1_epi32(0x1111));
  const __m256i rows = _mm256_sub_epi32(_mm256_sllv_epi32(one, _mm256_slli_epi32(h, 2)), one);
  in = _mm256_and_si256(in, _mm256_and_si256(cols, rows));
  *second = _mm256_and_si256(sec, in);
  return in;
}

// The grid of lanes `quads` (parallelograms with one plane) and the rest
// (two triangles making a convex quadrilateral, each with its plane).
BBX_LANES void grid8(const lane_setup& L, uint32_t quads, lane_grid& G) {
  __m256i second;
  const __m256i in = grid_cover8(L, &second);
  const __m256i lanes = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  const __m256i bits = _mm256_set1_epi32(static_cast<int32_t>(quads));
  const __m256i quad = _mm256_cmpeq_epi32(_mm256_and_si256(bits, lanes), lanes);
  second = _mm256_andnot_si256(quad, second);
  const __m256i first = _mm256_andnot_si256(second, in);
  _mm256_store_si256(reinterpret_cast<__m256i*>(G.covered), in);
  const bool two = !_mm256_testz_si256(second, second);
  const __m256d sub = _mm256_set1_pd(1.0 / 256);
  const __m256i X0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(L.X[0]));
  const __m256i Y0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(L.Y[0]));
  const __m256d refX[2] = {_mm256_mul_pd(half_pd(X0, 0), sub), _mm256_mul_pd(half_pd(X0, 1), sub)};
  const __m256d refY[2] = {_mm256_mul_pd(half_pd(Y0, 0), sub), _mm256_mul_pd(half_pd(Y0, 1), sub)};
  __m256 du[2], dv[2];
  __m256d pl[2][4][2];
  for (int t = 0; t < 2; ++t) {
    for (int c = 0; c < 4; ++c) {
      const __m256 p = _mm256_loadu_ps(L.plane[t][c]);
      pl[t][c][0] = _mm256_cvtps_pd(_mm256_castps256_ps128(p));
      pl[t][c][1] = _mm256_cvtps_pd(_mm256_extractf128_ps(p, 1));
      if (c == 0) du[t] = p;
      if (c == 2) dv[t] = p;
    }
  }
  const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(L.x0));
  const __m256i y0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(L.y0));
  const __m256i nibble = _mm256_set1_epi32(15);
  for (int r = 0; r < kGrid; ++r) {
    const __m256i ys = _mm256_add_epi32(y0, _mm256_set1_epi32(r));
    __m256i at[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
    __m256 u[2] = {_mm256_setzero_ps(), _mm256_setzero_ps()}, v[2] = {u[0], u[0]};
    at[0] = first_of_nibble(_mm256_and_si256(_mm256_srli_epi32(first, 4 * r), nibble));
    run_starts8(_mm256_add_epi32(x0, at[0]), ys, refX, refY, pl[0], &u[0], &v[0]);
    if (two) {
      at[1] = first_of_nibble(_mm256_and_si256(_mm256_srli_epi32(second, 4 * r), nibble));
      run_starts8(_mm256_add_epi32(x0, at[1]), ys, refX, refY, pl[1], &u[1], &v[1]);
    }
    for (int c = 0; c < kGrid; ++c) {
      const int pos = 4 * r + c;
      const __m256i col = _mm256_set1_epi32(c);
      const __m256 k0 = _mm256_cvtepi32_ps(_mm256_sub_epi32(col, at[0]));
      __m256 cu = _mm256_add_ps(u[0], _mm256_mul_ps(du[0], k0)), cv = _mm256_add_ps(v[0], _mm256_mul_ps(dv[0], k0));
      if (two) {
        const __m256 k1 = _mm256_cvtepi32_ps(_mm256_sub_epi32(col, at[1]));
        const __m256i bit = _mm256_set1_epi32(1 << pos);
        const __m256 sel = _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(second, bit), bit));
        cu = _mm256_blendv_ps(cu, _mm256_add_ps(u[1], _mm256_mul_ps(du[1], k1)), sel);
        cv = _mm256_blendv_ps(cv, _mm256_add_ps(v[1], _mm256_mul_ps(dv[1], k1)), sel);
      }
      _mm256_store_ps(G.cu[pos], cu);
      _mm256_store_ps(G.cv[pos], cv);
    }
  }
}

// Lane i's covered grid pixels as jobs, in grid order. `grid`: the byte
// offsets of grid positions 0..7 and 8..15 from the grid's first pixel.
BBX_LANES void emit_grid(const lane_grid& G, const lane_setup& L, int i, size_t stride, const __m256i* grid,
                         uint8_t slot, lane_jobs& J) {
  const uint32_t covered = static_cast<uint32_t>(G.covered[i]);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(J.lane + J.n), _mm_set1_epi8(static_cast<char>(slot)));
  const size_t first = static_cast<size_t>(L.y0[i]) * stride + 4 * static_cast<size_t>(L.x0[i]);
  const __m256i base = _mm256_set1_epi32(static_cast<int32_t>(first));
  for (int h = 0; h < 2; ++h) {
    const uint32_t bits = covered >> (8 * h) & 0xffu;
    if (!bits) continue;
    const __m256i at = _mm256_load_si256(reinterpret_cast<const __m256i*>(kCompress.at[bits]));
    const __m256i from = _mm256_add_epi32(_mm256_slli_epi32(at, 3), _mm256_set1_epi32(64 * h + i));
    _mm256_storeu_ps(J.cu + J.n, _mm256_i32gather_ps(&G.cu[0][0], from, 4));
    _mm256_storeu_ps(J.cv + J.n, _mm256_i32gather_ps(&G.cv[0][0], from, 4));
    const __m256i offsets = _mm256_add_epi32(_mm256_permutevar8x32_epi32(grid[h], at), base);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(J.offset + J.n), offsets);
    J.n += __builtin_popcount(bits);
  }
}

BBX_LANES void draw8(im_bbx_scene& sc, const im_bb_quad_s* q, const uint32_t* idx, int n, lane_jobs& J) {
  lane_setup L;
  setup8(sc, q, idx, n, L);
  alignas(32) lane_grid G;
  const size_t stride = sc.target->stride;
  const int32_t s = static_cast<int32_t>(stride);
  const __m256i top = _mm256_setr_epi32(0, 4, 8, 12, s, s + 4, s + 8, s + 12);
  const __m256i offsets[2] = {top, _mm256_add_epi32(top, _mm256_set1_epi32(2 * s))};
  if (L.grid) grid8(L, L.quad, G);
  for (uint32_t todo = L.plain | L.grid | L.own; todo; todo &= todo - 1) {
    const int i = __builtin_ctz(todo);
    const uint32_t bit = 1u << i;
    const im_bb_quad_s& box = q[idx[i]];
    if (L.plain & bit) {
      flush_jobs(sc.shade, J);
      im_bbx_draw_box(sc, box);
      continue;
    }
    if (J.n > kJobs - kJobsPerBox || J.boxes == 256) flush_jobs(sc.shade, J);
    const uint8_t slot = static_cast<uint8_t>(J.boxes++);
    J.colour[slot] = im_bbx_colour(box.rgba);
    if (L.grid & bit) {
      emit_grid(G, L, i, stride, offsets, slot, J);
      continue;
    }
    const bool quad = L.quad & bit;
    if ((quad || (L.convex & bit)) && emit_convex(sc, L, i, quad, slot, J)) continue;
    emit_box(sc, L, i, quad, slot, J);
  }
}

}  // namespace

bool im_bbx_lanes_available() { return mtl_cpu_has_avx2(); }

void im_bbx_draw_lanes(im_bbx_scene& sc, const im_bb_quad_s* records, uint32_t count) {
  lane_jobs& J = t_jobs;
  J.n = J.boxes = 0;
  uint32_t near[512 + 8];
  for (uint32_t first = 0; first < count; first += 512) {
    const int m = reaching(sc, records, first, std::min(count - first, 512u), near);
    for (int i = 0; i < m; i += 8) draw8(sc, records, near + i, std::min(m - i, 8), J);
  }
  flush_jobs(sc.shade, J);
}

#else

bool im_bbx_lanes_available() { return false; }

void im_bbx_draw_lanes(im_bbx_scene& sc, const im_bb_quad_s* records, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) im_bbx_draw_box(sc, records[i]);
}

#endif
