#include "raster/shaders/im_stage_over_rows.h"

#include <cstring>

#include "platform/metal/metal_simd.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

bool im_stage_over_rows_available() {
#if defined(__x86_64__)
  static const bool available = mtl_cpu_has_avx2() && mtl_cpu_has_f16c();
  return available;
#else
  return false;
#endif
}

#if defined(__x86_64__)
namespace {

#define IM_ROWS __attribute__((target("avx2,f16c"), always_inline)) inline

// Eight pixels, one vector per channel: r, g, b, a.
struct px8 {
  __m256 c[4];
};

// Channel byte / 255 as the pixel codec loads it (the byte times 1 / 255).
IM_ROWS px8 load_bgra8(const uint8_t* p) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i byte = _mm256_set1_epi32(255);
  const __m256 k = _mm256_set1_ps(1.0f / 255.0f);
  px8 out;
  out.c[0] = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(v, 16), byte)), k);
  out.c[1] = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(v, 8), byte)), k);
  out.c[2] = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(v, byte)), k);
  out.c[3] = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(v, 24)), k);
  return out;
}

// The byte the pixel codec stores: clamped to 0..1 (NaN to 0), times 255
// plus 0.5, truncated.
IM_ROWS __m256i unorm8(__m256 v) {
  v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
  return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(v, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

IM_ROWS void store_bgra8(const px8& c, uint8_t* p) {
  const __m256i v = _mm256_or_si256(
      _mm256_or_si256(unorm8(c.c[2]), _mm256_slli_epi32(unorm8(c.c[1]), 8)),
      _mm256_or_si256(_mm256_slli_epi32(unorm8(c.c[0]), 16), _mm256_slli_epi32(unorm8(c.c[3]), 24)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// src over dst: src + dst * (1 - src alpha), per channel.
IM_ROWS px8 over(const px8& src, const px8& dst) {
  const __m256 inv = _mm256_sub_ps(_mm256_set1_ps(1.0f), src.c[3]);
  px8 out;
  for (int i = 0; i < 4; ++i) out.c[i] = _mm256_add_ps(src.c[i], _mm256_mul_ps(dst.c[i], inv));
  return out;
}

// Eight pixels. At opacity 1 the product is the value itself, so leaving
// it out changes nothing.
template <bool HasLayer, bool Scale>
IM_ROWS void stage_over8(const uint8_t* layer, const uint16_t* coverage, const __m256* tint, __m256 opacity,
                         uint8_t* dst) {
  const __m256 s = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coverage)));
  px8 paint;
  for (int i = 0; i < 4; ++i) paint.c[i] = _mm256_mul_ps(tint[i], s);
  px8 under;
  if constexpr (HasLayer) {
    under = load_bgra8(layer);
  } else {
    for (int i = 0; i < 4; ++i) under.c[i] = _mm256_setzero_ps();
  }
  px8 l = over(paint, under);
  if constexpr (Scale)
    for (int i = 0; i < 4; ++i) l.c[i] = _mm256_mul_ps(l.c[i], opacity);
  store_bgra8(over(l, load_bgra8(dst)), dst);
}

// A whole row; the tail goes through padded copies.
template <bool HasLayer, bool Scale>
__attribute__((target("avx2,f16c"))) void stage_over_row(const uint8_t* layer, const uint16_t* coverage,
                                                         const float tint4[4], float layer_opacity,
                                                         uint8_t* dst, int n) {
  __m256 tint[4];
  for (int i = 0; i < 4; ++i) tint[i] = _mm256_set1_ps(tint4[i]);
  const __m256 opacity = _mm256_set1_ps(layer_opacity);
  int k = 0;
  for (; k + 8 <= n; k += 8)
    stage_over8<HasLayer, Scale>(HasLayer ? layer + 4 * k : nullptr, coverage + k, tint, opacity,
                                 dst + 4 * k);
  if (k == n) return;
  uint8_t l[32] = {}, d[32] = {};
  uint16_t c[8] = {};
  const size_t rest = static_cast<size_t>(n - k);
  if (HasLayer) std::memcpy(l, layer + 4 * k, 4 * rest);
  std::memcpy(c, coverage + k, 2 * rest);
  std::memcpy(d, dst + 4 * k, 4 * rest);
  stage_over8<HasLayer, Scale>(l, c, tint, opacity, d);
  std::memcpy(dst + 4 * k, d, 4 * rest);
}

#undef IM_ROWS

}  // namespace

void im_stage_over_row_bgra8(const uint8_t* layer, const uint16_t* coverage, const float tint[4],
                             float layer_opacity, uint8_t* dst, int n) {
  const bool scale = layer_opacity != 1.0f;
  if (layer) {
    (scale ? stage_over_row<true, true> : stage_over_row<true, false>)(layer, coverage, tint, layer_opacity,
                                                                       dst, n);
  } else {
    (scale ? stage_over_row<false, true> : stage_over_row<false, false>)(layer, coverage, tint, layer_opacity,
                                                                         dst, n);
  }
}
#else
void im_stage_over_row_bgra8(const uint8_t*, const uint16_t*, const float*, float, uint8_t*, int) {}
#endif
