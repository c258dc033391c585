#pragma once
// The stamps' rows on CPUs with AVX-512 (F, BW, DQ and VL): sixteen pixels
// a vector, a row's end masked, where the AVX2 kernels of
// sk_shader_rows.cpp take groups of eight, the last partial.
// Every lane takes the same operations in the same order as there, so
// each row stores what they store, bit for bit.
#include <cstdint>

#include "sk/sk_shader_rows.h"

// Whether these kernels run (the CPU has AVX-512 F, BW, DQ and VL, and
// AVX2); tests clear it to run the AVX2 ones.
extern bool sk__rows_avx512;

// A split row whose two parts lie on the same two nib rows (top and
// bottom, each part with its own weight ay between them), both holding
// pixels: its start values in `s`, pixel 0 of its row at `row`.
struct sk__pair_row {
  uint16_t* row;
  const sk__stamp_split_row* s;
  const int* top;
  const int* bottom;
  float ay[2];
};

// Pixels [lo, hi) of each row (hi - lo at most 16, a <= lo < s->m < hi,
// hi - a below 2^22), the first part from pixel h.a up to its split m,
// the second from m on, in colour rgb: what sk__stamp_upright_parts stores
// for the row's two parts. For nibs whose columns step by none of 1, 2 or
// 4 texels a pixel (column_stride 0). The rows lie apart (a target's).
void sk__stamp_pair_rows_avx512(const sk__nib_texels& nib, const sk__stamp_halves& h, int lo, int hi,
                                const sk__pair_row* rows, int count, const float* rgb);

// An upright span (v stays put along it) on nib rows top and bottom,
// weighted ay between them (as v0 gives them), its columns stepping by
// `stride` texels (column_stride): pixel numbers first .. first + n - 1,
// both below 2^22.
struct sk__flat_span {
  const int* top;
  const int* bottom;
  float ay;
  int stride;
  float u0, du, v0, f0, df;
  int first, n;
};
// What sk__nib_cover_row stores for the span (dv 0).
void sk__nib_cover_flat_avx512(const sk__nib_texels& nib, const sk__flat_span& span, float* cover);
// The same for count spans, span i's coverage at covers[i], the nib's set-up
// shared.
void sk__nib_cover_flats_avx512(const sk__nib_texels& nib, const sk__flat_span* spans, float* const* covers,
                                int count);

// Upright spans that share their columns (u0, du, the flow f0 + df * k,
// first and n, both below 2^22, the columns stepping by `texels`
// (column_stride)), row r on nib rows tops[r] and bottoms[r] weighted
// ays[r] between them (as v0s[r] gives them), its coverage at cover + r *
// stride.
struct sk__column_band {
  float u0, du, f0, df;
  int first, n, texels;
  const int* tops[kNibColumnRows];
  const int* bottoms[kNibColumnRows];
  float ays[kNibColumnRows];
  const float* v0s;
  int rows;
  float* cover;
  size_t stride;
};
// What sk__nib_cover_column_rows stores for the band.
void sk__nib_cover_columns_avx512(const sk__nib_texels& nib, const sk__column_band& band);
