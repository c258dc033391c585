// Pixel codecs: one format's bytes <-> float4 (r, g, b, a). The row
// functions are the hot path of every pass; BGRA8 has SSE2 versions.
#include <algorithm>
#include <cmath>

#include "platform/metal/MTLTexture.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define MTL_HAVE_AVX2_PATHS 1
#endif

namespace {

inline float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }
inline uint8_t unorm8(float v) { return static_cast<uint8_t>(clamp01(v) * 255.0f + 0.5f); }
inline uint16_t unorm16(float v) { return static_cast<uint16_t>(clamp01(v) * 65535.0f + 0.5f); }
inline uint16_t rd16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void wr16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// ---- one-channel formats ----
float4 loadR8(const uint8_t* p) { return float4{p[0] * (1.0f / 255.0f), 0, 0, 1}; }
void storeR8(float4 c, uint8_t* p) { p[0] = unorm8(c[0]); }
float4 loadR16(const uint8_t* p) { return float4{rd16(p) * (1.0f / 65535.0f), 0, 0, 1}; }
void storeR16(float4 c, uint8_t* p) { wr16(p, unorm16(c[0])); }
float4 loadR16F(const uint8_t* p) { return float4{mtl_half_to_float(rd16(p)), 0, 0, 1}; }
void storeR16F(float4 c, uint8_t* p) { wr16(p, mtl_float_to_half(c[0])); }
float4 loadR32F(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return float4{v, 0, 0, 1};
}
void storeR32F(float4 c, uint8_t* p) {
  float v = c[0];
  std::memcpy(p, &v, 4);
}

// ---- four-channel formats ----
float4 loadBGRA8(const uint8_t* p) {
  return float4{static_cast<float>(p[2]), static_cast<float>(p[1]), static_cast<float>(p[0]),
                static_cast<float>(p[3])} *
         (1.0f / 255.0f);
}
void storeBGRA8(float4 c, uint8_t* p) {
  p[0] = unorm8(c[2]);
  p[1] = unorm8(c[1]);
  p[2] = unorm8(c[0]);
  p[3] = unorm8(c[3]);
}
float4 loadSRGB8(const uint8_t* p) {
  return float4{mtl_srgb8_to_linear(p[2]), mtl_srgb8_to_linear(p[1]), mtl_srgb8_to_linear(p[0]),
                p[3] * (1.0f / 255.0f)};
}
void storeSRGB8(float4 c, uint8_t* p) {
  p[0] = mtl_linear_to_srgb8(c[2]);
  p[1] = mtl_linear_to_srgb8(c[1]);
  p[2] = mtl_linear_to_srgb8(c[0]);
  p[3] = unorm8(c[3]);
}
float4 loadRGBA8(const uint8_t* p) {
  return float4{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]),
                static_cast<float>(p[3])} *
         (1.0f / 255.0f);
}
void storeRGBA8(float4 c, uint8_t* p) {
  p[0] = unorm8(c[0]);
  p[1] = unorm8(c[1]);
  p[2] = unorm8(c[2]);
  p[3] = unorm8(c[3]);
}
float4 loadRGBA16F(const uint8_t* p) {
  return float4{mtl_half_to_float(rd16(p)), mtl_half_to_float(rd16(p + 2)),
                mtl_half_to_float(rd16(p + 4)), mtl_half_to_float(rd16(p + 6))};
}
void storeRGBA16F(float4 c, uint8_t* p) {
  for (int i = 0; i < 4; ++i) wr16(p + 2 * i, mtl_float_to_half(c[i]));
}
float4 loadRGBA16(const uint8_t* p) {
  return float4{static_cast<float>(rd16(p)), static_cast<float>(rd16(p + 2)),
                static_cast<float>(rd16(p + 4)), static_cast<float>(rd16(p + 6))} *
         (1.0f / 65535.0f);
}
void storeRGBA16(float4 c, uint8_t* p) {
  for (int i = 0; i < 4; ++i) wr16(p + 2 * i, unorm16(c[i]));
}

template <float4 (*Load)(const uint8_t*), size_t Bpp>
void loadRowGeneric(const uint8_t* p, int n, float4* out) {
  for (int i = 0; i < n; ++i) out[i] = Load(p + i * Bpp);
}
template <void (*Store)(float4, uint8_t*), size_t Bpp>
void storeRowGeneric(const float4* in, int n, uint8_t* p) {
  for (int i = 0; i < n; ++i) Store(in[i], p + i * Bpp);
}

#ifdef MTL_HAVE_AVX2_PATHS
// AVX2 and F16C variants, chosen at run time. They use the same IEEE
// operations as the portable code (no fused multiply-add), so results are
// identical on every CPU.
const bool kCodecsAVX2 = mtl_cpu_has_avx2();
const bool kF16C = mtl_cpu_has_f16c();

__attribute__((target("avx2"))) void loadRowBGRA8AVX2(const uint8_t* p, int n, float4* out) {
  const __m256 scale = _mm256_set1_ps(1.0f / 255.0f);
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 4 * i)));
    v = _mm256_shuffle_epi32(v, _MM_SHUFFLE(3, 0, 1, 2));
    _mm256_storeu_ps(reinterpret_cast<float*>(out + i),
                     _mm256_mul_ps(_mm256_cvtepi32_ps(v), scale));
  }
  for (; i < n; ++i) out[i] = loadBGRA8(p + 4 * i);
}

__attribute__((target("avx2"))) inline __m256i toBytesBGRA2(__m256 c) {
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
  const __m256 s = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f);
  __m256 v = _mm256_min_ps(_mm256_max_ps(c, zero), one);
  __m256i i = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(v, s), half));
  return _mm256_shuffle_epi32(i, _MM_SHUFFLE(3, 0, 1, 2));
}

__attribute__((target("avx2"))) void storeRowBGRA8AVX2(const float4* in, int n, uint8_t* p) {
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const float* f = reinterpret_cast<const float*>(in + i);
    __m256i a = toBytesBGRA2(_mm256_loadu_ps(f));
    __m256i b = toBytesBGRA2(_mm256_loadu_ps(f + 8));
    __m256i c = toBytesBGRA2(_mm256_loadu_ps(f + 16));
    __m256i d = toBytesBGRA2(_mm256_loadu_ps(f + 24));
    __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 4 * i),
                        _mm256_permutevar8x32_epi32(packed, order));
  }
  for (; i < n; ++i) storeBGRA8(in[i], p + 4 * i);
}

__attribute__((target("avx2,f16c"))) void loadRowR16FF16C(const uint8_t* p, int n, float4* out) {
  int i = 0;
  const __m128 unit = _mm_setr_ps(0, 0, 0, 1);
  for (; i + 8 <= n; i += 8) {
    __m256 v = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i)));
    alignas(32) float f[8];
    _mm256_store_ps(f, v);
    for (int k = 0; k < 8; ++k) {
      _mm_storeu_ps(reinterpret_cast<float*>(out + i + k), _mm_move_ss(unit, _mm_set_ss(f[k])));
    }
  }
  if (i < n) {  // the last few through a padded block, element by element
    alignas(16) uint16_t h[8] = {};
    for (int j = 0; j < n - i; ++j) h[j] = rd16(p + 2 * (i + j));
    alignas(32) float f[8];
    _mm256_store_ps(f, _mm256_cvtph_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(h))));
    for (int j = 0; j < n - i; ++j) out[i + j] = float4{f[j], 0, 0, 1};
  }
}

__attribute__((target("avx2,f16c"))) void storeRowR16FF16C(const float4* in, int n, uint8_t* p) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256 v = _mm256_setr_ps(in[i][0], in[i + 1][0], in[i + 2][0], in[i + 3][0], in[i + 4][0],
                              in[i + 5][0], in[i + 6][0], in[i + 7][0]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 2 * i),
                     _mm256_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
  }
  if (i < n) {
    alignas(32) float f[8] = {};
    for (int j = 0; j < n - i; ++j) f[j] = in[i + j][0];
    alignas(16) uint16_t h[8];
    _mm_store_si128(
        reinterpret_cast<__m128i*>(h),
        _mm256_cvtps_ph(_mm256_load_ps(f), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    for (int j = 0; j < n - i; ++j) wr16(p + 2 * (i + j), h[j]);
  }
}

__attribute__((target("avx2,f16c"))) void loadRowRGBA16FF16C(const uint8_t* p, int n, float4* out) {
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    _mm256_storeu_ps(reinterpret_cast<float*>(out + i),
                     _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8 * i))));
  }
  for (; i < n; ++i) out[i] = loadRGBA16F(p + 8 * i);
}

__attribute__((target("avx2,f16c"))) void storeRowRGBA16FF16C(const float4* in, int n, uint8_t* p) {
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    __m256 v = _mm256_loadu_ps(reinterpret_cast<const float*>(in + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8 * i),
                     _mm256_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
  }
  for (; i < n; ++i) storeRGBA16F(in[i], p + 8 * i);
}
#endif

#ifdef __SSE2__
// Four pixels at a time: bytes B,G,R,A -> float r,g,b,a.
void loadRowBGRA8SSE2(const uint8_t* p, int n, float4* out) {
  const __m128 scale = _mm_set1_ps(1.0f / 255.0f);
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * i));
    __m128i lo = _mm_unpacklo_epi8(px, zero);
    __m128i hi = _mm_unpackhi_epi8(px, zero);
    __m128i q[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero),
                    _mm_unpacklo_epi16(hi, zero), _mm_unpackhi_epi16(hi, zero)};
    for (int k = 0; k < 4; ++k) {
      __m128i swapped = _mm_shuffle_epi32(q[k], _MM_SHUFFLE(3, 0, 1, 2));
      __m128 f = _mm_mul_ps(_mm_cvtepi32_ps(swapped), scale);
      _mm_storeu_ps(reinterpret_cast<float*>(out + i + k), f);
    }
  }
  for (; i < n; ++i) out[i] = loadBGRA8(p + 4 * i);
}

inline __m128i toBytesBGRA(__m128 c) {
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  const __m128 s = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
  __m128 v = _mm_min_ps(_mm_max_ps(c, zero), one);
  // max() first also maps NaN to 0, as the scalar path does.
  __m128i i = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, s), half));
  return _mm_shuffle_epi32(i, _MM_SHUFFLE(3, 0, 1, 2));
}

void storeRowBGRA8SSE2(const float4* in, int n, uint8_t* p) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i a = toBytesBGRA(_mm_loadu_ps(reinterpret_cast<const float*>(in + i)));
    __m128i b = toBytesBGRA(_mm_loadu_ps(reinterpret_cast<const float*>(in + i + 1)));
    __m128i c = toBytesBGRA(_mm_loadu_ps(reinterpret_cast<const float*>(in + i + 2)));
    __m128i d = toBytesBGRA(_mm_loadu_ps(reinterpret_cast<const float*>(in + i + 3)));
    __m128i packed = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4 * i), packed);
  }
  for (; i < n; ++i) storeBGRA8(in[i], p + 4 * i);
}

void loadRowBGRA8(const uint8_t* p, int n, float4* out) {
#ifdef MTL_HAVE_AVX2_PATHS
  if (kCodecsAVX2) return loadRowBGRA8AVX2(p, n, out);
#endif
  loadRowBGRA8SSE2(p, n, out);
}

void storeRowBGRA8(const float4* in, int n, uint8_t* p) {
#ifdef MTL_HAVE_AVX2_PATHS
  if (kCodecsAVX2) return storeRowBGRA8AVX2(in, n, p);
#endif
  storeRowBGRA8SSE2(in, n, p);
}
#else
void loadRowBGRA8(const uint8_t* p, int n, float4* out) { loadRowGeneric<loadBGRA8, 4>(p, n, out); }
void storeRowBGRA8(const float4* in, int n, uint8_t* p) {
  storeRowGeneric<storeBGRA8, 4>(in, n, p);
}
#endif

#define MTL_CODEC(load, store, bpp) \
  MTLPixelCodec { load, store, loadRowGeneric<load, bpp>, storeRowGeneric<store, bpp> }

const MTLPixelCodec kR8 = MTL_CODEC(loadR8, storeR8, 1);
const MTLPixelCodec kR16 = MTL_CODEC(loadR16, storeR16, 2);
void loadRowR16F(const uint8_t* p, int n, float4* out) {
#ifdef MTL_HAVE_AVX2_PATHS
  if (kF16C) return loadRowR16FF16C(p, n, out);
#endif
  loadRowGeneric<loadR16F, 2>(p, n, out);
}
void storeRowR16F(const float4* in, int n, uint8_t* p) {
#ifdef MTL_HAVE_AVX2_PATHS
  if (kF16C) return storeRowR16FF16C(in, n, p);
#endif
  storeRowGeneric<storeR16F, 2>(in, n, p);
}
void loadRowRGBA16F(const uint8_t* p, int n, float4* out) {
#ifdef MTL_HAVE_AVX2_PATHS
  if (kF16C) return loadRowRGBA16FF16C(p, n, out);
#endif
  loadRowGeneric<loadRGBA16F, 8>(p, n, out);
}
void storeRowRGBA16F(const float4* in, int n, uint8_t* p) {
#ifdef MTL_HAVE_AVX2_PATHS
  if (kF16C) return storeRowRGBA16FF16C(in, n, p);
#endif
  storeRowGeneric<storeRGBA16F, 8>(in, n, p);
}

const MTLPixelCodec kR16F{loadR16F, storeR16F, loadRowR16F, storeRowR16F};
const MTLPixelCodec kR32F = MTL_CODEC(loadR32F, storeR32F, 4);
const MTLPixelCodec kBGRA8{loadBGRA8, storeBGRA8, loadRowBGRA8, storeRowBGRA8};
const MTLPixelCodec kSRGB8 = MTL_CODEC(loadSRGB8, storeSRGB8, 4);
const MTLPixelCodec kRGBA8 = MTL_CODEC(loadRGBA8, storeRGBA8, 4);
const MTLPixelCodec kRGBA16F{loadRGBA16F, storeRGBA16F, loadRowRGBA16F, storeRowRGBA16F};
const MTLPixelCodec kRGBA16 = MTL_CODEC(loadRGBA16, storeRGBA16, 8);

}  // namespace

const MTLPixelCodec* MTLPixelCodecFor(MTLPixelFormat format) {
  switch (format) {
    case MTLPixelFormatR8Unorm:
      return &kR8;
    case MTLPixelFormatR16Unorm:
      return &kR16;
    case MTLPixelFormatR16Float:
      return &kR16F;
    case MTLPixelFormatR32Float:
      return &kR32F;
    case MTLPixelFormatBGRA8Unorm:
      return &kBGRA8;
    case MTLPixelFormatBGRA8Unorm_sRGB:
      return &kSRGB8;
    case MTLPixelFormatRGBA8Unorm:
      return &kRGBA8;
    case MTLPixelFormatRGBA16Float:
      return &kRGBA16F;
    case MTLPixelFormatRGBA16Unorm:
      return &kRGBA16;
    default:
      return nullptr;
  }
}
