// The stamps' row kernels sixteen pixels a vector (AVX-512): split rows,
// upright coverage rows and bands of them. Lanes run
// in pixel order; the rgba16 pixels come apart into one vector a channel
// with two cross-lane permutes and go back together with two more, where
// the AVX2 kernels work in the order their 256-bit reads leave the pixels
// in. Compiled without fused multiply-adds (sk/CMakeLists.txt).
#include "sk/sk_shader_rows_avx512.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>

#include "platform/metal/metal_simd.h"
#endif

#if defined(__x86_64__)

// GCC 12's AVX-512 intrinsics start their results from a vector set to
// itself (`__Y = __Y`), which -Wmaybe-uninitialized takes for a read of an
// unset value wherever they are inlined (-Wuninitialized where it is sure).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace {

bool has_avx512() {
  __builtin_cpu_init();
  return mtl_cpu_has_avx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
}

#define SK_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"), always_inline)) inline

SK_AVX512 __m512 texel16(__m512i t) {
  return _mm512_mul_ps(_mm512_cvtepi32_ps(t), _mm512_set1_ps(1.0f / 65535.0f));
}

SK_AVX512 __m512 clamp01_16(__m512 v) {
  return _mm512_min_ps(_mm512_max_ps(v, _mm512_setzero_ps()), _mm512_set1_ps(1.0f));
}

// Sixteen 32-bit reads from each of two nib rows at the same byte offsets
// (the texel pairs at sixteen columns), as scalar reads.
SK_AVX512 void pairs16(const int* top, const int* bottom, __m512i at, __m512i* t, __m512i* b) {
  alignas(64) int32_t i[16];
  _mm512_store_si512(i, at);
  auto read = [](const int* row, int32_t offset) {
    int v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(row) + offset, 4);
    return v;
  };
  *t = _mm512_setr_epi32(read(top, i[0]), read(top, i[1]), read(top, i[2]), read(top, i[3]), read(top, i[4]),
                         read(top, i[5]), read(top, i[6]), read(top, i[7]), read(top, i[8]), read(top, i[9]),
                         read(top, i[10]), read(top, i[11]), read(top, i[12]), read(top, i[13]), read(top, i[14]),
                         read(top, i[15]));
  *b = _mm512_setr_epi32(read(bottom, i[0]), read(bottom, i[1]), read(bottom, i[2]), read(bottom, i[3]),
                         read(bottom, i[4]), read(bottom, i[5]), read(bottom, i[6]), read(bottom, i[7]),
                         read(bottom, i[8]), read(bottom, i[9]), read(bottom, i[10]), read(bottom, i[11]),
                         read(bottom, i[12]), read(bottom, i[13]), read(bottom, i[14]), read(bottom, i[15]));
}

// The texel pairs of sixteen columns x0 (each 0 .. w - 2) read a window
// at a time: each four lanes take theirs from the 64 texels of the row
// from the first one's column (or from w - 64, near the row's end), two
// vector reads and one word permute in place of eight scalar reads. Where
// columns step by more than four texels a pixel, four lanes lie within 49
// texels at 16 a pixel (a stamp a sixteenth as wide as the nib). `fits`:
// whether every lane lies in its window (and the nib is 64 texels wide or
// more); `at`: the words each lane takes, x0 and x0 + 1 from its window's
// first texel.
struct Window16 {
  __m512i at;
  alignas(64) int32_t first[16];  // lane 4j: the first texel of window j
  bool fits;
};

SK_AVX512 void window16(__m512i x0, int w, Window16* win) {
  const __m512i leads = _mm512_permutexvar_epi32(_mm512_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12), x0);
  const __m512i first = _mm512_min_epi32(leads, _mm512_set1_epi32(w - 64));
  const __m512i in = _mm512_sub_epi32(x0, first);
  win->fits = w >= 64 && _mm512_cmple_epu32_mask(in, _mm512_set1_epi32(62)) == 0xFFFF;
  win->at = _mm512_or_si512(in, _mm512_slli_epi32(_mm512_add_epi32(in, _mm512_set1_epi32(1)), 16));
  _mm512_store_si512(win->first, first);
}

// The pairs of one row through a window that fits: what pairs16 reads there.
SK_AVX512 __m512i window_read16(const int* row, const Window16& win) {
  const auto* p = reinterpret_cast<const uint8_t*>(row);
  __m512i pairs = _mm512_setzero_si512();
  for (int j = 0; j < 4; ++j) {
    const uint8_t* at = p + 2 * static_cast<size_t>(win.first[4 * j]);
    const __m512i words = _mm512_permutex2var_epi16(_mm512_loadu_si512(at), win.at, _mm512_loadu_si512(at + 64));
    pairs = _mm512_mask_mov_epi32(pairs, static_cast<__mmask16>(0xF << (4 * j)), words);
  }
  return pairs;
}

// pairs16 at the columns x0 (each 0 .. w - 2), through windows where they fit.
SK_AVX512 void inside_pairs16(const int* top, const int* bottom, __m512i x0, int w, __m512i* t, __m512i* b) {
  Window16 win;
  window16(x0, w, &win);
  if (!win.fits) return pairs16(top, bottom, _mm512_add_epi32(x0, x0), t, b);
  *t = window_read16(top, win), *b = window_read16(bottom, win);
}

// A stamp's colour, and whether groups at coverage 0 (either sign) keep
// their pixels: under a finite colour src is 0 there, and each value comes
// back from its float round trip.
struct Colour16 {
  __m512 r, g, b;
  bool skip;
  __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"), always_inline)) explicit Colour16(const float* rgb)
      : r(_mm512_set1_ps(rgb[0])),
        g(_mm512_set1_ps(rgb[1])),
        b(_mm512_set1_ps(rgb[2])),
        skip(std::isfinite(rgb[0]) && std::isfinite(rgb[1]) && std::isfinite(rgb[2])) {}
};

// What every row of a call takes from the nib.
struct PairSetUp {
  __m512 width;
  __m512i right;  // the last column a pair starts at, w - 2
  int w;
  bool narrow;  // a column pair inside the nib is well inside -1e6 .. 1e6
};

SK_AVX512 __m512i iota16() { return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }

// How the texel pairs of sixteen columns x + s * lane of a row, for s = 2
// or 4 (`stride`), come from the row's 32-bit words, as strided_pairs8
// reads eight: one vector read (twos), or two with every other word picked
// out (fours; fours_odd: starting a word early near the row's end). None
// for other columns, or when the reads would pass the row's last texel.
enum Strided16 { none16, twos16, fours16, fours_odd16 };

SK_AVX512 Strided16 strided_fit16(__m512i x0, int x, int w, int stride) {
  const __m512i at = _mm512_set1_epi32(x), lane = iota16();
  if (stride == 2)
    return x + 32 <= w && _mm512_cmpeq_epi32_mask(x0, _mm512_add_epi32(at, _mm512_add_epi32(lane, lane))) == 0xFFFF
               ? twos16
               : none16;
  if (stride != 4 || x + 62 > w ||
      _mm512_cmpeq_epi32_mask(x0, _mm512_add_epi32(at, _mm512_slli_epi32(lane, 2))) != 0xFFFF)
    return none16;
  if (x + 64 <= w) return fours16;
  // The last pair ends at most a word short of the row's end: the reads
  // start a word earlier, and the pairs are their odd words.
  return x >= 2 ? fours_odd16 : none16;
}

// The sixteen pairs strided_fit16 found a way to read, from column x of a
// row: the same values as pairs16.
SK_AVX512 __m512i strided_read16(const int* row, int x, Strided16 how) {
  const auto* p = reinterpret_cast<const uint8_t*>(row) + 2 * static_cast<size_t>(x);
  if (how == twos16) return _mm512_loadu_si512(p);
  const __m512i evens = _mm512_add_epi32(iota16(), iota16());
  if (how == fours16) return _mm512_permutex2var_epi32(_mm512_loadu_si512(p), evens, _mm512_loadu_si512(p + 64));
  const __m512i odds = _mm512_add_epi32(evens, _mm512_set1_epi32(1));
  return _mm512_permutex2var_epi32(_mm512_loadu_si512(p - 4), odds, _mm512_loadu_si512(p + 60));
}

// Seventeen texels of a row from column x in two reads (columns x .. x +
// 15, one texel a pixel): each lane's left and right texel.
SK_AVX512 void ones16(const int* row, int x, __m512* left, __m512* right) {
  const auto* p = reinterpret_cast<const uint8_t*>(row) + 2 * static_cast<size_t>(x);
  *left = texel16(_mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))));
  *right = texel16(_mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2))));
}

SK_AVX512 bool consecutive16(__m512i x0, int x) {
  return _mm512_cmpeq_epi32_mask(x0, _mm512_add_epi32(_mm512_set1_epi32(x), iota16())) == 0xFFFF;
}

// The texel column at or left of each of sixteen columns fu, and the lanes
// beyond the nib's left and right edges. False where a lane's column is not
// a number or lies far off, or lies off a nib narrower than two texels: such
// groups take the one-pixel path.
struct Columns16 {
  __m512i x0;
  __mmask16 left_out, right_out, out;
};

SK_AVX512 bool columns16(const PairSetUp& on, __m512 fu, Columns16* c) {
  const __m512i zero = _mm512_setzero_si512();
  c->x0 = _mm512_cvttps_epi32(_mm512_roundscale_ps(fu, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
  c->left_out = _mm512_cmpgt_epi32_mask(zero, c->x0), c->right_out = _mm512_cmpgt_epi32_mask(c->x0, on.right);
  c->out = c->left_out | c->right_out;
  if (on.narrow && !c->out) return true;
  const __mmask16 ok = _mm512_cmp_ps_mask(fu, _mm512_set1_ps(-1e6f), _CMP_GT_OQ) &
                       _mm512_cmp_ps_mask(fu, _mm512_set1_ps(1e6f), _CMP_LT_OQ);
  return ok == 0xFFFF && !(c->out && on.w < 2);
}

// flat_group8 on sixteen columns fu: the nib's bilinear value on nib rows
// top and bottom weighted ay between them, the edge texels beyond either
// edge, the texels read as `stride` (column_stride) allows. False (nothing
// stored) where a lane's column is not a number or lies far off. Lanes
// beyond the row's end read like the others (their columns step on), and
// every read stays in the nib.
SK_AVX512 bool flat_group16(const PairSetUp& on, const int* top, const int* bottom, __m512 fu, __m512 ay,
                            int stride, __m512* value) {
  const __m512i zero = _mm512_setzero_si512(), low = _mm512_set1_epi32(0xFFFF);
  Columns16 cols;
  if (!columns16(on, fu, &cols)) return false;
  const __m512i x0 = cols.x0;
  const __mmask16 left_out = cols.left_out, right_out = cols.right_out, out = cols.out;
  const __m512 ax = _mm512_sub_ps(fu, _mm512_cvtepi32_ps(x0));
  __m512i t, b;
  __m512 c00, c10, c01, c11;
  const int x = _mm512_cvtsi512_si32(x0);
  if (!out && stride == 1 && consecutive16(x0, x)) {
    // Columns x .. x + 15, one texel a pixel: the same values as the pairs.
    ones16(top, x, &c00, &c10);
    ones16(bottom, x, &c01, &c11);
  } else if (!out) {
    // Both texels of a row in one 32-bit read: the low half left, the high right.
    const Strided16 how = stride < 2 ? none16 : strided_fit16(x0, x, on.w, stride);
    if (how != none16)
      t = strided_read16(top, x, how), b = strided_read16(bottom, x, how);
    else
      inside_pairs16(top, bottom, x0, on.w, &t, &b);
    c00 = texel16(_mm512_and_si512(t, low)), c10 = texel16(_mm512_srli_epi32(t, 16));
    c01 = texel16(_mm512_and_si512(b, low)), c11 = texel16(_mm512_srli_epi32(b, 16));
  } else {
    // The pair at clamp(x0, 0, w - 2): beyond the left edge its left texel
    // twice, beyond the right edge its right one.
    const __m512i p = _mm512_min_epi32(_mm512_max_epi32(x0, zero), on.right);
    inside_pairs16(top, bottom, p, on.w, &t, &b);
    const __m512i tl = _mm512_and_si512(t, low), th = _mm512_srli_epi32(t, 16);
    const __m512i bl = _mm512_and_si512(b, low), bh = _mm512_srli_epi32(b, 16);
    c00 = texel16(_mm512_mask_blend_epi32(right_out, tl, th)), c10 = texel16(_mm512_mask_blend_epi32(left_out, th, tl));
    c01 = texel16(_mm512_mask_blend_epi32(right_out, bl, bh)), c11 = texel16(_mm512_mask_blend_epi32(left_out, bh, bl));
  }
  const __m512 upper = _mm512_add_ps(c00, _mm512_mul_ps(_mm512_sub_ps(c10, c00), ax));
  const __m512 lower = _mm512_add_ps(c01, _mm512_mul_ps(_mm512_sub_ps(c11, c01), ax));
  *value = _mm512_add_ps(upper, _mm512_mul_ps(_mm512_sub_ps(lower, upper), ay));
  return true;
}

// One channel of sixteen pixels over the destination's: src + d * (1 - a),
// rounded for the store (0 <= o <= 2: the pack saturates).
SK_AVX512 __m512i channel16(__m512 src, __m512i d, __m512 ia) {
  const __m512 unpacked = _mm512_mul_ps(_mm512_cvtepi32_ps(d), _mm512_set1_ps(1.0f / 65535.0f));
  const __m512 o = _mm512_add_ps(src, _mm512_mul_ps(unpacked, ia));
  return _mm512_cvttps_epi32(_mm512_add_ps(_mm512_mul_ps(o, _mm512_set1_ps(65535.0f)), _mm512_set1_ps(0.5f)));
}

// Two channels saturated to 16 bits and interleaved: the 32-bit words of
// pixels 0 .. 15 in order.
SK_AVX512 __m512i interleave16(__m512i a, __m512i b) {
  const __m512i order = _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15));
  return _mm512_shuffle_epi8(_mm512_packus_epi32(a, b), order);
}

// Coverage c in the colour over the `live` pixels of the sixteen from
// `dst` (the others neither read nor written), as stamp_plain_avx2 puts
// each there: the colour clamped, then over the destination.
SK_AVX512 void plain16(uint16_t* dst, __mmask16 live, __m512 c, const Colour16& set) {
  auto* p = reinterpret_cast<long long*>(dst);
  const auto live_lo = static_cast<__mmask8>(live), live_hi = static_cast<__mmask8>(live >> 8);
  const __m512i lo = _mm512_maskz_loadu_epi64(live_lo, p), hi = _mm512_maskz_loadu_epi64(live_hi, p + 8);
  const __m512i evens = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i rg = _mm512_permutex2var_epi32(lo, evens, hi);
  const __m512i ba = _mm512_permutex2var_epi32(lo, _mm512_add_epi32(evens, _mm512_set1_epi32(1)), hi);
  const __m512 a = clamp01_16(c);  // the colour's alpha is 1, and 1 * c is c
  const __m512 ia = _mm512_sub_ps(_mm512_set1_ps(1.0f), a);
  const __m512 sr = clamp01_16(_mm512_mul_ps(set.r, c)), sg = clamp01_16(_mm512_mul_ps(set.g, c));
  const __m512 sb = clamp01_16(_mm512_mul_ps(set.b, c));
  const __m512i low = _mm512_set1_epi32(0xFFFF);
  const __m512i rg_out = interleave16(channel16(sr, _mm512_and_si512(rg, low), ia),
                                      channel16(sg, _mm512_srli_epi32(rg, 16), ia));
  const __m512i ba_out = interleave16(channel16(sb, _mm512_and_si512(ba, low), ia),
                                      channel16(a, _mm512_srli_epi32(ba, 16), ia));
  const __m512i first = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  const __m512i second = _mm512_add_epi32(first, _mm512_set1_epi32(8));
  _mm512_mask_storeu_epi64(p, live_lo, _mm512_permutex2var_epi32(rg_out, first, ba_out));
  _mm512_mask_storeu_epi64(p + 8, live_hi, _mm512_permutex2var_epi32(rg_out, second, ba_out));
}

// The coverage of one split row's pixels [lo, hi) one pixel at a time, as
// sk__nib_cover_row works each out (a group flat_group16 leaves).
float pair_pixel(const sk__nib_texels& nib, const sk__stamp_halves& h, const sk__stamp_split_row& s, int px) {
  const int half = px < s.m ? 0 : 1;
  const float at = static_cast<float>(px - (half ? s.m : h.a));
  return sk__nib_sample(nib, s.u0[half] + h.du[half] * at, s.v0[half]) * (h.f0[half] + h.df[half] * at);
}

// FlatFlow: both halves' flow steps are zeros and neither flow is -0, so
// f0 + df * k is f0 at every pixel k >= 0.
template <bool FlatFlow>
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) void pair_rows(const sk__nib_texels& nib,
                                                                             const sk__stamp_halves& h, int lo,
                                                                             int hi, const sk__pair_row* rows,
                                                                             int count, const float* rgb) {
  const PairSetUp set{_mm512_set1_ps(static_cast<float>(nib.w)), _mm512_set1_epi32(nib.w - 2), nib.w,
                      nib.w <= (1 << 19)};
  const Colour16 colour(rgb);
  const __m512i px = _mm512_add_epi32(_mm512_set1_epi32(lo), iota16());
  const __mmask16 live = static_cast<__mmask16>((1u << (hi - lo)) - 1);
  const __m512 du0 = _mm512_set1_ps(h.du[0]), du1 = _mm512_set1_ps(h.du[1]);
  const __m512 f00 = _mm512_set1_ps(h.f0[0]), f01 = _mm512_set1_ps(h.f0[1]);
  const __m512 df0 = _mm512_set1_ps(h.df[0]), df1 = _mm512_set1_ps(h.df[1]);
  const __m512i a = _mm512_set1_epi32(h.a);
  for (const sk__pair_row* row = rows; row != rows + count; ++row) {
    const sk__stamp_split_row& s = *row->s;
    const __mmask16 in = _mm512_cmpgt_epi32_mask(px, _mm512_set1_epi32(s.m - 1));  // lanes of the second part
    const __m512 kk = _mm512_cvtepi32_ps(_mm512_sub_epi32(px, _mm512_mask_blend_epi32(in, a, _mm512_set1_epi32(s.m))));
    const __m512 u0 = _mm512_mask_blend_ps(in, _mm512_set1_ps(s.u0[0]), _mm512_set1_ps(s.u0[1]));
    const __m512 du = _mm512_mask_blend_ps(in, du0, du1);
    const __m512 fu = _mm512_sub_ps(_mm512_mul_ps(_mm512_add_ps(u0, _mm512_mul_ps(du, kk)), set.width),
                                    _mm512_set1_ps(0.5f));
    const __m512 ay = _mm512_mask_blend_ps(in, _mm512_set1_ps(row->ay[0]), _mm512_set1_ps(row->ay[1]));
    __m512 c;
    if (flat_group16(set, row->top, row->bottom, fu, ay, 0, &c)) {
      const __m512 f0 = _mm512_mask_blend_ps(in, f00, f01);
      c = _mm512_mul_ps(c, FlatFlow ? f0 : _mm512_add_ps(f0, _mm512_mul_ps(_mm512_mask_blend_ps(in, df0, df1), kk)));
    } else {
      alignas(64) float one[16] = {};
      for (int k = 0; k < hi - lo; ++k) one[k] = pair_pixel(nib, h, s, lo + k);
      c = _mm512_load_ps(one);
    }
    if (colour.skip && (_mm512_cmp_ps_mask(c, _mm512_setzero_ps(), _CMP_NEQ_UQ) & live) == 0) continue;
    plain16(row->row + 4 * static_cast<size_t>(lo), live, c, colour);
  }
}

SK_AVX512 PairSetUp pair_set_up(const sk__nib_texels& nib) {
  return PairSetUp{_mm512_set1_ps(static_cast<float>(nib.w)), _mm512_set1_epi32(nib.w - 2), nib.w,
                   nib.w <= (1 << 19)};
}

// The coverage of an upright span, as cover_flat_avx2 works it out: groups
// of sixteen pixels from the first, the last group the span's last sixteen
// where it has sixteen (each lane's value is its own: those before come out
// as they did), else masked.
SK_AVX512 void flat_span16(const sk__nib_texels& nib, const PairSetUp& on, const sk__flat_span& s, float* cover) {
  const __m512 ay = _mm512_set1_ps(s.ay), U0 = _mm512_set1_ps(s.u0), DU = _mm512_set1_ps(s.du);
  const __m512 F0 = _mm512_set1_ps(s.f0), DF = _mm512_set1_ps(s.df);
  const int n = s.n;
  __m512 kk = _mm512_cvtepi32_ps(_mm512_add_epi32(_mm512_set1_epi32(s.first), iota16()));
  for (int k = 0; k < n; k += 16, kk = _mm512_add_ps(kk, _mm512_set1_ps(16.0f))) {
    if (n - k < 16 && n >= 16) {
      k = n - 16;
      kk = _mm512_cvtepi32_ps(_mm512_add_epi32(_mm512_set1_epi32(s.first + k), iota16()));
    }
    const int m = std::min(16, n - k);
    const __m512 fu = _mm512_sub_ps(_mm512_mul_ps(_mm512_add_ps(U0, _mm512_mul_ps(DU, kk)), on.width),
                                    _mm512_set1_ps(0.5f));
    __m512 c;
    if (!flat_group16(on, s.top, s.bottom, fu, ay, s.stride, &c)) {
      for (int j = k; j < k + m; ++j) {
        const float at = static_cast<float>(s.first + j);
        cover[j] = sk__nib_sample(nib, s.u0 + s.du * at, s.v0) * (s.f0 + s.df * at);
      }
      continue;
    }
    c = _mm512_mul_ps(c, _mm512_add_ps(F0, _mm512_mul_ps(DF, kk)));
    _mm512_mask_storeu_ps(cover + k, static_cast<__mmask16>((1u << m) - 1), c);
  }
}

__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) void cover_flat(const sk__nib_texels& nib,
                                                                              const sk__flat_span& s, float* cover) {
  flat_span16(nib, pair_set_up(nib), s, cover);
}

__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) void cover_flats(const sk__nib_texels& nib,
                                                                               const sk__flat_span* spans,
                                                                               float* const* covers, int count) {
  const PairSetUp on = pair_set_up(nib);
  for (int i = 0; i < count; ++i) flat_span16(nib, on, spans[i], covers[i]);
}

// How a group of columns reads every row of a band.
enum class Reads16 { ones, strided, pairs, edges };

// One row's texels for a group (read as `read` says), blended: the nib's
// value at the group's columns on that row, before the flow.
SK_AVX512 __m512 band_value16(Reads16 read, Strided16 how, const int* top, const int* bottom, int x, __m512i x0,
                              __m512i p, __mmask16 left_out, __mmask16 right_out, __m512 ax, __m512 ay) {
  const __m512i low = _mm512_set1_epi32(0xFFFF);
  __m512 c00, c10, c01, c11;
  __m512i t, b;
  switch (read) {
    case Reads16::ones:
      ones16(top, x, &c00, &c10);
      ones16(bottom, x, &c01, &c11);
      break;
    case Reads16::edges: {
      pairs16(top, bottom, _mm512_add_epi32(p, p), &t, &b);
      const __m512i tl = _mm512_and_si512(t, low), th = _mm512_srli_epi32(t, 16);
      const __m512i bl = _mm512_and_si512(b, low), bh = _mm512_srli_epi32(b, 16);
      c00 = texel16(_mm512_mask_blend_epi32(right_out, tl, th)), c10 = texel16(_mm512_mask_blend_epi32(left_out, th, tl));
      c01 = texel16(_mm512_mask_blend_epi32(right_out, bl, bh)), c11 = texel16(_mm512_mask_blend_epi32(left_out, bh, bl));
      break;
    }
    default:
      if (read == Reads16::strided)
        t = strided_read16(top, x, how), b = strided_read16(bottom, x, how);
      else
        pairs16(top, bottom, _mm512_add_epi32(x0, x0), &t, &b);
      c00 = texel16(_mm512_and_si512(t, low)), c10 = texel16(_mm512_srli_epi32(t, 16));
      c01 = texel16(_mm512_and_si512(b, low)), c11 = texel16(_mm512_srli_epi32(b, 16));
      break;
  }
  const __m512 upper = _mm512_add_ps(c00, _mm512_mul_ps(_mm512_sub_ps(c10, c00), ax));
  const __m512 lower = _mm512_add_ps(c01, _mm512_mul_ps(_mm512_sub_ps(c11, c01), ax));
  return _mm512_add_ps(upper, _mm512_mul_ps(_mm512_sub_ps(lower, upper), ay));
}

// cover_columns_avx2 sixteen columns at a time: each group's columns, their
// weights, their flow and the way their texels are read worked out once,
// then each row of the band reads its own two nib rows.
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) void cover_columns(const sk__nib_texels& nib,
                                                                                 const sk__column_band& band) {
  const PairSetUp on{_mm512_set1_ps(static_cast<float>(nib.w)), _mm512_set1_epi32(nib.w - 2), nib.w,
                     nib.w <= (1 << 19)};
  const __m512 U0 = _mm512_set1_ps(band.u0), DU = _mm512_set1_ps(band.du);
  const __m512 F0 = _mm512_set1_ps(band.f0), DF = _mm512_set1_ps(band.df);
  const __m512i zero = _mm512_setzero_si512();
  const int n = band.n;
  __m512 kk = _mm512_cvtepi32_ps(_mm512_add_epi32(_mm512_set1_epi32(band.first), iota16()));
  for (int k = 0; k < n; k += 16, kk = _mm512_add_ps(kk, _mm512_set1_ps(16.0f))) {
    const __m512 fu = _mm512_sub_ps(_mm512_mul_ps(_mm512_add_ps(U0, _mm512_mul_ps(DU, kk)), on.width),
                                    _mm512_set1_ps(0.5f));
    const int m = std::min(16, n - k);
    Columns16 cols;
    if (!columns16(on, fu, &cols)) {
      for (int r = 0; r < band.rows; ++r)
        for (int j = k; j < k + m; ++j) {
          const float at = static_cast<float>(band.first + j);
          band.cover[r * band.stride + static_cast<size_t>(j)] =
              sk__nib_sample(nib, band.u0 + band.du * at, band.v0s[r]) * (band.f0 + band.df * at);
        }
      continue;
    }
    const __m512i x0 = cols.x0;
    const __mmask16 left_out = cols.left_out, right_out = cols.right_out, out = cols.out;
    const __m512 ax = _mm512_sub_ps(fu, _mm512_cvtepi32_ps(x0));
    const __m512 flow = _mm512_add_ps(F0, _mm512_mul_ps(DF, kk));
    const int x = _mm512_cvtsi512_si32(x0);
    Reads16 read = out ? Reads16::edges : Reads16::pairs;
    Strided16 how = none16;
    if (!out && band.texels == 1 && consecutive16(x0, x))
      read = Reads16::ones;
    else if (!out && band.texels >= 2 && (how = strided_fit16(x0, x, nib.w, band.texels)) != none16)
      read = Reads16::strided;
    const __m512i p = _mm512_min_epi32(_mm512_max_epi32(x0, zero), on.right);
    const auto live = static_cast<__mmask16>((1u << m) - 1);
    for (int r = 0; r < band.rows; ++r) {
      const __m512 c = band_value16(read, how, band.tops[r], band.bottoms[r], x, x0, p, left_out, right_out, ax,
                                    _mm512_set1_ps(band.ays[r]));
      _mm512_mask_storeu_ps(band.cover + r * band.stride + static_cast<size_t>(k), live, _mm512_mul_ps(c, flow));
    }
  }
}

#undef SK_AVX512

}  // namespace

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

bool sk__rows_avx512 = has_avx512();

void sk__stamp_pair_rows_avx512(const sk__nib_texels& nib, const sk__stamp_halves& h, int lo, int hi,
                                const sk__pair_row* rows, int count, const float* rgb) {
  const auto flat = [](float f0, float df) { return df == 0.0f && !(f0 == 0.0f && std::signbit(f0)); };
  if (flat(h.f0[0], h.df[0]) && flat(h.f0[1], h.df[1])) return pair_rows<true>(nib, h, lo, hi, rows, count, rgb);
  pair_rows<false>(nib, h, lo, hi, rows, count, rgb);
}

void sk__nib_cover_flat_avx512(const sk__nib_texels& nib, const sk__flat_span& span, float* cover) {
  cover_flat(nib, span, cover);
}

void sk__nib_cover_flats_avx512(const sk__nib_texels& nib, const sk__flat_span* spans, float* const* covers,
                                int count) {
  cover_flats(nib, spans, covers, count);
}

void sk__nib_cover_columns_avx512(const sk__nib_texels& nib, const sk__column_band& band) { cover_columns(nib, band); }

#else

bool sk__rows_avx512 = false;

void sk__nib_cover_columns_avx512(const sk__nib_texels&, const sk__column_band&) {}

void sk__nib_cover_flat_avx512(const sk__nib_texels&, const sk__flat_span&, float*) {}

void sk__nib_cover_flats_avx512(const sk__nib_texels&, const sk__flat_span*, float* const*, int) {}

void sk__stamp_pair_rows_avx512(const sk__nib_texels&, const sk__stamp_halves&, int, int, const sk__pair_row*, int,
                                const float*) {}

#endif
