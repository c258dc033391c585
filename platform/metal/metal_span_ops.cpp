#include "platform/metal/metal_span_ops.h"

#include "platform/metal/metal_simd.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// round(x / 255) for 0 <= x <= 255 * 255.
inline unsigned div255(unsigned x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

void overScalar(const uint8_t* src, uint8_t* dst, int n) {
  for (int i = 0; i < 4 * n; i += 4) {
    unsigned inv = 255u - src[i + 3];
    for (int c = 0; c < 4; ++c) {
      unsigned v = src[i + c] + div255(dst[i + c] * inv);
      dst[i + c] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
  }
}

#if defined(__x86_64__)
const bool kAVX2 = mtl_cpu_has_avx2();

__attribute__((target("avx2"))) void overAVX2(const uint8_t* src, uint8_t* dst, int n) {
  const __m256i alphaShuffle =
      _mm256_setr_epi8(6, -1, 6, -1, 6, -1, 6, -1, 14, -1, 14, -1, 14, -1, 14, -1, 6, -1, 6, -1, 6,
                       -1, 6, -1, 14, -1, 14, -1, 14, -1, 14, -1);
  const __m256i c255 = _mm256_set1_epi16(255), c128 = _mm256_set1_epi16(128);
  const __m256i zero = _mm256_setzero_si256();
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
    __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + 4 * i));
    __m256i result[2];
    for (int h = 0; h < 2; ++h) {
      __m256i s16 = h ? _mm256_unpackhi_epi8(s, zero) : _mm256_unpacklo_epi8(s, zero);
      __m256i d16 = h ? _mm256_unpackhi_epi8(d, zero) : _mm256_unpacklo_epi8(d, zero);
      __m256i inv = _mm256_sub_epi16(c255, _mm256_shuffle_epi8(s16, alphaShuffle));
      __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(d16, inv), c128);
      x = _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
      result[h] = x;
    }
    __m256i scaled = _mm256_packus_epi16(result[0], result[1]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), _mm256_adds_epu8(s, scaled));
  }
  overScalar(src + 4 * i, dst + 4 * i, n - i);
}
#endif

}  // namespace

void mtl_premultiplied_over_bgra8(const uint8_t* src, uint8_t* dst, int n) {
#if defined(__x86_64__)
  if (kAVX2) return overAVX2(src, dst, n);
#endif
  overScalar(src, dst, n);
}
