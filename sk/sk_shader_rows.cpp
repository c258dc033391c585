#include "sk/sk_shader_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/base/im_assert.h"
#include "sk/sk_shader_rows_avx512.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

typedef uint16_t ushort4 __attribute__((vector_size(8)));

// One pixel: the reference every wider path matches bit for bit.
inline void over_pixel(uint16_t* dst, const uint16_t* src, float alpha) {
  float4 s = sk__rgba16_unpack(src) * alpha;
  sk__rgba16_pack(s + sk__rgba16_unpack(dst) * (1.0f - s[3]), dst);
}

#if defined(__x86_64__)

// SSE2: two pixels per step.
void over_sse2(uint16_t* dst, const uint16_t* src, int n, float alpha) {
  const __m128 scale = _mm_set1_ps(1.0f / 65535.0f), a = _mm_set1_ps(alpha), one = _mm_set1_ps(1.0f);
  const __m128 zero = _mm_setzero_ps(), full = _mm_set1_ps(65535.0f), half = _mm_set1_ps(0.5f);
  const __m128i bias = _mm_set1_epi32(32768), flip = _mm_set1_epi16(static_cast<int16_t>(0x8000));
  const __m128i none = _mm_setzero_si128();
  auto unpack = [&](__m128i v) { return _mm_mul_ps(_mm_cvtepi32_ps(v), scale); };
  auto over = [&](__m128 s, __m128 d) {
    s = _mm_mul_ps(s, a);
    __m128 o = _mm_add_ps(s, _mm_mul_ps(d, _mm_sub_ps(one, _mm_shuffle_ps(s, s, 0xFF))));
    o = _mm_min_ps(_mm_max_ps(o, zero), one);
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(o, full), half));
  };
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
    __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 4 * i));
    __m128i lo = over(unpack(_mm_unpacklo_epi16(sv, none)), unpack(_mm_unpacklo_epi16(dv, none)));
    __m128i hi = over(unpack(_mm_unpackhi_epi16(sv, none)), unpack(_mm_unpackhi_epi16(dv, none)));
    // 0..65535 into 16 bits with the signed pack: shift down, pack, shift back.
    __m128i packed = _mm_packs_epi32(_mm_sub_epi32(lo, bias), _mm_sub_epi32(hi, bias));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), _mm_xor_si128(packed, flip));
  }
  for (; i < n; ++i) over_pixel(dst + 4 * i, src + 4 * i, alpha);
}

// Layer rows stream from memory: the span of the next row or two is
// fetched while this one is blended (a 256-pixel tile row is 1024 values).
constexpr int kAhead = 2048;

// AVX2: four pixels per step.
__attribute__((target("avx2"))) inline __m256 unpack2_avx2(const uint16_t* p) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(v)), _mm256_set1_ps(1.0f / 65535.0f));
}

// Values for the store: round(o * 65535) as 32-bit integers, o clamped to
// 0..1 first unless the caller leaves the clamp to the saturating pack
// that follows (_mm256_packus_epi32 takes anything below 0 to 0 and above
// 65535 to 65535). Unclamped, that is the same for any o not above 32767:
// at or below 0, round(o * 65535) is 0 or less, the conversion's value for
// NaN (INT_MIN) among them; at or above 1 it is 65535 or more.
template <bool Clamp>
__attribute__((target("avx2"), always_inline)) inline __m256i to_u16_avx2(__m256 o) {
  if (Clamp) o = _mm256_min_ps(_mm256_max_ps(o, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
  return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(o, _mm256_set1_ps(65535.0f)), _mm256_set1_ps(0.5f)));
}

// Weights up to this size keep every blend below in -1e4..1e4 (values are
// 0..1): the clamp before the store can go.
constexpr float kPackBound = 16.0f;
inline bool pack_bounded(float w) { return std::fabs(w) <= kPackBound; }

// (A layer at alpha 1 skips the multiplication, which would not change a value.)
template <bool Scaled, bool Clamp>
__attribute__((target("avx2"))) inline __m256i over2_avx2(__m256 s, __m256 d, __m256 a) {
  const __m256 one = _mm256_set1_ps(1.0f);
  if (Scaled) s = _mm256_mul_ps(s, a);
  return to_u16_avx2<Clamp>(_mm256_add_ps(s, _mm256_mul_ps(d, _mm256_sub_ps(one, _mm256_shuffle_ps(s, s, 0xFF)))));
}

// Whether four pixels are all clear (every value 0). Over a clear source
// (at a finite alpha) the destination keeps its values: each comes back
// from its float round trip unchanged, so such pixels are left alone.
__attribute__((target("avx2"))) inline bool clear4(const uint16_t* p) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  return _mm256_testz_si256(v, v);
}

template <bool Scaled, bool Clamp>
__attribute__((target("avx2"))) void over_avx2(uint16_t* dst, const uint16_t* src, int n, float alpha) {
  const __m256 a = _mm256_set1_ps(alpha);
  const bool skip = std::isfinite(alpha);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    _mm_prefetch(reinterpret_cast<const char*>(src + 4 * i + kAhead), _MM_HINT_T0);
    if (skip && clear4(src + 4 * i)) continue;
    __m256i lo = over2_avx2<Scaled, Clamp>(unpack2_avx2(src + 4 * i), unpack2_avx2(dst + 4 * i), a);
    __m256i hi = over2_avx2<Scaled, Clamp>(unpack2_avx2(src + 4 * i + 8), unpack2_avx2(dst + 4 * i + 8), a);
    // The pack works within each 128-bit half: put the pixels back in order.
    __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), _MM_SHUFFLE(3, 1, 2, 0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), packed);
  }
  for (; i < n; ++i) over_pixel(dst + 4 * i, src + 4 * i, alpha);
}
#endif

}  // namespace

#if defined(__x86_64__)
bool sk__rgba16_avx2 = mtl_cpu_has_avx2();
#else
bool sk__rgba16_avx2 = false;
#endif

float4 sk__rgba16_unpack(const uint16_t* p) {
  ushort4 v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_convertvector(v, float4) * (1.0f / 65535.0f);
}

void sk__rgba16_pack(float4 c, uint16_t* p) {
  const float4 zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
  c = mtl_min(mtl_max(c, zero), one);  // NaN goes to 0
  ushort4 v = __builtin_convertvector(__builtin_convertvector(c * 65535.0f + 0.5f, int4), ushort4);
  std::memcpy(p, &v, sizeof v);
}

void sk__rgba16_over(uint16_t* dst, const uint16_t* src, int n, float alpha) {
#if defined(__x86_64__)
  if (sk__rgba16_avx2) {
    if (alpha == 1.0f) return over_avx2<false, false>(dst, src, n, alpha);
    return pack_bounded(alpha) ? over_avx2<true, false>(dst, src, n, alpha) : over_avx2<true, true>(dst, src, n, alpha);
  }
  return over_sse2(dst, src, n, alpha);
#else
  for (int i = 0; i < n; ++i) over_pixel(dst + 4 * i, src + 4 * i, alpha);
#endif
}

// ---- a layer with its stage ------------------------------------------------------

namespace {

inline void staged_pixel(uint16_t* dst, const uint16_t* layer, const uint16_t* stage, float alpha, float so) {
  float4 st = sk__rgba16_unpack(stage) * so;
  float4 c = (st + sk__rgba16_unpack(layer) * (1.0f - st[3])) * alpha;
  sk__rgba16_pack(c + sk__rgba16_unpack(dst) * (1.0f - c[3]), dst);
}

#if defined(__x86_64__)
// The stage's and the layer's weights: any (the store clamps), bounded
// (pack_bounded: the pack clamps), or both 1 (x * 1 is x: no products).
enum class Weights { any, bounded, unit };

template <Weights W>
__attribute__((target("avx2"), always_inline)) inline __m256 staged_colour(const uint16_t* layer,
                                                                           const uint16_t* stage, __m256 alpha,
                                                                           __m256 so) {
  const __m256 one = _mm256_set1_ps(1.0f);
  __m256 st = unpack2_avx2(stage);
  if (W != Weights::unit) st = _mm256_mul_ps(st, so);
  __m256 c = _mm256_add_ps(st, _mm256_mul_ps(unpack2_avx2(layer), _mm256_sub_ps(one, _mm256_shuffle_ps(st, st, 0xFF))));
  return W == Weights::unit ? c : _mm256_mul_ps(c, alpha);
}

template <Weights W>
__attribute__((target("avx2"))) inline __m256i staged2_avx2(const uint16_t* dst, const uint16_t* layer,
                                                           const uint16_t* stage, __m256 alpha, __m256 so) {
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 c = staged_colour<W>(layer, stage, alpha, so);
  return to_u16_avx2<W == Weights::any>(
      _mm256_add_ps(c, _mm256_mul_ps(unpack2_avx2(dst), _mm256_sub_ps(one, _mm256_shuffle_ps(c, c, 0xFF)))));
}

// staged2_avx2 over a destination of 0: c + 0 * (1 - c.a) is c for a
// finite c (a zero's sign aside, which the clamp drops), so the
// destination is neither read nor blended.
template <Weights W>
__attribute__((target("avx2"))) inline __m256i staged2_clear_avx2(const uint16_t* layer, const uint16_t* stage,
                                                                 __m256 alpha, __m256 so) {
  return to_u16_avx2<W == Weights::any>(staged_colour<W>(layer, stage, alpha, so));
}

template <Weights W>
__attribute__((target("avx2"))) void staged_clear_avx2(uint16_t* dst, const uint16_t* layer, const uint16_t* stage,
                                                       int n, float alpha, float so) {
  const __m256 a = _mm256_set1_ps(alpha), s = _mm256_set1_ps(so);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    auto* out = reinterpret_cast<__m256i*>(dst + 4 * i);
    if (clear4(layer + 4 * i) && clear4(stage + 4 * i)) {  // 0 over 0
      _mm256_storeu_si256(out, _mm256_setzero_si256());
      continue;
    }
    __m256i lo = staged2_clear_avx2<W>(layer + 4 * i, stage + 4 * i, a, s);
    __m256i hi = staged2_clear_avx2<W>(layer + 4 * i + 8, stage + 4 * i + 8, a, s);
    _mm256_storeu_si256(out, _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), _MM_SHUFFLE(3, 1, 2, 0)));
  }
  for (; i < n; ++i) {
    std::memset(dst + 4 * i, 0, 4 * sizeof(uint16_t));
    staged_pixel(dst + 4 * i, layer + 4 * i, stage + 4 * i, alpha, so);
  }
}

template <Weights W>
__attribute__((target("avx2"))) void staged_avx2(uint16_t* dst, const uint16_t* layer, const uint16_t* stage, int n,
                                                 float alpha, float so) {
  const __m256 a = _mm256_set1_ps(alpha), s = _mm256_set1_ps(so);
  const bool skip = std::isfinite(alpha) && std::isfinite(so);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    if (skip && clear4(layer + 4 * i) && clear4(stage + 4 * i)) continue;  // nothing over dst
    __m256i lo = staged2_avx2<W>(dst + 4 * i, layer + 4 * i, stage + 4 * i, a, s);
    __m256i hi = staged2_avx2<W>(dst + 4 * i + 8, layer + 4 * i + 8, stage + 4 * i + 8, a, s);
    __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), _MM_SHUFFLE(3, 1, 2, 0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), packed);
  }
  for (; i < n; ++i) staged_pixel(dst + 4 * i, layer + 4 * i, stage + 4 * i, alpha, so);
}

// Which weights alpha and the stage's opacity are.
Weights weights(float alpha, float so) {
  if (alpha == 1.0f && so == 1.0f) return Weights::unit;
  return pack_bounded(alpha) && pack_bounded(so) ? Weights::bounded : Weights::any;
}
#endif

}  // namespace

void sk__rgba16_over_staged(uint16_t* dst, const uint16_t* layer, const uint16_t* stage, int n, float alpha,
                            float stage_opacity) {
#if defined(__x86_64__)
  if (sk__rgba16_avx2) {
    switch (weights(alpha, stage_opacity)) {
      case Weights::unit: return staged_avx2<Weights::unit>(dst, layer, stage, n, alpha, stage_opacity);
      case Weights::bounded: return staged_avx2<Weights::bounded>(dst, layer, stage, n, alpha, stage_opacity);
      case Weights::any: return staged_avx2<Weights::any>(dst, layer, stage, n, alpha, stage_opacity);
    }
  }
#endif
  for (int i = 0; i < n; ++i) staged_pixel(dst + 4 * i, layer + 4 * i, stage + 4 * i, alpha, stage_opacity);
}

void sk__rgba16_staged_onto_clear(uint16_t* dst, const uint16_t* layer, const uint16_t* stage, int n, float alpha,
                                  float stage_opacity) {
#if defined(__x86_64__)
  // Only finite weights keep c finite (layer and stage values always are).
  if (sk__rgba16_avx2 && std::isfinite(alpha) && std::isfinite(stage_opacity)) {
    switch (weights(alpha, stage_opacity)) {
      case Weights::unit: return staged_clear_avx2<Weights::unit>(dst, layer, stage, n, alpha, stage_opacity);
      case Weights::bounded: return staged_clear_avx2<Weights::bounded>(dst, layer, stage, n, alpha, stage_opacity);
      case Weights::any: return staged_clear_avx2<Weights::any>(dst, layer, stage, n, alpha, stage_opacity);
    }
  }
#endif
  std::memset(dst, 0, size_t{4} * sizeof(uint16_t) * static_cast<size_t>(n));
  sk__rgba16_over_staged(dst, layer, stage, n, alpha, stage_opacity);
}

// ---- stamps over rgba16 ---------------------------------------------------------

namespace {

inline void stamp_pixel(uint16_t* dst, float cover, const float* rgb0, const float* drgb, float k) {
  float4 src = mtl_saturate(float4{rgb0[0] + drgb[0] * k, rgb0[1] + drgb[1] * k, rgb0[2] + drgb[2] * k, 1.0f} * cover);
  sk__rgba16_pack(src + sk__rgba16_unpack(dst) * (1.0f - src[3]), dst);
}

#if defined(__x86_64__)
// Two pixels, k and k + 1: the clamped colour over the destination,
// converted for the store.
__attribute__((target("avx2"))) inline __m256i stamp_pair_avx2(const uint16_t* dst, const float* cover, __m256 rgb0,
                                                              __m256 drgb, float k) {
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
  const __m256 kk = _mm256_set_m128(_mm_set1_ps(k + 1.0f), _mm_set1_ps(k));
  const __m256 c = _mm256_set_m128(_mm_set1_ps(cover[1]), _mm_set1_ps(cover[0]));
  __m256 src = _mm256_mul_ps(_mm256_add_ps(rgb0, _mm256_mul_ps(drgb, kk)), c);
  src = _mm256_min_ps(_mm256_max_ps(src, zero), one);
  return to_u16_avx2<false>(  // 0 <= o <= 2
      _mm256_add_ps(src, _mm256_mul_ps(unpack2_avx2(dst), _mm256_sub_ps(one, _mm256_shuffle_ps(src, src, 0xFF)))));
}

// One channel of eight pixels over the destination's: src + d * (1 - a),
// as stamp_pair_avx2 works each value out with one colour along the span
// (drgb is 0: rgb0 + drgb * k is rgb0, give or take the sign of a zero,
// which the clamp drops).
__attribute__((target("avx2"), always_inline)) inline __m256i plain_channel8(__m256 src, __m256i d, __m256 ia) {
  const __m256 unpacked = _mm256_mul_ps(_mm256_cvtepi32_ps(d), _mm256_set1_ps(1.0f / 65535.0f));
  return to_u16_avx2<false>(_mm256_add_ps(src, _mm256_mul_ps(unpacked, ia)));  // 0 <= o <= 2
}

// Two channels of eight pixels (lanes 0 1 4 5 | 2 3 6 7), saturated to 16
// bits and interleaved: the 32-bit words of pixels 0 1 4 5 | 2 3 6 7.
__attribute__((target("avx2"), always_inline)) inline __m256i interleave8(__m256i a, __m256i b) {
  const __m256i order = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3, 10,
                                         11, 4, 5, 12, 13, 6, 7, 14, 15);
  return _mm256_shuffle_epi8(_mm256_packus_epi32(a, b), order);
}

__attribute__((target("avx2"), always_inline)) inline __m256 clamp01(__m256 v) {
  return _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
}

// Words 0 and 2 (odd: 1 and 3) of each 128-bit half of x, then of y.
template <bool Odd>
__attribute__((target("avx2"), always_inline)) inline __m256i words(__m256i x, __m256i y) {
  constexpr int kPick = Odd ? _MM_SHUFFLE(3, 1, 3, 1) : _MM_SHUFFLE(2, 0, 2, 0);
  return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(x), _mm256_castsi256_ps(y), kPick));
}

// stamp_pair_avx2 in one colour eight pixels at a time, one channel a vector: the lanes
// hold pixels 0 1 4 5 | 2 3 6 7, the order in which the row's two 256-bit
// reads (pixels 0..3 and 4..7, `lo` and `hi`) come apart, and the pixels go
// back together from the same order into them. Each value takes the same
// operations in the same order as there.
__attribute__((target("avx2"), always_inline)) inline void plain8_values(__m256i* lo, __m256i* hi, __m256 c,
                                                                         __m256 r, __m256 g, __m256 b) {
  c = _mm256_permutevar8x32_ps(c, _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
  const __m256 a = clamp01(c);  // the colour's alpha is 1, and 1 * c is c
  const __m256 ia = _mm256_sub_ps(_mm256_set1_ps(1.0f), a);
  const __m256 sr = clamp01(_mm256_mul_ps(r, c)), sg = clamp01(_mm256_mul_ps(g, c)), sb = clamp01(_mm256_mul_ps(b, c));
  const __m256i low = _mm256_set1_epi32(0xFFFF);
  const __m256i lo_rb = _mm256_and_si256(*lo, low), hi_rb = _mm256_and_si256(*hi, low);
  const __m256i lo_ga = _mm256_srli_epi32(*lo, 16), hi_ga = _mm256_srli_epi32(*hi, 16);
  const __m256i rg = interleave8(plain_channel8(sr, words<false>(lo_rb, hi_rb), ia),
                                 plain_channel8(sg, words<false>(lo_ga, hi_ga), ia));
  const __m256i ba = interleave8(plain_channel8(sb, words<true>(lo_rb, hi_rb), ia),
                                 plain_channel8(a, words<true>(lo_ga, hi_ga), ia));
  *lo = _mm256_unpacklo_epi32(rg, ba), *hi = _mm256_unpackhi_epi32(rg, ba);
}

__attribute__((target("avx2"), always_inline)) inline void plain8_avx2(uint16_t* dst, __m256 c, __m256 r, __m256 g,
                                                                       __m256 b) {
  auto* p = reinterpret_cast<__m256i*>(dst);
  __m256i lo = _mm256_loadu_si256(p), hi = _mm256_loadu_si256(p + 1);
  plain8_values(&lo, &hi, c, r, g, b);
  _mm256_storeu_si256(p, lo);
  _mm256_storeu_si256(p + 1, hi);
}

// plain8_avx2 on the first m pixels (0 < m < 8) alone: the others are
// neither read nor written. Each pixel's values are its own, so the m
// pixels store what eight would.
__attribute__((target("avx2"), always_inline)) inline void plain_part8_avx2(uint16_t* dst, int m, __m256 c, __m256 r,
                                                                            __m256 g, __m256 b) {
  auto* p = reinterpret_cast<long long*>(dst);
  const __m256i count = _mm256_set1_epi64x(m);
  const __m256i in_lo = _mm256_cmpgt_epi64(count, _mm256_setr_epi64x(0, 1, 2, 3));
  const __m256i in_hi = _mm256_cmpgt_epi64(count, _mm256_setr_epi64x(4, 5, 6, 7));
  __m256i lo = _mm256_maskload_epi64(p, in_lo), hi = _mm256_maskload_epi64(p + 4, in_hi);
  plain8_values(&lo, &hi, c, r, g, b);
  _mm256_maskstore_epi64(p, in_lo, lo);
  _mm256_maskstore_epi64(p + 4, in_hi, hi);
}

// Pixels at coverage 0 (either sign) under a finite colour keep their
// values (src is 0, and each value comes back from its float round trip):
// groups of them are left alone. A last group of fewer than eight reads
// only its own coverage and pixels.
__attribute__((target("avx2"))) void stamp_plain_avx2(uint16_t* dst, const float* cover, const float* rgb0, int n) {
  const bool skip = std::isfinite(rgb0[0]) && std::isfinite(rgb0[1]) && std::isfinite(rgb0[2]);
  const __m256 r = _mm256_set1_ps(rgb0[0]), g = _mm256_set1_ps(rgb0[1]), b = _mm256_set1_ps(rgb0[2]);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 c = _mm256_loadu_ps(cover + i);
    if (skip && _mm256_movemask_ps(_mm256_cmp_ps(c, _mm256_setzero_ps(), _CMP_NEQ_UQ)) == 0) continue;
    plain8_avx2(dst + 4 * i, c, r, g, b);
  }
  if (i == n) return;
  const __m256 c = _mm256_maskload_ps(cover + i, _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i),
                                                                    _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
  if (skip && _mm256_movemask_ps(_mm256_cmp_ps(c, _mm256_setzero_ps(), _CMP_NEQ_UQ)) == 0) return;
  plain_part8_avx2(dst + 4 * i, n - i, c, r, g, b);
}

__attribute__((target("avx2"))) void stamp_over_avx2(uint16_t* dst, const float* cover, const float* rgb0,
                                                     const float* drgb, int first, int n) {
  if (drgb[0] == 0.0f && drgb[1] == 0.0f && drgb[2] == 0.0f) return stamp_plain_avx2(dst, cover, rgb0, n);
  const __m256 c0 = _mm256_setr_ps(rgb0[0], rgb0[1], rgb0[2], 1.0f, rgb0[0], rgb0[1], rgb0[2], 1.0f);
  const __m256 dc = _mm256_setr_ps(drgb[0], drgb[1], drgb[2], 0.0f, drgb[0], drgb[1], drgb[2], 0.0f);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const float k = static_cast<float>(first + i);
    __m256i lo = stamp_pair_avx2(dst + 4 * i, cover + i, c0, dc, k);
    __m256i hi = stamp_pair_avx2(dst + 4 * i + 8, cover + i + 2, c0, dc, k + 2.0f);
    __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), _MM_SHUFFLE(3, 1, 2, 0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), packed);
  }
  for (; i < n; ++i) stamp_pixel(dst + 4 * i, cover[i], rgb0, drgb, static_cast<float>(first + i));
}
#endif

}  // namespace

void sk__stamp_over_row(uint16_t* dst, const float* cover, const float* rgb0, const float* drgb, int first, int n) {
#if defined(__x86_64__)
  if (sk__rgba16_avx2) return stamp_over_avx2(dst, cover, rgb0, drgb, first, n);
#endif
  for (int i = 0; i < n; ++i) stamp_pixel(dst + 4 * i, cover[i], rgb0, drgb, static_cast<float>(first + i));
}

// ---- nib coverage -----------------------------------------------------------------

namespace {

float nib_at(const sk__nib_texels& nib, int x, int y) {
  x = std::clamp(x, 0, nib.w - 1), y = std::clamp(y, 0, nib.h - 1);
  uint16_t v;
  std::memcpy(&v, nib.texels + static_cast<size_t>(y) * nib.row + static_cast<size_t>(x) * 2, 2);
  return v * (1.0f / 65535.0f);
}

// Beyond the texture (and for NaN) the clamp takes the edge texel.
int nib_floor(float v) {
  return v > -1e6f && v < 1e6f ? static_cast<int>(std::floor(v)) : (v > 0 ? 1 << 20 : -(1 << 20));
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) inline __m256 texel(__m256i t) {
  return _mm256_mul_ps(_mm256_cvtepi32_ps(t), _mm256_set1_ps(1.0f / 65535.0f));
}

// Eight 32-bit reads from each of two rows at the same byte offsets: scalar
// reads put together, which take a fraction of the time of the gather
// instruction on CPUs that run it in microcode.
__attribute__((target("avx2"), always_inline)) inline void pairs8(const int* top, const int* bottom, __m256i at,
                                                                  __m256i* t, __m256i* b) {
  alignas(32) int32_t i[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(i), at);
  auto read = [](const int* row, int32_t offset) {
    int v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(row) + offset, 4);
    return v;
  };
  *t = _mm256_setr_epi32(read(top, i[0]), read(top, i[1]), read(top, i[2]), read(top, i[3]), read(top, i[4]),
                         read(top, i[5]), read(top, i[6]), read(top, i[7]));
  *b = _mm256_setr_epi32(read(bottom, i[0]), read(bottom, i[1]), read(bottom, i[2]), read(bottom, i[3]),
                         read(bottom, i[4]), read(bottom, i[5]), read(bottom, i[6]), read(bottom, i[7]));
}

// Eight pixels whose 2 x 2 texels all lie inside the nib; false (nothing
// written) when any does not.
__attribute__((target("avx2"))) bool cover8_avx2(const sk__nib_texels& nib, __m256 u, __m256 v, __m256 f,
                                                 float* cover) {
  const __m256 half = _mm256_set1_ps(0.5f), lo = _mm256_set1_ps(-1e6f), hi = _mm256_set1_ps(1e6f);
  __m256 fu = _mm256_sub_ps(_mm256_mul_ps(u, _mm256_set1_ps(static_cast<float>(nib.w))), half);
  __m256 fv = _mm256_sub_ps(_mm256_mul_ps(v, _mm256_set1_ps(static_cast<float>(nib.h))), half);
  __m256 ok = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(fu, lo, _CMP_GT_OQ), _mm256_cmp_ps(fu, hi, _CMP_LT_OQ)),
                            _mm256_and_ps(_mm256_cmp_ps(fv, lo, _CMP_GT_OQ), _mm256_cmp_ps(fv, hi, _CMP_LT_OQ)));
  if (_mm256_movemask_ps(ok) != 0xFF) return false;
  __m256 flu = _mm256_floor_ps(fu), flv = _mm256_floor_ps(fv);
  __m256i x0 = _mm256_cvttps_epi32(flu), y0 = _mm256_cvttps_epi32(flv);
  const __m256i zero = _mm256_setzero_si256();
  __m256i out = _mm256_or_si256(_mm256_cmpgt_epi32(zero, x0), _mm256_cmpgt_epi32(zero, y0));
  out = _mm256_or_si256(out, _mm256_cmpgt_epi32(x0, _mm256_set1_epi32(nib.w - 2)));
  out = _mm256_or_si256(out, _mm256_cmpgt_epi32(y0, _mm256_set1_epi32(nib.h - 2)));
  if (!_mm256_testz_si256(out, out)) return false;
  __m256 ax = _mm256_sub_ps(fu, _mm256_cvtepi32_ps(x0)), ay = _mm256_sub_ps(fv, _mm256_cvtepi32_ps(y0));
  // Both texels of a row in one 32-bit read: the low half left, the high right.
  __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(y0, _mm256_set1_epi32(static_cast<int>(nib.row))),
                                _mm256_add_epi32(x0, x0));
  const auto* base = reinterpret_cast<const int*>(nib.texels);
  __m256i top, bottom;
  pairs8(base, reinterpret_cast<const int*>(nib.texels + nib.row), at, &top, &bottom);
  const __m256i low = _mm256_set1_epi32(0xFFFF);
  __m256 c00 = texel(_mm256_and_si256(top, low)), c10 = texel(_mm256_srli_epi32(top, 16));
  __m256 c01 = texel(_mm256_and_si256(bottom, low)), c11 = texel(_mm256_srli_epi32(bottom, 16));
  __m256 t = _mm256_add_ps(c00, _mm256_mul_ps(_mm256_sub_ps(c10, c00), ax));
  __m256 b = _mm256_add_ps(c01, _mm256_mul_ps(_mm256_sub_ps(c11, c01), ax));
  __m256 c = _mm256_add_ps(t, _mm256_mul_ps(_mm256_sub_ps(b, t), ay));
  _mm256_storeu_ps(cover, _mm256_mul_ps(c, f));
  return true;
}

// The texel pairs of eight columns x + s * lane of a row, for s = 2 or 4 (a
// stamp a half or a quarter as wide as the nib: `stride`), from the row's
// 32-bit words: one vector read, or two with every other word picked out.
// The same values as pairs8; false (nothing read) for other columns, or
// when the reads would pass the row's last texel.
__attribute__((target("avx2"), always_inline)) inline __m256i read32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Words 0, 2, 4 and 6 (odd: 1, 3, 5 and 7) of each of two reads, in order.
template <bool Odd = false>
__attribute__((target("avx2"), always_inline)) inline __m256i even_words(__m256i lo, __m256i hi) {
  constexpr int kPick = Odd ? _MM_SHUFFLE(3, 1, 3, 1) : _MM_SHUFFLE(2, 0, 2, 0);
  const __m256 w4 = _mm256_shuffle_ps(_mm256_castsi256_ps(lo), _mm256_castsi256_ps(hi), kPick);
  return _mm256_permute4x64_epi64(_mm256_castps_si256(w4), _MM_SHUFFLE(3, 1, 2, 0));
}

__attribute__((target("avx2"), always_inline)) inline bool strided_pairs8(const int* top, const int* bottom, __m256i x0,
                                                                         int w, int stride, __m256i* t, __m256i* b) {
  const int x = _mm256_cvtsi256_si32(x0);
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), at = _mm256_set1_epi32(x);
  const auto* t8 = reinterpret_cast<const uint8_t*>(top) + 2 * static_cast<size_t>(x);
  const auto* b8 = reinterpret_cast<const uint8_t*>(bottom) + 2 * static_cast<size_t>(x);
  if (stride == 2) {
    if (x + 16 > w || _mm256_movemask_epi8(_mm256_cmpeq_epi32(x0, _mm256_add_epi32(at, _mm256_add_epi32(lane, lane)))) != -1)
      return false;
    *t = read32(t8), *b = read32(b8);
    return true;
  }
  if (x + 30 > w || _mm256_movemask_epi8(_mm256_cmpeq_epi32(x0, _mm256_add_epi32(at, _mm256_slli_epi32(lane, 2)))) != -1)
    return false;
  if (x + 32 <= w) {
    *t = even_words(read32(t8), read32(t8 + 32)), *b = even_words(read32(b8), read32(b8 + 32));
    return true;
  }
  if (x < 2) return false;
  // The last pair ends at most a word short of the row's end: the reads
  // start a word earlier, and the pairs are their odd words.
  *t = even_words<true>(read32(t8 - 4), read32(t8 + 28)), *b = even_words<true>(read32(b8 - 4), read32(b8 + 28));
  return true;
}

// The left and right texels of lanes whose pair was read at column
// clamp(x0, 0, w - 2): beyond the left edge both are the pair's left
// texel, beyond the right edge both its right one.
__attribute__((target("avx2"), always_inline)) inline void edge_texels(__m256i pair, __m256i left_out,
                                                                     __m256i right_out, __m256* l, __m256* r) {
  const __m256i low = _mm256_set1_epi32(0xFFFF);
  const __m256i lo16 = _mm256_and_si256(pair, low), hi16 = _mm256_srli_epi32(pair, 16);
  *l = texel(_mm256_blendv_epi8(lo16, hi16, right_out));
  *r = texel(_mm256_blendv_epi8(hi16, lo16, left_out));
}

// The nib columns fu = u * w - 0.5 at span pixels kk, as every path here
// works them out.
__attribute__((target("avx2"), always_inline)) inline __m256 columns(__m256 U0, __m256 DU, __m256 kk, __m256 width) {
  return _mm256_sub_ps(_mm256_mul_ps(_mm256_add_ps(U0, _mm256_mul_ps(DU, kk)), width), _mm256_set1_ps(0.5f));
}

// What every upright row of a nib takes from it (cover_flat_avx2).
struct FlatNib {
  __m256 width, lo, hi;
  __m256i right;
  // A column pair inside the nib (x0 from 0 to w - 2) is a finite column
  // well inside -1e6 .. 1e6 (NaN and columns beyond int convert to
  // INT_MIN, outside): only groups reaching beyond an edge need that check.
  bool narrow;
  __attribute__((target("avx2"), always_inline)) explicit FlatNib(const sk__nib_texels& nib)
      : width(_mm256_set1_ps(static_cast<float>(nib.w))),
        lo(_mm256_set1_ps(-1e6f)),
        hi(_mm256_set1_ps(1e6f)),
        right(_mm256_set1_epi32(nib.w - 2)),
        narrow(nib.w <= (1 << 19)) {}
};

// Whether a row takes cover_flat_avx2.
inline bool flat_row(float dv, int first, int n) { return dv == 0.0f && std::abs(first) < (1 << 22) && n < (1 << 22); }

// The nib's bilinear value (before the flow) at eight columns fu on nib
// rows top and bottom, weighted ay between them: rows beyond the nib are
// its edge rows, as the clamp reads them. False (nothing stored) where a
// lane's column is not a number or lies far off: the caller reads those
// pixels one at a time. Every lane's value is its own, and every read
// stays in the nib whatever the lanes hold.
__attribute__((target("avx2"), always_inline)) inline bool flat_group8(const sk__nib_texels& nib, const FlatNib& on,
                                                                      const int* top, const int* bottom, __m256 fu,
                                                                      __m256 ay, int stride, __m256* value) {
  const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i zero = _mm256_setzero_si256(), low = _mm256_set1_epi32(0xFFFF);
  const __m256i x0 = _mm256_cvttps_epi32(_mm256_floor_ps(fu));
  const __m256i out = _mm256_or_si256(_mm256_cmpgt_epi32(zero, x0), _mm256_cmpgt_epi32(x0, on.right));
  const bool inside = on.narrow && _mm256_testz_si256(out, out);
  if (!inside) {
    const __m256 ok = _mm256_and_ps(_mm256_cmp_ps(fu, on.lo, _CMP_GT_OQ), _mm256_cmp_ps(fu, on.hi, _CMP_LT_OQ));
    if (_mm256_movemask_ps(ok) != 0xFF || (!_mm256_testz_si256(out, out) && nib.w < 2)) return false;
  }
  const __m256 ax = _mm256_sub_ps(fu, _mm256_cvtepi32_ps(x0));
  __m256i t, b;
  __m256 c00, c10, c01, c11;
  const int x = _mm256_cvtsi256_si32(x0);
  const bool within = inside || _mm256_testz_si256(out, out);
  if (within && stride == 1 &&
      _mm256_movemask_epi8(_mm256_cmpeq_epi32(x0, _mm256_add_epi32(_mm256_set1_epi32(x), step))) == -1) {
    // Columns x .. x + 7, one texel a pixel (a stamp as wide as the nib):
    // nine texels of each row in two reads, the same values as the pairs.
    const auto* t16 = reinterpret_cast<const uint8_t*>(top) + 2 * static_cast<size_t>(x);
    const auto* b16 = reinterpret_cast<const uint8_t*>(bottom) + 2 * static_cast<size_t>(x);
    c00 = texel(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t16))));
    c10 = texel(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t16 + 2))));
    c01 = texel(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b16))));
    c11 = texel(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b16 + 2))));
  } else if (within) {
    // Both texels of a row in one 32-bit read: the low half left, the high right.
    if (stride < 2 || !strided_pairs8(top, bottom, x0, nib.w, stride, &t, &b))
      pairs8(top, bottom, _mm256_add_epi32(x0, x0), &t, &b);
    c00 = texel(_mm256_and_si256(t, low)), c10 = texel(_mm256_srli_epi32(t, 16));
    c01 = texel(_mm256_and_si256(b, low)), c11 = texel(_mm256_srli_epi32(b, 16));
  } else {
    // A group reaching beyond an edge column: the pair at column
    // clamp(x0, 0, w - 2); a lane beyond the left edge takes its left
    // texel twice, beyond the right edge its right one (the clamp's edge
    // texel).
    const __m256i p = _mm256_min_epi32(_mm256_max_epi32(x0, zero), on.right);
    pairs8(top, bottom, _mm256_add_epi32(p, p), &t, &b);
    const __m256i left_out = _mm256_cmpgt_epi32(zero, x0), right_out = _mm256_cmpgt_epi32(x0, on.right);
    edge_texels(t, left_out, right_out, &c00, &c10);
    edge_texels(b, left_out, right_out, &c01, &c11);
  }
  const __m256 upper = _mm256_add_ps(c00, _mm256_mul_ps(_mm256_sub_ps(c10, c00), ax));
  const __m256 lower = _mm256_add_ps(c01, _mm256_mul_ps(_mm256_sub_ps(c11, c01), ax));
  *value = _mm256_add_ps(upper, _mm256_mul_ps(_mm256_sub_ps(lower, upper), ay));
  return true;
}

// The nib rows a v reads (beyond the nib, its edge rows) and its weight
// between them.
struct NibRows {
  const int* top;
  const int* bottom;
  float ay;
};

// nib_rows with the nib's fields read once: a loop whose stores go through
// may-alias vectors would otherwise read them again after every store.
struct NibRowsOf {
  const uint8_t* texels;
  size_t row;
  int h;
  float height;
  explicit NibRowsOf(const sk__nib_texels& nib)
      : texels(nib.texels), row(nib.row), h(nib.h), height(static_cast<float>(nib.h)) {}
  NibRows operator()(float v0) const {
    const float fv = v0 * height - 0.5f;
    const int y0 = nib_floor(fv);
    return {reinterpret_cast<const int*>(texels + static_cast<size_t>(std::clamp(y0, 0, h - 1)) * row),
            reinterpret_cast<const int*>(texels + static_cast<size_t>(std::clamp(y0 + 1, 0, h - 1)) * row),
            fv - static_cast<float>(y0)};
  }
};

inline NibRows nib_rows(const sk__nib_texels& nib, float v0) { return NibRowsOf(nib)(v0); }

// The texels that columns stepping du a pixel step by, where whole groups
// of them may be read at once: 1 (a stamp as wide as the nib), 2 or 4
// (strided_pairs8); 0 for any other step. Only which reads are tried
// hangs on it, never a value.
inline int column_stride(const sk__nib_texels& nib, float du) {
  const float texels = du * static_cast<float>(nib.w);
  if (texels > 0.5f && texels < 1.5f) return 1;
  if (texels > 1.5f && texels < 2.5f) return 2;
  return texels > 3.5f && texels < 4.5f ? 4 : 0;
}

// A row along which v stays put (an upright stamp's span: dv is 0, so v0 +
// dv * k is v0 at every pixel, and so are the nib rows and their weight):
// the two nib rows are found once, each pixel works out only its columns.
// Pixel numbers must stay whole here (below 2^23): adding 8 then gives each
// exactly, as its own conversion does.
__attribute__((target("avx2"), always_inline)) inline void cover_flat_avx2(const sk__nib_texels& nib,
                                                                          const FlatNib& on, float u0, float du,
                                                                          float v0, float f0, float df, int first,
                                                                          int n, float* cover) {
  const NibRows rows = nib_rows(nib, v0);
  const __m256 ay = _mm256_set1_ps(rows.ay);
  const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256 U0 = _mm256_set1_ps(u0), DU = _mm256_set1_ps(du), F0 = _mm256_set1_ps(f0), DF = _mm256_set1_ps(df);
  const int stride = column_stride(nib, du);
  __m256 kk = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(first), step));
  for (int k = 0; k < n; k += 8, kk = _mm256_add_ps(kk, _mm256_set1_ps(8.0f))) {
    // A last group of fewer than eight is the span's last eight pixels
    // where it has eight (each lane's value is its own: those before come
    // out as they did), else it goes on past the span in the lanes beyond;
    // either way its columns still step evenly and take the wide reads, and
    // the first keeps its lanes off a column beyond the span's last.
    if (n - k < 8 && n >= 8) {
      k = n - 8;
      kk = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(first + k), step));
    }
    const int m = std::min(8, n - k);
    __m256 c;
    if (!flat_group8(nib, on, rows.top, rows.bottom, columns(U0, DU, kk, on.width), ay, stride, &c)) {
      for (int j = k; j < k + m; ++j) {
        const float at = static_cast<float>(first + j);
        cover[j] = sk__nib_sample(nib, u0 + du * at, v0) * (f0 + df * at);
      }
      continue;
    }
    c = _mm256_mul_ps(c, _mm256_add_ps(F0, _mm256_mul_ps(DF, kk)));
    if (m == 8)
      _mm256_storeu_ps(cover + k, c);
    else
      _mm256_maskstore_ps(cover + k, _mm256_cmpgt_epi32(_mm256_set1_epi32(m), step), c);
  }
}

// cover_flat_avx2 sixteen pixels at a time (AVX-512), the nib rows found here.
inline void cover_flat_avx512(const sk__nib_texels& nib, float u0, float du, float v0, float f0, float df, int first,
                              int n, float* cover) {
  const NibRows rows = nib_rows(nib, v0);
  const sk__flat_span span{rows.top, rows.bottom, rows.ay, column_stride(nib, du), u0, du, v0, f0, df, first, n};
  sk__nib_cover_flat_avx512(nib, span, cover);
}

__attribute__((target("avx2"))) void cover_row_avx2(const sk__nib_texels& nib, float u0, float du, float v0,
                                                    float dv, float f0, float df, int first, int n, float* cover) {
  if (flat_row(dv, first, n)) {
    if (sk__rows_avx512) return cover_flat_avx512(nib, u0, du, v0, f0, df, first, n, cover);
    return cover_flat_avx2(nib, FlatNib(nib), u0, du, v0, f0, df, first, n, cover);
  }
  const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256 U0 = _mm256_set1_ps(u0), DU = _mm256_set1_ps(du), V0 = _mm256_set1_ps(v0), DV = _mm256_set1_ps(dv);
  const __m256 F0 = _mm256_set1_ps(f0), DF = _mm256_set1_ps(df);
  const __m256i last = _mm256_set1_epi32(first + n - 1);
  for (int k = 0; k < n; k += 8) {
    // A last group of fewer than eight repeats its last pixel in the lanes beyond.
    __m256 kk = _mm256_cvtepi32_ps(_mm256_min_epi32(_mm256_add_epi32(_mm256_set1_epi32(first + k), step), last));
    __m256 u = _mm256_add_ps(U0, _mm256_mul_ps(DU, kk)), v = _mm256_add_ps(V0, _mm256_mul_ps(DV, kk));
    __m256 f = _mm256_add_ps(F0, _mm256_mul_ps(DF, kk));
    alignas(32) float group[8];
    const int m = std::min(8, n - k);
    if (cover8_avx2(nib, u, v, f, group)) {
      std::memcpy(cover + k, group, sizeof(float) * m);
      continue;
    }
    for (int j = k; j < k + m; ++j) {
      const float at = static_cast<float>(first + j);
      cover[j] = sk__nib_sample(nib, u0 + du * at, v0 + dv * at) * (f0 + df * at);
    }
  }
}

// cover_flat_avx2 for rows that share their columns (u0, du, f0, df,
// first, n), each with its own v0: each group's columns, their weights,
// their flow and the way their texels are read are worked out once, then
// each row reads its own two nib rows. Every value takes the same
// operations as there, so each row stores what cover_flat_avx2 stores.
__attribute__((target("avx2"))) void cover_columns_avx2(const sk__nib_texels& nib, float u0, float du, float f0,
                                                        float df, int first, int n, const float* v0s, int rows,
                                                        float* cover, size_t stride) {
  if (sk__rows_avx512) {
    sk__column_band band{u0, du, f0, df, first, n, column_stride(nib, du), {}, {}, {}, v0s, rows, cover, stride};
    for (int r = 0; r < rows; ++r) {
      const NibRows at = nib_rows(nib, v0s[r]);
      band.tops[r] = at.top, band.bottoms[r] = at.bottom, band.ays[r] = at.ay;
    }
    return sk__nib_cover_columns_avx512(nib, band);
  }
  const FlatNib on(nib);
  const int* tops[kNibColumnRows];
  const int* bottoms[kNibColumnRows];
  __m256 ays[kNibColumnRows];
  for (int r = 0; r < rows; ++r) {
    const NibRows at = nib_rows(nib, v0s[r]);
    tops[r] = at.top, bottoms[r] = at.bottom, ays[r] = _mm256_set1_ps(at.ay);
  }
  const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256 U0 = _mm256_set1_ps(u0), DU = _mm256_set1_ps(du), F0 = _mm256_set1_ps(f0), DF = _mm256_set1_ps(df);
  const __m256i zero = _mm256_setzero_si256(), low = _mm256_set1_epi32(0xFFFF);
  const int texels = column_stride(nib, du);
  enum Read { ones, twos, fours, pairs, edges };
  __m256 kk = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(first), step));
  for (int k = 0; k < n; k += 8, kk = _mm256_add_ps(kk, _mm256_set1_ps(8.0f))) {
    const __m256 fu = columns(U0, DU, kk, on.width);
    const int m = std::min(8, n - k);
    const __m256i x0 = _mm256_cvttps_epi32(_mm256_floor_ps(fu));
    const __m256i out = _mm256_or_si256(_mm256_cmpgt_epi32(zero, x0), _mm256_cmpgt_epi32(x0, on.right));
    const bool inside = on.narrow && _mm256_testz_si256(out, out);
    if (!inside) {
      const __m256 ok = _mm256_and_ps(_mm256_cmp_ps(fu, on.lo, _CMP_GT_OQ), _mm256_cmp_ps(fu, on.hi, _CMP_LT_OQ));
      if (_mm256_movemask_ps(ok) != 0xFF || (!_mm256_testz_si256(out, out) && nib.w < 2)) {
        for (int r = 0; r < rows; ++r)
          for (int j = k; j < k + m; ++j) {
            const float at = static_cast<float>(first + j);
            cover[r * stride + static_cast<size_t>(j)] = sk__nib_sample(nib, u0 + du * at, v0s[r]) * (f0 + df * at);
          }
        continue;
      }
    }
    const __m256 ax = _mm256_sub_ps(fu, _mm256_cvtepi32_ps(x0));
    const __m256 flow = _mm256_add_ps(F0, _mm256_mul_ps(DF, kk));
    const int x = _mm256_cvtsi256_si32(x0);
    const bool within = inside || _mm256_testz_si256(out, out);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), at = _mm256_set1_epi32(x);
    Read read = edges;
    if (within && texels == 1 && _mm256_movemask_epi8(_mm256_cmpeq_epi32(x0, _mm256_add_epi32(at, step))) == -1)
      read = ones;
    else if (within && texels == 2 && x + 16 <= nib.w &&
             _mm256_movemask_epi8(_mm256_cmpeq_epi32(x0, _mm256_add_epi32(at, _mm256_add_epi32(lane, lane)))) == -1)
      read = twos;
    else if (within && texels == 4 && x + 32 <= nib.w &&
             _mm256_movemask_epi8(_mm256_cmpeq_epi32(x0, _mm256_add_epi32(at, _mm256_slli_epi32(lane, 2)))) == -1)
      read = fours;
    else if (within)
      read = pairs;
    const __m256i p = _mm256_min_epi32(_mm256_max_epi32(x0, zero), on.right);
    const __m256i left_out = _mm256_cmpgt_epi32(zero, x0), right_out = _mm256_cmpgt_epi32(x0, on.right);
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(m), step);
    for (int r = 0; r < rows; ++r) {
      const int *top = tops[r], *bottom = bottoms[r];
      // Row bytes at column x (only where every lane's columns lie inside).
      auto at_x = [x](const int* row) { return reinterpret_cast<const uint8_t*>(row) + 2 * static_cast<size_t>(x); };
      __m256 c00, c10, c01, c11;
      __m256i t, b;
      switch (read) {
        case ones: {
          const uint8_t *t8 = at_x(top), *b8 = at_x(bottom);
          c00 = texel(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t8))));
          c10 = texel(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t8 + 2))));
          c01 = texel(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b8))));
          c11 = texel(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b8 + 2))));
          break;
        }
        case edges:
          pairs8(top, bottom, _mm256_add_epi32(p, p), &t, &b);
          edge_texels(t, left_out, right_out, &c00, &c10);
          edge_texels(b, left_out, right_out, &c01, &c11);
          break;
        default:
          if (read == twos)
            t = read32(at_x(top)), b = read32(at_x(bottom));
          else if (read == fours)
            t = even_words(read32(at_x(top)), read32(at_x(top) + 32)),
            b = even_words(read32(at_x(bottom)), read32(at_x(bottom) + 32));
          else
            pairs8(top, bottom, _mm256_add_epi32(x0, x0), &t, &b);
          c00 = texel(_mm256_and_si256(t, low)), c10 = texel(_mm256_srli_epi32(t, 16));
          c01 = texel(_mm256_and_si256(b, low)), c11 = texel(_mm256_srli_epi32(b, 16));
          break;
      }
      const __m256 upper = _mm256_add_ps(c00, _mm256_mul_ps(_mm256_sub_ps(c10, c00), ax));
      const __m256 lower = _mm256_add_ps(c01, _mm256_mul_ps(_mm256_sub_ps(c11, c01), ax));
      const __m256 c = _mm256_mul_ps(_mm256_add_ps(upper, _mm256_mul_ps(_mm256_sub_ps(lower, upper), ays[r])), flow);
      float* to = cover + r * stride + k;
      if (m == 8)
        _mm256_storeu_ps(to, c);
      else
        _mm256_maskstore_ps(to, mask, c);
    }
  }
}

// cover_row_avx2 span after span, the nib's part of the upright rows'
// set-up once for them all.
__attribute__((target("avx2"))) void cover_spans_avx2(const sk__nib_texels& nib, const sk__nib_span* spans, int count,
                                                      float* cover) {
  const FlatNib on(nib);
  for (const sk__nib_span* s = spans; s != spans + count; cover += s->n, ++s) {
    if (flat_row(s->dv, s->first, s->n) && sk__rows_avx512)
      cover_flat_avx512(nib, s->u0, s->du, s->v0, s->f0, s->df, s->first, s->n, cover);
    else if (flat_row(s->dv, s->first, s->n))
      cover_flat_avx2(nib, on, s->u0, s->du, s->v0, s->f0, s->df, s->first, s->n, cover);
    else
      cover_row_avx2(nib, s->u0, s->du, s->v0, s->dv, s->f0, s->df, s->first, s->n, cover);
  }
}

// Upright spans sharing du, f0 and df (sk__nib_cover_upright_spans): the
// nib's set-up and the column step once, each span's nib rows its own.
// Spans whose pixel numbers are out of flat_row's bounds go through
// cover_row_avx2.
__attribute__((target("avx2"))) void cover_uprights_avx2(const sk__nib_texels& nib, float du, float f0, float df,
                                                         const sk__nib_upright_span* spans, int count) {
  if (!sk__rows_avx512) {
    const FlatNib on(nib);
    for (const sk__nib_upright_span* s = spans; s != spans + count; ++s)
      if (flat_row(0.0f, s->first, s->n))
        cover_flat_avx2(nib, on, s->u0, du, s->v0, f0, df, s->first, s->n, s->cover);
      else
        cover_row_avx2(nib, s->u0, du, s->v0, 0.0f, f0, df, s->first, s->n, s->cover);
    return;
  }
  constexpr int kBatch = 16;
  sk__flat_span flats[kBatch];
  float* covers[kBatch];
  const NibRowsOf nib_rows_at(nib);
  const int stride = column_stride(nib, du);
  int held = 0;
  for (const sk__nib_upright_span* s = spans; s != spans + count; ++s) {
    if (!flat_row(0.0f, s->first, s->n)) {
      cover_row_avx2(nib, s->u0, du, s->v0, 0.0f, f0, df, s->first, s->n, s->cover);
      continue;
    }
    if (held == kBatch) sk__nib_cover_flats_avx512(nib, flats, covers, std::exchange(held, 0));
    const NibRows rows = nib_rows_at(s->v0);
    flats[held] = {rows.top, rows.bottom, rows.ay, stride, s->u0, du, s->v0, f0, df, s->first, s->n};
    covers[held++] = s->cover;
  }
  if (held) sk__nib_cover_flats_avx512(nib, flats, covers, held);
}

// ---- upright stamp rows ---------------------------------------------------------

// Whether a part takes the rows below: pixels inside its span, numbered
// well inside flat_row's bound.
inline bool even_part(const sk__stamp_part& p) { return p.lo >= p.x && p.hi > p.lo && p.hi - p.x < (1 << 22); }

// The parts from `parts` on that go over one row one after another (each
// from where the one before ends), at most kStampRun of them.
constexpr int kStampRun = 8;
inline int row_run(const sk__stamp_part* parts, int count) {
  int n = 1;
  while (n < count && n < kStampRun && parts[n].row == parts[0].row && parts[n].lo == parts[n - 1].hi &&
         even_part(parts[n]))
    ++n;
  return n;
}

// What a row's part is to its groups of eight pixels: its columns' start
// and step, its flow, its pixel numbering and its nib rows.
struct PartLanes {
  __m256 u0, du, f0, df, ay;
  __m256i x;
  const int* top;
  const int* bottom;
};

// Pixel px of a part: its coverage, as sk__nib_cover_row works it out one
// pixel at a time.
inline float part_pixel(const sk__nib_texels& nib, const sk__stamp_part& p, int px) {
  const float at = static_cast<float>(px - p.x);
  return sk__nib_sample(nib, p.u0 + p.du * at, p.v0) * (p.f0 + p.df * at);
}

// The coverage of pixels g .. g + 7 of a run of parts, parts[i] holding
// pixel g and those after it the rest up to `end`: each lane takes its own
// part's columns, flow and nib row weight (every value with the same
// operations as cover_flat_avx2), and the rows' texels are read once for
// lanes of parts on the same nib rows.
__attribute__((target("avx2"), always_inline)) inline __m256 upright_group(const sk__nib_texels& nib,
                                                                          const FlatNib& on,
                                                                          const sk__stamp_part* parts,
                                                                          const PartLanes* lanes, int i, int count,
                                                                          int g, int end, int stride) {
  const __m256i px = _mm256_add_epi32(_mm256_set1_epi32(g), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  PartLanes l = lanes[i];
  bool shared = true;  // every lane's part reads l's nib rows
  int last = i;
  for (int j = i + 1; j < count && parts[j].lo < g + 8; last = j++) {
    const PartLanes& o = lanes[j];
    const __m256 in = _mm256_castsi256_ps(_mm256_cmpgt_epi32(px, _mm256_set1_epi32(parts[j].lo - 1)));
    l.u0 = _mm256_blendv_ps(l.u0, o.u0, in), l.du = _mm256_blendv_ps(l.du, o.du, in);
    l.f0 = _mm256_blendv_ps(l.f0, o.f0, in), l.df = _mm256_blendv_ps(l.df, o.df, in);
    l.ay = _mm256_blendv_ps(l.ay, o.ay, in);
    l.x = _mm256_blendv_epi8(l.x, o.x, _mm256_castps_si256(in));
    shared = shared && o.top == l.top && o.bottom == l.bottom;
  }
  const __m256 kk = _mm256_cvtepi32_ps(_mm256_sub_epi32(px, l.x));
  const __m256 fu = columns(l.u0, l.du, kk, on.width);
  __m256 c;
  bool vector = flat_group8(nib, on, l.top, l.bottom, fu, l.ay, stride, &c);
  // Lanes of parts on other nib rows read their own.
  for (int j = i + 1; vector && !shared && j <= last; ++j) {
    __m256 own;
    vector = flat_group8(nib, on, lanes[j].top, lanes[j].bottom, fu, l.ay, stride, &own);
    const __m256 in = _mm256_castsi256_ps(_mm256_cmpgt_epi32(px, _mm256_set1_epi32(parts[j].lo - 1)));
    c = _mm256_blendv_ps(c, own, in);
  }
  if (vector) return _mm256_mul_ps(c, _mm256_add_ps(l.f0, _mm256_mul_ps(l.df, kk)));
  alignas(32) float one[8] = {};
  for (int k = 0, at = i; k < 8 && g + k < end; ++k) {
    while (g + k >= parts[at].hi) ++at;
    one[k] = part_pixel(nib, parts[at], g + k);
  }
  return _mm256_load_ps(one);
}

// What every run of parts takes: the nib's, the colour's.
struct UprightSetUp {
  FlatNib on;
  __m256 r, g, b;
  bool skip;  // groups at coverage 0 keep their pixels (a finite colour)
};

// Coverage c of pixels x .. x + m - 1 of a row (m up to 8) in the set-up's
// colour over them, as stamp_plain_avx2 puts it there: groups at coverage
// 0 (either sign) under a finite colour keep their pixels.
__attribute__((target("avx2"), always_inline)) inline void put_group(uint16_t* row, int x, int m, __m256 c,
                                                                    const UprightSetUp& set) {
  if (set.skip && (_mm256_movemask_ps(_mm256_cmp_ps(c, _mm256_setzero_ps(), _CMP_NEQ_UQ)) & ((1 << m) - 1)) == 0)
    return;
  uint16_t* at = row + 4 * static_cast<size_t>(x);
  if (m == 8) return plain8_avx2(at, c, set.r, set.g, set.b);
  plain_part8_avx2(at, m, c, set.r, set.g, set.b);
}

// A run of parts (row_run) over their row, eight pixels at a time: the
// groups within one part (or reaching past the run's end) with that
// part's lanes throughout, pixel numbers stepping by 8 as in
// cover_flat_avx2, and a group across parts with each lane's own.
__attribute__((target("avx2"))) void upright_run_avx2(const sk__nib_texels& nib, const UprightSetUp& set,
                                                      const sk__stamp_part* parts, int count) {
  PartLanes lanes[kStampRun];
  for (int i = 0; i < count; ++i) {
    const sk__stamp_part& p = parts[i];
    const NibRows at = nib_rows(nib, p.v0);
    lanes[i] = {_mm256_set1_ps(p.u0), _mm256_set1_ps(p.du), _mm256_set1_ps(p.f0), _mm256_set1_ps(p.df),
                _mm256_set1_ps(at.ay), _mm256_set1_epi32(p.x), at.top, at.bottom};
  }
  const int stride = column_stride(nib, parts[0].du);
  uint16_t* row = parts[0].row;
  const int end = parts[count - 1].hi;
  const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (int x = parts[0].lo, i = 0; x < end;) {
    while (x >= parts[i].hi) ++i;
    const int stop = i == count - 1 ? end : parts[i].hi - 7;
    if (x >= stop) {
      put_group(row, x, std::min(8, end - x), upright_group(nib, set.on, parts, lanes, i, count, x, end, stride), set);
      x += 8;
      continue;
    }
    const PartLanes l = lanes[i];
    const sk__stamp_part& p = parts[i];
    __m256 kk = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x - p.x), step));
    for (; x < stop; x += 8, kk = _mm256_add_ps(kk, _mm256_set1_ps(8.0f))) {
      const int m = std::min(8, end - x);
      __m256 c;
      if (flat_group8(nib, set.on, l.top, l.bottom, columns(l.u0, l.du, kk, set.on.width), l.ay, stride, &c)) {
        c = _mm256_mul_ps(c, _mm256_add_ps(l.f0, _mm256_mul_ps(l.df, kk)));
      } else {
        alignas(32) float one[8] = {};
        for (int k = 0; k < m; ++k) one[k] = part_pixel(nib, p, x + k);
        c = _mm256_load_ps(one);
      }
      put_group(row, x, m, c, set);
    }
  }
}

// The first value in the lanes `in` leaves clear, the second in the others.
__attribute__((target("avx2"), always_inline)) inline __m256 pick(__m256 in, float first, float second) {
  return _mm256_blendv_ps(_mm256_set1_ps(first), _mm256_set1_ps(second), in);
}

// A run of two parts over at most two groups (an upright stamp's row of up
// to 16 pixels, split where its two triangles meet) on the same nib rows
// (a and b, of p and q): each group's lanes take their own part's columns,
// flow, numbering and nib row weight, as upright_group gives them, picked
// straight from the two parts rather than through their PartLanes. The
// groups stand where upright_run_avx2 puts them, every value is worked out
// with the same operations, and a group whose columns flat_group8 leaves
// goes one pixel at a time, as there. `stride`: column_stride of p's du.
// FlatFlow: both parts' flow steps are zeros and neither flow is -0, so
// f0 + df * k is f0 at every pixel k (k >= 0) and the flow is just picked.
template <bool FlatFlow = false>
__attribute__((target("avx2"), always_inline)) inline void pair_groups(const sk__nib_texels& nib,
                                                                      const UprightSetUp& set,
                                                                      const sk__stamp_part& p,
                                                                      const sk__stamp_part& q, const NibRows& a,
                                                                      const NibRows& b, int stride) {
  const int end = q.hi;
  const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), split = _mm256_set1_epi32(q.lo - 1);
  for (int g = p.lo; g < end; g += 8) {
    const __m256i px = _mm256_add_epi32(_mm256_set1_epi32(g), step);
    const __m256 in = _mm256_castsi256_ps(_mm256_cmpgt_epi32(px, split));  // lanes of the second part
    const __m256i x = _mm256_blendv_epi8(_mm256_set1_epi32(p.x), _mm256_set1_epi32(q.x), _mm256_castps_si256(in));
    const __m256 kk = _mm256_cvtepi32_ps(_mm256_sub_epi32(px, x));
    const int m = std::min(8, end - g);
    __m256 c;
    if (flat_group8(nib, set.on, a.top, a.bottom, columns(pick(in, p.u0, q.u0), pick(in, p.du, q.du), kk, set.on.width),
                    pick(in, a.ay, b.ay), stride, &c)) {
      const __m256 f0 = pick(in, p.f0, q.f0);
      c = _mm256_mul_ps(c, FlatFlow ? f0 : _mm256_add_ps(f0, _mm256_mul_ps(pick(in, p.df, q.df), kk)));
    } else {
      alignas(32) float one[8] = {};
      for (int k = 0; k < m; ++k) one[k] = part_pixel(nib, g + k < q.lo ? p : q, g + k);
      c = _mm256_load_ps(one);
    }
    put_group(p.row, g, m, c, set);
  }
}

// pair_groups for a run of two parts, those on different nib rows through
// upright_run_avx2.
__attribute__((target("avx2"))) void upright_pair_avx2(const sk__nib_texels& nib, const UprightSetUp& set,
                                                       const sk__stamp_part* parts) {
  const sk__stamp_part &p = parts[0], &q = parts[1];
  const NibRows a = nib_rows(nib, p.v0), b = nib_rows(nib, q.v0);
  if (a.top != b.top || a.bottom != b.bottom) return upright_run_avx2(nib, set, parts, 2);
  pair_groups(nib, set, p, q, a, b, column_stride(nib, p.du));
}
#endif

}  // namespace

float sk__nib_sample(const sk__nib_texels& nib, float u, float v) {
  float fu = u * static_cast<float>(nib.w) - 0.5f, fv = v * static_cast<float>(nib.h) - 0.5f;
  int x0 = nib_floor(fu), y0 = nib_floor(fv);
  float ax = fu - static_cast<float>(x0), ay = fv - static_cast<float>(y0);
  float c00, c10, c01, c11;
  if (x0 >= 0 && y0 >= 0 && x0 + 1 < nib.w && y0 + 1 < nib.h) {  // inside: no clamps
    const uint8_t* p = nib.texels + static_cast<size_t>(y0) * nib.row + static_cast<size_t>(x0) * 2;
    uint16_t t[4];
    std::memcpy(t, p, 4);
    std::memcpy(t + 2, p + nib.row, 4);
    constexpr float k = 1.0f / 65535.0f;
    c00 = t[0] * k, c10 = t[1] * k, c01 = t[2] * k, c11 = t[3] * k;
  } else {
    c00 = nib_at(nib, x0, y0), c10 = nib_at(nib, x0 + 1, y0), c01 = nib_at(nib, x0, y0 + 1),
    c11 = nib_at(nib, x0 + 1, y0 + 1);
  }
  float top = c00 + (c10 - c00) * ax, bottom = c01 + (c11 - c01) * ax;
  return top + (bottom - top) * ay;
}

void sk__nib_cover_row(const sk__nib_texels& nib, float u0, float du, float v0, float dv, float f0, float df,
                       int first, int n, float* cover) {
#if defined(__x86_64__)
  if (sk__rgba16_avx2) return cover_row_avx2(nib, u0, du, v0, dv, f0, df, first, n, cover);
#endif
  for (int k = 0; k < n; ++k) {
    const float j = static_cast<float>(first + k);
    cover[k] = sk__nib_sample(nib, u0 + du * j, v0 + dv * j) * (f0 + df * j);
  }
}

void sk__nib_cover_spans(const sk__nib_texels& nib, const sk__nib_span* spans, int count, float* cover) {
#if defined(__x86_64__)
  if (sk__rgba16_avx2) return cover_spans_avx2(nib, spans, count, cover);
#endif
  for (const sk__nib_span* s = spans; s != spans + count; cover += s->n, ++s)
    sk__nib_cover_row(nib, s->u0, s->du, s->v0, s->dv, s->f0, s->df, s->first, s->n, cover);
}

void sk__nib_cover_upright_spans(const sk__nib_texels& nib, float du, float f0, float df,
                                 const sk__nib_upright_span* spans, int count) {
#if defined(__x86_64__)
  if (sk__rgba16_avx2) return cover_uprights_avx2(nib, du, f0, df, spans, count);
#endif
  for (const sk__nib_upright_span* s = spans; s != spans + count; ++s)
    sk__nib_cover_row(nib, s->u0, du, s->v0, 0.0f, f0, df, s->first, s->n, s->cover);
}

void sk__nib_cover_column_rows(const sk__nib_texels& nib, float u0, float du, float f0, float df, int first, int n,
                               const float* v0s, int rows, float* cover, size_t stride) {
  IM_ASSERT(rows >= 0 && rows <= kNibColumnRows);
#if defined(__x86_64__)
  if (sk__rgba16_avx2 && flat_row(0.0f, first, n))
    return cover_columns_avx2(nib, u0, du, f0, df, first, n, v0s, rows, cover, stride);
#endif
  for (int r = 0; r < rows; ++r) sk__nib_cover_row(nib, u0, du, v0s[r], 0.0f, f0, df, first, n, cover + r * stride);
}

namespace {

// One part at a time: its coverage, then its stamp row.
void upright_part(const sk__nib_texels& nib, const sk__stamp_part& p, const float* rgb) {
  static const float kNone[3] = {0, 0, 0};
  constexpr int kRun = 256;
  float cover[kRun];
  for (int lo = p.lo; lo < p.hi; lo += kRun) {
    const int n = std::min(kRun, p.hi - lo);
    sk__nib_cover_row(nib, p.u0, p.du, p.v0, 0.0f, p.f0, p.df, lo - p.x, n, cover);
    sk__stamp_over_row(p.row + 4 * static_cast<size_t>(lo), cover, rgb, kNone, 0, n);
  }
}

// Pixel 0 of split row r.
uint16_t* split_row(const sk__stamp_halves& h, int r) {
  return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(h.row) + static_cast<size_t>(r) * h.row_bytes);
}

// Split row r's parts (sk__stamp_upright_split_rows), those that hold
// pixels; how many.
int split_parts(const sk__stamp_halves& h, const sk__stamp_split_row& s, int r, sk__stamp_part* parts) {
  uint16_t* row = split_row(h, r);
  int n = 0;
  const int lo = std::max(h.a, h.c0), hi = std::min(s.m, h.c1);
  if (lo < hi) parts[n++] = {row, s.u0[0], h.du[0], s.v0[0], h.f0[0], h.df[0], h.a, lo, hi};
  const int lo2 = std::max(s.m, h.c0), hi2 = std::min(h.b, h.c1);
  if (lo2 < hi2) parts[n++] = {row, s.u0[1], h.du[1], s.v0[1], h.f0[1], h.df[1], s.m, lo2, hi2};
  return n;
}

#if defined(__x86_64__)
__attribute__((target("avx2"), always_inline)) inline UprightSetUp upright_set_up(const sk__nib_texels& nib,
                                                                                 const float* rgb) {
  return UprightSetUp{FlatNib(nib), _mm256_set1_ps(rgb[0]), _mm256_set1_ps(rgb[1]), _mm256_set1_ps(rgb[2]),
                      std::isfinite(rgb[0]) && std::isfinite(rgb[1]) && std::isfinite(rgb[2])};
}

__attribute__((target("avx2"))) void upright_parts_with(const sk__nib_texels& nib, const UprightSetUp& set,
                                                        const sk__stamp_part* parts, int count, const float* rgb) {
  for (int i = 0; i < count;) {
    if (!even_part(parts[i])) {
      if (parts[i].hi > parts[i].lo) upright_part(nib, parts[i], rgb);
      ++i;
      continue;
    }
    const int n = row_run(parts + i, count - i);
    if (n == 2 && parts[i + 1].hi - parts[i].lo <= 16)
      upright_pair_avx2(nib, set, parts + i);
    else
      upright_run_avx2(nib, set, parts + i, n);
    i += n;
  }
}

__attribute__((target("avx2"))) void upright_parts_avx2(const sk__nib_texels& nib, const sk__stamp_part* parts,
                                                        int count, const float* rgb) {
  upright_parts_with(nib, upright_set_up(nib, rgb), parts, count, rgb);
}

// Split rows whose two parts upright_parts_avx2 would put through
// upright_pair_avx2 (both hold pixels, even ones, 16 at most between them,
// on the same nib rows) go straight to pair_groups, the set-up shared by
// every row; the others go through upright_parts_with.
// Whether f0 + df * k is f0 for every k >= 0: df is a zero and f0 is not
// -0 (+0 + -0 is +0, -0 + +0 is not -0).
inline bool flat_flow(float f0, float df) { return df == 0.0f && !(f0 == 0.0f && std::signbit(f0)); }

// Split rows whose two parts upright_parts_avx2 would put through
// upright_pair_avx2 (both hold pixels, even ones, 16 at most between them,
// on the same nib rows) go straight to pair_groups, the set-up shared by
// every row; the others go through upright_parts_with. The rows' stores
// could be any of h's fields (may-alias vectors): the pair rows take them
// from values read once.
template <bool FlatFlow>
__attribute__((target("avx2"))) void split_rows_with(const sk__nib_texels& nib, const sk__stamp_halves& h,
                                                     const sk__stamp_split_row* rows, int count, const float* rgb) {
  const UprightSetUp set = upright_set_up(nib, rgb);
  const NibRowsOf nib_rows_at(nib);
  const int stride = column_stride(nib, h.du[0]);
  const int a0 = h.a, lo = std::max(h.a, h.c0), hi = std::min(h.b, h.c1);
  const bool pairs = hi - lo <= 16 && hi - h.a < (1 << 22);  // lo >= a: the first part is even
  const float du[2] = {h.du[0], h.du[1]}, f0[2] = {h.f0[0], h.f0[1]}, df[2] = {h.df[0], h.df[1]};
  auto* const first_row = reinterpret_cast<uint8_t*>(h.row);
  const size_t row_bytes = h.row_bytes;
  // With AVX-512, pair rows on a nib whose columns step by none of 1, 2 or
  // 4 texels go sixteen pixels at a time, a batch at a time (each row's
  // pixels are its own, so the order the rows go in does not matter).
  constexpr int kPairRows = 32;
  const bool wide = pairs && sk__rows_avx512 && stride == 0;
  sk__pair_row pair_rows[kPairRows];
  int held = 0;
  for (int r = 0; r < count; ++r) {
    const sk__stamp_split_row& s = rows[r];
    if (pairs && s.m > lo && s.m < hi) {
      const NibRows a = nib_rows_at(s.v0[0]);
      const NibRows b = std::memcmp(&s.v0[0], &s.v0[1], sizeof(float)) == 0 ? a : nib_rows_at(s.v0[1]);
      if (a.top == b.top && a.bottom == b.bottom) {
        // split_parts' two parts: the split lies inside the scissor.
        auto* row = reinterpret_cast<uint16_t*>(first_row + static_cast<size_t>(r) * row_bytes);
        if (wide) {
          if (held == kPairRows) sk__stamp_pair_rows_avx512(nib, h, lo, hi, pair_rows, std::exchange(held, 0), rgb);
          pair_rows[held++] = {row, &s, a.top, a.bottom, {a.ay, b.ay}};
          continue;
        }
        const sk__stamp_part p{row, s.u0[0], du[0], s.v0[0], f0[0], df[0], a0, lo, s.m};
        const sk__stamp_part q{row, s.u0[1], du[1], s.v0[1], f0[1], df[1], s.m, s.m, hi};
        pair_groups<FlatFlow>(nib, set, p, q, a, b, stride);
        continue;
      }
    }
    sk__stamp_part parts[2];
    upright_parts_with(nib, set, parts, split_parts(h, s, r, parts), rgb);
  }
  if (held) sk__stamp_pair_rows_avx512(nib, h, lo, hi, pair_rows, held, rgb);
}

__attribute__((target("avx2"))) void split_rows_avx2(const sk__nib_texels& nib, const sk__stamp_halves& h,
                                                     const sk__stamp_split_row* rows, int count, const float* rgb) {
  if (flat_flow(h.f0[0], h.df[0]) && flat_flow(h.f0[1], h.df[1]))
    return split_rows_with<true>(nib, h, rows, count, rgb);
  split_rows_with<false>(nib, h, rows, count, rgb);
}
#endif

}  // namespace

void sk__stamp_upright_parts(const sk__nib_texels& nib, const sk__stamp_part* parts, int count, const float* rgb) {
#if defined(__x86_64__)
  if (sk__rgba16_avx2) return upright_parts_avx2(nib, parts, count, rgb);
#endif
  for (const sk__stamp_part* p = parts; p != parts + count; ++p) upright_part(nib, *p, rgb);
}

void sk__stamp_upright_split_rows(const sk__nib_texels& nib, const sk__stamp_halves& h, const sk__stamp_split_row* rows,
                                  int count, const float* rgb) {
#if defined(__x86_64__)
  if (sk__rgba16_avx2) return split_rows_avx2(nib, h, rows, count, rgb);
#endif
  for (int r = 0; r < count; ++r) {
    sk__stamp_part parts[2];
    sk__stamp_upright_parts(nib, parts, split_parts(h, rows[r], r, parts), rgb);
  }
}

// ---- split rows' starts ---------------------------------------------------------

namespace {

#if defined(__x86_64__)
// A row's four starts in the lanes of one vector, in the order the row
// holds them (u0[0], u0[1], v0[0], v0[1]: lanes 0 and 2 the first half's,
// 1 and 3 the second's), each lane's sum taking the scalar formula's
// operations in its order. The first half's lanes take their terms along
// the row from `along` (blended in, not added: adding a zero could turn a
// -0 into +0).
static_assert(offsetof(sk__stamp_split_row, v0) == 2 * sizeof(float));
__attribute__((target("avx2"))) void split_starts_avx2(const sk__uv_planes& f, const sk__uv_planes& s, int a, int y0,
                                                       const int32_t* xm, int count, sk__stamp_split_row* rows) {
  const __m256d along = _mm256_setr_pd(f.u + f.ux * (a + 0.5 - f.rx), 0, f.v + f.vx * (a + 0.5 - f.rx), 0);
  const __m256d at = _mm256_setr_pd(0, s.u, 0, s.v), step_x = _mm256_setr_pd(0, s.ux, 0, s.vx);
  const __m256d step_y = _mm256_setr_pd(f.uy, s.uy, f.vy, s.vy), ref_y = _mm256_setr_pd(f.ry, s.ry, f.ry, s.ry);
  const __m256d ref_x = _mm256_set1_pd(s.rx), half = _mm256_set1_pd(0.5);
  for (int r = 0; r < count; ++r) {
    const int m = xm[r];
    const __m256d cx = _mm256_sub_pd(_mm256_add_pd(_mm256_set1_pd(m), half), ref_x);
    const __m256d cy = _mm256_sub_pd(_mm256_add_pd(_mm256_set1_pd(y0 + r), half), ref_y);
    __m256d sum = _mm256_blend_pd(_mm256_add_pd(at, _mm256_mul_pd(step_x, cx)), along, 0x5);
    sum = _mm256_add_pd(sum, _mm256_mul_pd(step_y, cy));
    _mm_storeu_ps(reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(rows + r) + offsetof(sk__stamp_split_row, u0)),
                  _mm256_cvtpd_ps(sum));
    rows[r].m = m;
  }
}
#endif

}  // namespace

void sk__stamp_split_starts(const sk__uv_planes& first, const sk__uv_planes& second, int a, int y0,
                            const int32_t* xm, int count, sk__stamp_split_row* rows) {
#if defined(__x86_64__)
  if (sk__rgba16_avx2) return split_starts_avx2(first, second, a, y0, xm, count, rows);
#endif
  const double u = first.u + first.ux * (a + 0.5 - first.rx), v = first.v + first.vx * (a + 0.5 - first.rx);
  for (int r = 0; r < count; ++r) {
    const int y = y0 + r, m = xm[r];
    const double cy = y + 0.5 - first.ry;
    rows[r] = {{static_cast<float>(u + first.uy * cy), sk__uv_planes_u(second, m, y)},
               {static_cast<float>(v + first.vy * cy), sk__uv_planes_v(second, m, y)},
               m};
  }
}
