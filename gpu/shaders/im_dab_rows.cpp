/*
 * Samples an 8-bit texture bilinearly along rows and composites the result onto half floats, eight
 * points at a time. The horizontal work is done once by im_dab_columns_prepare, which leaves
 * window starts, byte selectors and weights in an im_dab_columns; the row functions then reuse it
 * and add the vertical part. They test neither the processor nor the columns, so prepare must have
 * returned true for the same texture first. Off x86-64, prepare returns false and the row
 * functions do nothing.
 */
#include "gpu/shaders/im_dab_rows.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#if defined(__x86_64__)
namespace {

const bool kDabRowsAVX2 = mtl_cpu_has_avx2() && mtl_cpu_has_f16c();

__attribute__((target("avx2"))) inline __m256i dab_clamp(__m256i v, __m256i hi) {
  return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), hi);
}

// The texels at window offsets `sel` (0..15 in each dword's low byte, its
// other bytes 0x80) of the 32 bytes at p, `up` picking the upper half, as
// floats 0..1.
__attribute__((target("avx2"))) inline __m256 dab_texels(__m256i lo, __m256i hi, __m256i sel, __m256i up) {
  // A selector byte with its top bit set makes the shuffle write zero, so each dword ends up as
  // one texel widened to 32 bits, ready for the float conversion.
  const __m256i t = _mm256_blendv_epi8(_mm256_shuffle_epi8(lo, sel), _mm256_shuffle_epi8(hi, sel), up);
  return _mm256_mul_ps(_mm256_cvtepi32_ps(t), _mm256_set1_ps(1.0f / 255.0f));
}

// The byte shuffle cannot cross from one 128-bit half to the other, so both halves get the same 16
// bytes and each of the eight lanes can reach all of them.
__attribute__((target("avx2"))) inline __m256i dab_half_window(const uint8_t* p) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Splits window offsets 0..31 into a position within 16 bytes and a choice of half. Offset 21
// gives selector 0x80808005 (21 & 15 = 5) and an all-ones up mask, as 21 > 15. The stores are
// aligned, so sel and up must lie on 32-byte boundaries.
__attribute__((target("avx2"))) void dab_store_selector(__m256i idx, int32_t* sel, int32_t* up) {
  const __m256i s =
      _mm256_or_si256(_mm256_and_si256(idx, _mm256_set1_epi32(15)), _mm256_set1_epi32(int32_t(0x80808000u)));
  _mm256_store_si256(reinterpret_cast<__m256i*>(sel), s);
  _mm256_store_si256(reinterpret_cast<__m256i*>(up), _mm256_cmpgt_epi32(idx, _mm256_set1_epi32(15)));
}

__attribute__((target("avx2"))) bool dab_prepare_avx2(const MTLR8Texels& t, float u, float du, float sx, int k0,
                                                      int k1, im_dab_columns* c) {
  const __m256 lane = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256 cx = _mm256_set1_ps(u), dx = _mm256_set1_ps(du);
  const __m256 vsx = _mm256_set1_ps(sx), half = _mm256_set1_ps(0.5f);
  const __m256i maxX = _mm256_set1_epi32(t.width - 1), one = _mm256_set1_epi32(1);
  const bool rising = du >= 0.0f;
  c->k0 = k0, c->k1 = k1, c->groups = 0;
  // A last group of fewer than eight points still fills all its lanes, so points past k1 count in
  // the window test too; the row code drops them when it stores.
  for (int k = k0; k < k1; k += 8) {
    const int g = c->groups++;
    const __m256 kf = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(k)), lane);
    // Texel centres lie at half coordinates, hence the 0.5. A position of 3.25 becomes 2.75:
    // texels 2 and 3, with weight 0.75 on the second.
    const __m256 fu = _mm256_sub_ps(_mm256_mul_ps(_mm256_add_ps(cx, _mm256_mul_ps(dx, kf)), vsx), half);
    const __m256 flx = _mm256_floor_ps(fu);
    const __m256i x0 = _mm256_cvttps_epi32(flx);
    // Each neighbour is clamped by itself. At x0 = -1 both become texel 0, so the weight, taken
    // from the unclamped floor, no longer matters.
    const __m256i xa = dab_clamp(x0, maxX), xb = dab_clamp(_mm256_add_epi32(x0, one), maxX);
    // Positions run one way along the group, so its extremes sit in lanes 0 and 7, and the sign of
    // du tells which is which.
    const int lo = rising ? _mm256_cvtsi256_si32(xa) : _mm256_extract_epi32(xa, 7);
    const int hi = rising ? _mm256_extract_epi32(xb, 7) : _mm256_cvtsi256_si32(xb);
    // Offsets must stay within 0..31. A step of 4 texels spans 7 * 4 + 1 = 29 and fits; a step of
    // 5 spans 36 and does not. On false, c is only partly filled and must not be used.
    if (hi - lo >= 32) return false;
    c->first[g] = lo;
    const __m256i first = _mm256_set1_epi32(lo);
    dab_store_selector(_mm256_sub_epi32(xa, first), c->selA[g], c->upA[g]);
    dab_store_selector(_mm256_sub_epi32(xb, first), c->selB[g], c->upB[g]);
    _mm256_store_ps(c->ax[g], _mm256_sub_ps(fu, flx));
  }
  return true;
}

// The first `lanes` (1..7) halves at p, zeros past them: the pairs through
// a masked load, an odd last one put in its lane.
__attribute__((target("avx2,f16c"))) inline __m128i dab_tail_load(const uint8_t* p, int lanes) {
  // The masked load works in units of two halves. For 5 lanes, 5 / 2 = 2 turns on dwords 0 and 1
  // (halves 0..3), and half 4 is copied from p + 8 below, so nothing past the span is read.
  const __m128i pairs = _mm_cmpgt_epi32(_mm_set1_epi32(lanes / 2), _mm_setr_epi32(0, 1, 2, 3));
  __m128i h = _mm_maskload_epi32(reinterpret_cast<const int*>(p), pairs);
  if (lanes & 1) {
    uint16_t last;
    std::memcpy(&last, p + 2 * (lanes - 1), 2);
    const __m128i at = _mm_cmpeq_epi16(_mm_set1_epi16(static_cast<short>(lanes - 1)),
                                       _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
    h = _mm_blendv_epi8(h, _mm_set1_epi16(static_cast<short>(last)), at);
  }
  return h;
}

// The first `lanes` (1..7) halves of h to p, nothing past them.
__attribute__((target("avx2,f16c"))) inline void dab_tail_store(uint8_t* p, __m128i h, int lanes) {
  const __m128i pairs = _mm_cmpgt_epi32(_mm_set1_epi32(lanes / 2), _mm_setr_epi32(0, 1, 2, 3));
  // Dwords outside the mask are left unwritten, which keeps the pixels after the span intact. With
  // 3 lanes this writes halves 0 and 1, and the copy below puts the third at p + 4.
  _mm_maskstore_epi32(reinterpret_cast<int*>(p), pairs, h);
  if (lanes & 1) {
    alignas(16) uint16_t all[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(all), h);
    std::memcpy(p + 2 * (lanes - 1), &all[lanes - 1], 2);
  }
}

// Unit: an opacity of 1 that does not change along the span, whose product
// with the coverage is the coverage itself, left out.
template <bool Unit>
__attribute__((target("avx2,f16c"))) inline __attribute__((always_inline)) void dab_row_avx2(
    const MTLR8Texels& t, const im_dab_columns& c, float v, float sy, float opacity, float dOpacity, float red,
    float alpha, uint8_t* dst) {
  constexpr int kRound = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
  const __m256 lane = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
  // v + 0 k, as the sampler works it out for a span with no vertical step.
  const __m256 kf0 = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(c.k0)), lane);
  const __m256 cy = _mm256_add_ps(_mm256_set1_ps(v), _mm256_mul_ps(_mm256_setzero_ps(), kf0));
  const __m256 fv = _mm256_sub_ps(_mm256_mul_ps(cy, _mm256_set1_ps(sy)), _mm256_set1_ps(0.5f));
  const __m256 fly = _mm256_floor_ps(fv);
  const __m256 ay = _mm256_sub_ps(fv, fly);
  // All lanes hold the same row coordinate, so lane 0 speaks for the group. The two rows are
  // clamped separately: at y0 = -1 both are row 0, and ay has no effect.
  const int y0 = _mm256_cvtsi256_si32(_mm256_cvttps_epi32(fly));
  const uint8_t* ra = t.base + static_cast<size_t>(std::clamp(y0, 0, t.height - 1)) * t.stride;
  const uint8_t* rb = t.base + static_cast<size_t>(std::clamp(y0 + 1, 0, t.height - 1)) * t.stride;
  const __m256 op = _mm256_set1_ps(opacity), dop = _mm256_set1_ps(dOpacity);
  const __m256 r = _mm256_set1_ps(red), a = _mm256_set1_ps(alpha), one = _mm256_set1_ps(1.0f);
  for (int g = 0; g < c.groups; ++g) {
    const int k = c.k0 + 8 * g;
    const int f = c.first[g];
    const __m256i selA = _mm256_load_si256(reinterpret_cast<const __m256i*>(c.selA[g]));
    const __m256i selB = _mm256_load_si256(reinterpret_cast<const __m256i*>(c.selB[g]));
    const __m256i upA = _mm256_load_si256(reinterpret_cast<const __m256i*>(c.upA[g]));
    const __m256i upB = _mm256_load_si256(reinterpret_cast<const __m256i*>(c.upB[g]));
    const __m256 ax = _mm256_load_ps(c.ax[g]);
    // These loads read 32 bytes from the window start even where fewer texels are left in the row,
    // which is why prepare asks for slack.
    const __m256i aLo = dab_half_window(ra + f), aHi = dab_half_window(ra + f + 16);
    const __m256i bLo = dab_half_window(rb + f), bHi = dab_half_window(rb + f + 16);
    const __m256 c00 = dab_texels(aLo, aHi, selA, upA), c10 = dab_texels(aLo, aHi, selB, upB);
    const __m256 c01 = dab_texels(bLo, bHi, selA, upA), c11 = dab_texels(bLo, bHi, selB, upB);
    // Keep the a + (b - a) * w form and the order of operations: another arrangement rounds
    // differently, and the bytes would no longer match the general path.
    const __m256 top = _mm256_add_ps(c00, _mm256_mul_ps(_mm256_sub_ps(c10, c00), ax));
    const __m256 bottom = _mm256_add_ps(c01, _mm256_mul_ps(_mm256_sub_ps(c11, c01), ax));
    const __m256 nib = _mm256_add_ps(top, _mm256_mul_ps(_mm256_sub_ps(bottom, top), ay));
    __m256 cov = nib;
    if constexpr (!Unit) {
      // The opacity ramp counts from point 0 of the span, not from k0. With k0 = 16, opacity 0.5
      // and dOpacity 0.01, the first pixel written gets 0.66.
      const __m256 kf = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(k)), lane);
      cov = _mm256_mul_ps(nib, _mm256_add_ps(op, _mm256_mul_ps(dop, kf)));
    }
    uint8_t* p = dst + 2 * (k - c.k0);
    // For k0 = 0 and k1 = 21 the third group starts at k = 16 and has 5 lanes, so it takes the
    // tail load and store.
    const int lanes = std::min(8, c.k1 - k);
    const __m128i under =
        lanes == 8 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)) : dab_tail_load(p, lanes);
    const __m256 d = _mm256_cvtph_ps(under);
    const __m256 sr = _mm256_mul_ps(r, cov), sa = _mm256_mul_ps(a, cov);
    // With red and alpha 1, coverage 0.25 and 0.4 underneath, this gives 0.25 + 0.4 * 0.75 = 0.55.
    const __m256 out = _mm256_add_ps(sr, _mm256_mul_ps(d, _mm256_sub_ps(one, sa)));
    const __m128i halves = _mm256_cvtps_ph(out, kRound);
    if (lanes == 8) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), halves);
    } else {
      dab_tail_store(p, halves, lanes);
    }
  }
}

// Gives im_dab_row_over, which has no target attribute, an ordinary function to call; the
// always-inline body needs a caller with AVX2 and F16C enabled.
template <bool Unit>
__attribute__((target("avx2,f16c"))) void dab_one_row_avx2(const MTLR8Texels& t, const im_dab_columns& c, float v,
                                                           float sy, float opacity, float dOpacity, float red,
                                                           float alpha, uint8_t* dst) {
  dab_row_avx2<Unit>(t, c, v, sy, opacity, dOpacity, red, alpha, dst);
}

__attribute__((target("avx2,f16c"))) void dab_unit_rows_avx2(const MTLR8Texels& t, const im_dab_columns& c,
                                                             const float* v, int rows, float sy, float red,
                                                             float alpha, uint8_t* dst, size_t dstStride) {
  // The opacity arguments only fill the signature, since the Unit body leaves them out. dstStride
  // is in bytes.
  for (int i = 0; i < rows; ++i) dab_row_avx2<true>(t, c, v[i], sy, 1.0f, 0.0f, red, alpha, dst + i * dstStride);
}

}  // namespace
#endif

namespace {
std::atomic<bool> s_dab_rows_enabled{true};  // read by the render workers
}  // namespace

// Relaxed order is enough because the flag guards no other data; a worker may see the change a
// little later.
void im_dab_rows_set_enabled(bool enabled) { s_dab_rows_enabled.store(enabled, std::memory_order_relaxed); }

bool im_dab_rows_available() {
#if defined(__x86_64__)
  return kDabRowsAVX2 && s_dab_rows_enabled.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

bool im_dab_columns_prepare(const MTLR8Texels& t, float u, float du, float sx, int k0, int k1,
                            im_dab_columns* c) {
#if defined(__x86_64__)
  // A longer span would overrun the fixed group arrays. The enabled switch is not read here, so
  // callers must ask im_dab_rows_available for it.
  if (!kDabRowsAVX2 || !t.slack || k1 - k0 > kMTLMaxSpan) return false;
  return dab_prepare_avx2(t, u, du, sx, k0, k1, c);
#else
  (void)t, (void)u, (void)du, (void)sx, (void)k0, (void)k1, (void)c;
  return false;
#endif
}

void im_dab_row_over(const MTLR8Texels& t, const im_dab_columns& c, float v, float sy, float opacity,
                     float dOpacity, float red, float alpha, uint8_t* dst) {
#if defined(__x86_64__)
  // Both tests are exact and both are needed: an opacity of 1 with a slope is 1 only at k = 0.
  if (opacity == 1.0f && dOpacity == 0.0f)
    return dab_one_row_avx2<true>(t, c, v, sy, opacity, dOpacity, red, alpha, dst);
  dab_one_row_avx2<false>(t, c, v, sy, opacity, dOpacity, red, alpha, dst);
#else
  (void)t, (void)c, (void)v, (void)sy, (void)opacity, (void)dOpacity, (void)red, (void)alpha, (void)dst;
#endif
}

// Takes no opacity, so spans with any other than a constant 1 must go through im_dab_row_over.
void im_dab_rows_over(const MTLR8Texels& t, const im_dab_columns& c, const float* v, int rows, float sy, float red,
                      float alpha, uint8_t* dst, size_t dstStride) {
#if defined(__x86_64__)
  dab_unit_rows_avx2(t, c, v, rows, sy, red, alpha, dst, dstStride);
#else
  (void)t, (void)c, (void)v, (void)rows, (void)sy, (void)red, (void)alpha, (void)dst, (void)dstStride;
#endif
}
