#pragma once
// Row kernels of the engine's shaders: the composite on rgba16 tiles and
// the stamps' nib coverage, with the exact float arithmetic of the general
// shader path (the pixel format's conversions, the "Normal" blend, the
// bilinear nib read, no fused multiply-add), several pixels at a time. AVX2
// is chosen at run time; every CPU stores the same values.
#include <cstddef>
#include <cstdint>

#include "platform/metal/metal_simd.h"

// rgba16 values to a colour and back, as the pixel format converts them.
float4 sk__rgba16_unpack(const uint16_t* p);
void sk__rgba16_pack(float4 c, uint16_t* p);
// Whether the AVX2 kernels run (the CPU has AVX2); tests clear it to run
// the SSE2 ones.
extern bool sk__rgba16_avx2;
// dst = src * alpha + dst * (1 - src.a * alpha) for n premultiplied pixels.
void sk__rgba16_over(uint16_t* dst, const uint16_t* src, int n, float alpha);
// A layer with a stroke's stage over it, onto dst: s = stage * stage_opacity,
// c = (s + layer * (1 - s.a)) * alpha, dst = c + dst * (1 - c.a).
void sk__rgba16_over_staged(uint16_t* dst, const uint16_t* layer, const uint16_t* stage, int n, float alpha,
                            float stage_opacity);
// The same onto a destination taken as 0 (a pass's first draw): the values
// sk__rgba16_over_staged stores over 0, whatever dst held before.
void sk__rgba16_staged_onto_clear(uint16_t* dst, const uint16_t* layer, const uint16_t* stage, int n, float alpha,
                                  float stage_opacity);

// A stamp onto rgba16 pixels as the blend stage puts it there: the colour
// src = (r, g, b, 1) * cover, clamped to 0..1, then dst = src + dst * (1 -
// src.a). Span pixel k (from `first`, n of them) takes cover[k - first]
// and the colour rgb0 + drgb * k.
void sk__stamp_over_row(uint16_t* dst, const float* cover, const float* rgb0, const float* drgb, int first, int n);

// A stamp's nib: r16 texels, `row` bytes apart, w x h.
struct sk__nib_texels {
  const uint8_t* texels;
  size_t row;
  int w, h;
};
// The nib's first channel at (u, v), filtered bilinearly with its edges
// clamped (beyond the texture, and for NaN, the edge texel).
float sk__nib_sample(const sk__nib_texels& nib, float u, float v);
// Coverage of span pixels [first, first + n): at pixel k, u = u0 + du * k
// (v and the flow f alike), cover[k - first] = the nib at (u, v) times f.
void sk__nib_cover_row(const sk__nib_texels& nib, float u0, float du, float v0, float dv, float f0, float df,
                       int first, int n, float* cover);
// One span for the nib coverage, as sk__nib_cover_row takes it.
struct sk__nib_span {
  float u0, du, v0, dv, f0, df;
  int first, n;
};
// The coverage of several spans, one after another from `cover` (n of
// each): what sk__nib_cover_row stores for each, the nib's set-up shared.
void sk__nib_cover_spans(const sk__nib_texels& nib, const sk__nib_span* spans, int count, float* cover);
// Upright spans (dv 0) that share du, f0 and df, each with its own u0,
// v0, first and n and its coverage at `cover`: what sk__nib_cover_row
// stores for each, the set-up that hangs on the nib and the shared values
// (the column step, their broadcasts) worked out once for them all.
struct sk__nib_upright_span {
  float u0, v0;
  int first, n;
  float* cover;
};
void sk__nib_cover_upright_spans(const sk__nib_texels& nib, float du, float f0, float df,
                                 const sk__nib_upright_span* spans, int count);
// Upright spans that share their columns (u0, du, the flow f0 + df * k,
// first and n), each row r with its own v0s[r]: what sk__nib_cover_row
// (dv 0) stores for row r, at cover + r * stride. At most kNibColumnRows
// rows.
constexpr int kNibColumnRows = 16;
void sk__nib_cover_column_rows(const sk__nib_texels& nib, float u0, float du, float f0, float df, int first, int n,
                               const float* v0s, int rows, float* cover, size_t stride);

// A part of an upright stamp's row (v does not change along it): pixels
// [lo, hi) of the rgba16 row at `row` (pixel 0 there), of a span that
// starts at pixel x (lo >= x) with u0, v0 and the flow f0 there, u and the
// flow stepping du and df a pixel.
struct sk__stamp_part {
  uint16_t* row;
  float u0, du, v0, f0, df;
  int x, lo, hi;
};
// Parts of upright stamps in colour rgb, each over its row, one after
// another: what sk__nib_cover_row (dv 0, from pixel lo - x) and then
// sk__stamp_over_row (drgb 0) store for each, without storing the
// coverage. Parts of one row that follow on from each other (the same row,
// each from where the one before ends) are worked out eight pixels at a
// time across them.
void sk__stamp_upright_parts(const sk__nib_texels& nib, const sk__stamp_part* parts, int count, const float* rgb);

// An upright stamp's rows split in two (a quad's two triangles, each with
// its own planes): pixels [a, b) of every row, within [c0, c1), those from
// row r's split m on taking the second half's. Each half's du, f0 and df
// hold for every row; each row gives each half's u0 and v0 at the start of
// its span there (a for the first, m for the second).
struct sk__stamp_halves {
  uint16_t* row;     // the first row's pixel 0
  size_t row_bytes;  // from one row's pixel 0 to the next's
  int a, b, c0, c1;
  float du[2], f0[2], df[2];
};
struct sk__stamp_split_row {
  float u0[2], v0[2];
  int m;
};
// Row after row, what sk__stamp_upright_parts stores for each row's two
// parts, each where it holds pixels: the first from x = a over pixels
// [max(a, c0), min(m, c1)), the second from x = m over [max(m, c0), min(b,
// c1)). Rows of two parts over at most two groups share their set-up.
void sk__stamp_upright_split_rows(const sk__nib_texels& nib, const sk__stamp_halves& h, const sk__stamp_split_row* rows,
                                  int count, const float* rgb);

// One half of a split quad's planes for u and v (a stamp's nib
// coordinates): their values at the reference point (rx, ry) and their
// steps along x and y, widened to double.
struct sk__uv_planes {
  double u, ux, uy, v, vx, vy, rx, ry;
};
// u at the centre of pixel (x, y), as a span that starts there receives
// it: u + ux * (x + 0.5 - rx) + uy * (y + 0.5 - ry), summed from the left
// in doubles, then rounded to float (v alike).
inline float sk__uv_planes_u(const sk__uv_planes& p, int x, int y) {
  return static_cast<float>(p.u + p.ux * (x + 0.5 - p.rx) + p.uy * (y + 0.5 - p.ry));
}
inline float sk__uv_planes_v(const sk__uv_planes& p, int x, int y) {
  return static_cast<float>(p.v + p.vx * (x + 0.5 - p.rx) + p.vy * (y + 0.5 - p.ry));
}
// Rows y0 .. y0 + count - 1 of a split box from pixel a, row r split at
// xm[r]: each half's u0 and v0 at the start of its part (the first's at a,
// the second's at xm[r]) as those give them, and m = xm[r]. The first
// half's terms along the row are the same on every row: they are summed
// once.
void sk__stamp_split_starts(const sk__uv_planes& first, const sk__uv_planes& second, int a, int y0,
                            const int32_t* xm, int count, sk__stamp_split_row* rows);
