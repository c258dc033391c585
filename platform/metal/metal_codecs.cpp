// Pixel codecs: one format's bytes <-> float4 (r, g, b, a). The row
// functions are the hot path of every pass; BGRA8 has SSE2 versions.
#include <algorithm>
#include <cmath>

#include "platform/metal/MTLTexture.h"

#ifdef __SSE2__
#include <emmintrin.h>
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

#ifdef __SSE2__
// Four pixels at a time: bytes B,G,R,A -> float r,g,b,a.
void loadRowBGRA8(const uint8_t* p, int n, float4* out) {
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

void storeRowBGRA8(const float4* in, int n, uint8_t* p) {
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
#else
void loadRowBGRA8(const uint8_t* p, int n, float4* out) {
  loadRowGeneric<loadBGRA8, 4>(p, n, out);
}
void storeRowBGRA8(const float4* in, int n, uint8_t* p) {
  storeRowGeneric<storeBGRA8, 4>(in, n, p);
}
#endif

#define MTL_CODEC(load, store, bpp) \
  MTLPixelCodec { load, store, loadRowGeneric<load, bpp>, storeRowGeneric<store, bpp> }

const MTLPixelCodec kR8 = MTL_CODEC(loadR8, storeR8, 1);
const MTLPixelCodec kR16 = MTL_CODEC(loadR16, storeR16, 2);
const MTLPixelCodec kR16F = MTL_CODEC(loadR16F, storeR16F, 2);
const MTLPixelCodec kR32F = MTL_CODEC(loadR32F, storeR32F, 4);
const MTLPixelCodec kBGRA8{loadBGRA8, storeBGRA8, loadRowBGRA8, storeRowBGRA8};
const MTLPixelCodec kSRGB8 = MTL_CODEC(loadSRGB8, storeSRGB8, 4);
const MTLPixelCodec kRGBA8 = MTL_CODEC(loadRGBA8, storeRGBA8, 4);
const MTLPixelCodec kRGBA16F = MTL_CODEC(loadRGBA16F, storeRGBA16F, 8);
const MTLPixelCodec kRGBA16 = MTL_CODEC(loadRGBA16, storeRGBA16, 8);

}  // namespace

const MTLPixelCodec* MTLPixelCodecFor(MTLPixelFormat format) {
  switch (format) {
    case MTLPixelFormatR8Unorm: return &kR8;
    case MTLPixelFormatR16Unorm: return &kR16;
    case MTLPixelFormatR16Float: return &kR16F;
    case MTLPixelFormatR32Float: return &kR32F;
    case MTLPixelFormatBGRA8Unorm: return &kBGRA8;
    case MTLPixelFormatBGRA8Unorm_sRGB: return &kSRGB8;
    case MTLPixelFormatRGBA8Unorm: return &kRGBA8;
    case MTLPixelFormatRGBA16Float: return &kRGBA16F;
    case MTLPixelFormatRGBA16Unorm: return &kRGBA16;
    default: return nullptr;
  }
}
