// The stamp rows of metal_span_ops.h: coverage times a colour, "over"
// half-float targets. The F16C loop converts eight pixels at a time with
// the same roundings as mtl_half_to_float / mtl_float_to_half, so every CPU
// stores the same bits.
#include <cstring>

#include "platform/metal/metal_span_ops.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Goes through memcpy because the target is a plain byte pointer: a direct uint16_t load would
// need its alignment and type to fit.
inline uint16_t coverage_read16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

inline void write16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// `red` is scaled by coverage but not by `alpha`, so it has to arrive premultiplied. With red 0.5,
// alpha 0.5, coverage 0.5 and 0.5 in the target: 0.25 + 0.5 * (1 - 0.25) = 0.625.
void overR16FScalar(const float* c, float red, float alpha, uint8_t* dst, int n) {
  for (int k = 0; k < n; ++k) {
    const float d = mtl_half_to_float(coverage_read16(dst + 2 * k));
    const float sr = red * c[k], sa = alpha * c[k];
    write16(dst + 2 * k, mtl_float_to_half(sr + d * (1.0f - sa)));
  }
}

void overRGBA16FScalar(const float* c, float4 color, uint8_t* dst, int n) {
  for (int k = 0; k < n; ++k) {
    uint8_t* p = dst + 8 * k;
    const float4 d{mtl_half_to_float(coverage_read16(p)), mtl_half_to_float(coverage_read16(p + 2)),
                   mtl_half_to_float(coverage_read16(p + 4)), mtl_half_to_float(coverage_read16(p + 6))};
    const float4 s = color * c[k];
    // s[3] already holds alpha times coverage, and alpha itself blends by the same formula as the
    // colour channels.
    const float4 r = s + d * (1.0f - s[3]);
    for (int i = 0; i < 4; ++i) write16(p + 2 * i, mtl_float_to_half(r[i]));
  }
}

#if defined(__x86_64__)
const bool kCoverageF16C = mtl_cpu_has_f16c();
// The rounding is named in the instruction, so the stored bits do not depend on the thread's
// current rounding mode.
constexpr int kRound = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;

// Call only where kCoverageF16C is true: the attribute lets these instructions be emitted whatever
// the CPU. Multiply and add stay separate steps as in the scalar loop; a fused one would round
// once instead of twice and could change the last bit.
__attribute__((target("avx2,f16c"))) void overR16FF16C(const float* c, float red, float alpha,
                                                       uint8_t* dst, int n) {
  const __m256 r = _mm256_set1_ps(red), a = _mm256_set1_ps(alpha), one = _mm256_set1_ps(1.0f);
  int k = 0;
  // Full vectors only, so nothing past the row is read or written: n = 19 does pixels 0 to 15 here
  // and leaves three.
  for (; k + 8 <= n; k += 8) {
    __m128i* p = reinterpret_cast<__m128i*>(dst + 2 * k);
    const __m256 cov = _mm256_loadu_ps(c + k);
    const __m256 d = _mm256_cvtph_ps(_mm_loadu_si128(p));
    const __m256 sr = _mm256_mul_ps(r, cov), sa = _mm256_mul_ps(a, cov);
    const __m256 out = _mm256_add_ps(sr, _mm256_mul_ps(d, _mm256_sub_ps(one, sa)));
    _mm_storeu_si128(p, _mm256_cvtps_ph(out, kRound));
  }
  // The rest one pixel at a time, with the same conversions.
  const __m128 r1 = _mm_set_ss(red), a1 = _mm_set_ss(alpha), one1 = _mm_set_ss(1.0f);
  for (; k < n; ++k) {
    const __m128 cov = _mm_set_ss(c[k]);
    const __m128 d = _mm_cvtph_ps(_mm_cvtsi32_si128(coverage_read16(dst + 2 * k)));
    const __m128 out =
        _mm_add_ss(_mm_mul_ss(r1, cov), _mm_mul_ss(d, _mm_sub_ss(one1, _mm_mul_ss(a1, cov))));
    write16(dst + 2 * k, static_cast<uint16_t>(_mm_cvtsi128_si32(_mm_cvtps_ph(out, kRound))));
  }
}

__attribute__((target("avx2,f16c"))) void overRGBA16FF16C(const float* c, float4 color,
                                                          uint8_t* dst, int n) {
  const __m256 col = _mm256_setr_ps(color[0], color[1], color[2], color[3], color[0], color[1],
                                    color[2], color[3]);
  const __m256 one = _mm256_set1_ps(1.0f);
  int k = 0;
  for (; k + 2 <= n; k += 2) {  // two pixels per vector
    __m128i* p = reinterpret_cast<__m128i*>(dst + 8 * k);
    // Each coverage value fills the four lanes of its own pixel.
    const __m256 cov = _mm256_setr_ps(c[k], c[k], c[k], c[k], c[k + 1], c[k + 1], c[k + 1], c[k + 1]);
    const __m256 d = _mm256_cvtph_ps(_mm_loadu_si128(p));
    const __m256 s = _mm256_mul_ps(col, cov);
    const __m256 sa = _mm256_permute_ps(s, 0xFF);  // each pixel's alpha in all four lanes
    const __m256 out = _mm256_add_ps(s, _mm256_mul_ps(d, _mm256_sub_ps(one, sa)));
    _mm_storeu_si128(p, _mm256_cvtps_ph(out, kRound));
  }
  // At most one pixel is left, when n is odd: n = 5 leaves k = 4.
  if (k < n) overRGBA16FScalar(c + k, color, dst + 8 * k, n - k);
}
#endif

}  // namespace

// Blends in place: reads n floats and rewrites 2 * n bytes at `dst`; with n = 0 nothing is
// touched.
void mtl_coverage_over_r16f(const float* coverage, float red, float alpha, uint8_t* dst, int n) {
#if defined(__x86_64__)
  if (kCoverageF16C) return overR16FF16C(coverage, red, alpha, dst, n);
#endif
  overR16FScalar(coverage, red, alpha, dst, n);
}

// As above with 8 bytes a pixel; `color` is premultiplied, its alpha in element 3.
void mtl_coverage_over_rgba16f(const float* coverage, float4 color, uint8_t* dst, int n) {
#if defined(__x86_64__)
  if (kCoverageF16C) return overRGBA16FF16C(coverage, color, dst, n);
#endif
  overRGBA16FScalar(coverage, color, dst, n);
}
