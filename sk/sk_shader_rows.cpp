#include "sk/sk_shader_rows.h"

#include <cstring>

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

// (A layer at alpha 1 skips the multiplication, which would not change a value.)
template <bool Scaled>
__attribute__((target("avx2"))) inline __m256i over2_avx2(__m256 s, __m256 d, __m256 a) {
  const __m256 one = _mm256_set1_ps(1.0f);
  if (Scaled) s = _mm256_mul_ps(s, a);
  __m256 o = _mm256_add_ps(s, _mm256_mul_ps(d, _mm256_sub_ps(one, _mm256_shuffle_ps(s, s, 0xFF))));
  o = _mm256_min_ps(_mm256_max_ps(o, _mm256_setzero_ps()), one);
  return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(o, _mm256_set1_ps(65535.0f)), _mm256_set1_ps(0.5f)));
}

template <bool Scaled>
__attribute__((target("avx2"))) void over_avx2(uint16_t* dst, const uint16_t* src, int n, float alpha) {
  const __m256 a = _mm256_set1_ps(alpha);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    _mm_prefetch(reinterpret_cast<const char*>(src + 4 * i + kAhead), _MM_HINT_T0);
    __m256i lo = over2_avx2<Scaled>(unpack2_avx2(src + 4 * i), unpack2_avx2(dst + 4 * i), a);
    __m256i hi = over2_avx2<Scaled>(unpack2_avx2(src + 4 * i + 8), unpack2_avx2(dst + 4 * i + 8), a);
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
  if (sk__rgba16_avx2) return alpha == 1.0f ? over_avx2<false>(dst, src, n, alpha) : over_avx2<true>(dst, src, n, alpha);
  return over_sse2(dst, src, n, alpha);
#else
  for (int i = 0; i < n; ++i) over_pixel(dst + 4 * i, src + 4 * i, alpha);
#endif
}
