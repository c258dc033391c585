#pragma once
// What the box drawer's plain path (im_bristles_boxes.cpp) and its
// eight-box vector path (im_bristles_boxes_lanes.cpp) share: the shading
// context, the nib sample and the blend of one pixel, the cull window and
// the plain drawing of one box.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "brushes/im_bristles_boxes.h"
#include "platform/metal/metal_sample_r8.h"
#include "platform/metal/metal_simd.h"

// What a span needs besides its planes.
struct im_bbx_shade {
  uint8_t* pixels;
  size_t stride;
  int32_t row0, row1;
  const uint8_t* nib;
  const float* nibValues;  // the texels / 255 in the same places, or null
  size_t nibStride;
  int32_t nibW, nibH;
  float sx, sy;
  float4 color;
};

// The part of clip space whose boxes may cover a pixel of the scissor's
// rows [row0, row1): two pixels wider all round.
struct im_bbx_cull {
  float x0, x1, y0, y1;
};

// Everything a drawing of records needs besides the records.
struct im_bbx_scene {
  im_bbx_shade shade;
  const im_bb_box_target_s* target;
  im_bbx_cull cull;
  const float* transform;  // a, b, c, d, tx, ty
  float guardX, guardY;    // the rasteriser's guard band in clip space
};

// The nib sampled bilinearly at (cu, cv) (normalised), edges clamped.
inline float im_bbx_nib_at(const im_bbx_shade& s, float cu, float cv) {
  const float fu = cu * s.sx - 0.5f, fv = cv * s.sy - 0.5f;
  const int x0 = mtl_floor_int(fu), y0 = mtl_floor_int(fv);
  const float ax = fu - static_cast<float>(x0), ay = fv - static_cast<float>(y0);
  const size_t xa = static_cast<size_t>(std::clamp(x0, 0, s.nibW - 1));
  const size_t xb = static_cast<size_t>(std::clamp(x0 + 1, 0, s.nibW - 1));
  const uint8_t* ra = s.nib + static_cast<size_t>(std::clamp(y0, 0, s.nibH - 1)) * s.nibStride;
  const uint8_t* rb = s.nib + static_cast<size_t>(std::clamp(y0 + 1, 0, s.nibH - 1)) * s.nibStride;
  float c00, c10, c01, c11;
  if (s.nibValues) {
    const float* va = s.nibValues + (ra - s.nib);
    const float* vb = s.nibValues + (rb - s.nib);
    c00 = va[xa], c10 = va[xb], c01 = vb[xa], c11 = vb[xb];
  } else {
    const float k = 1.0f / 255.0f;
    c00 = ra[xa] * k, c10 = ra[xb] * k, c01 = rb[xa] * k, c11 = rb[xb] * k;
  }
  const float top = c00 + (c10 - c00) * ax;
  const float bottom = c01 + (c11 - c01) * ax;
  return top + (bottom - top) * ay;
}

inline uint8_t im_bbx_unorm8(float v) {
  const float c = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
  return static_cast<uint8_t>(c * 255.0f + 0.5f);
}

// Premultiplied "over" of `color` times the nib value onto a BGRA8 pixel:
// the source clamped to 0..1, the pixel read as bytes / 255, the result
// stored rounded to nearest.
inline void im_bbx_blend(float4 color, float nib, uint8_t* p) {
#if defined(__SSE2__)
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  const __m128 src = _mm_min_ps(_mm_max_ps(_mm_mul_ps(color, _mm_set1_ps(nib)), zero), one);
  uint32_t bytes;
  std::memcpy(&bytes, p, 4);
  const __m128i z = _mm_setzero_si128();
  const __m128i bgra = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(bytes)), z), z);
  const __m128 d = _mm_cvtepi32_ps(_mm_shuffle_epi32(bgra, _MM_SHUFFLE(3, 0, 1, 2)));
  const __m128 dst = _mm_mul_ps(d, _mm_set1_ps(1.0f / 255.0f));
  const __m128 a = _mm_shuffle_ps(src, src, _MM_SHUFFLE(3, 3, 3, 3));
  const __m128 out = _mm_min_ps(_mm_max_ps(_mm_add_ps(src, _mm_mul_ps(dst, _mm_sub_ps(one, a))), zero), one);
  const __m128i v = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(out, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
  const __m128i w = _mm_packs_epi32(_mm_shuffle_epi32(v, _MM_SHUFFLE(3, 0, 1, 2)), z);
  bytes = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(w, z)));
  std::memcpy(p, &bytes, 4);
#else
  const float4 src = mtl_saturate(color * nib);
  const float4 dst = float4{static_cast<float>(p[2]), static_cast<float>(p[1]), static_cast<float>(p[0]),
                            static_cast<float>(p[3])} *
                     (1.0f / 255.0f);
  const float4 out = src + dst * (1.0f - src[3]);
  p[0] = im_bbx_unorm8(out[2]);
  p[1] = im_bbx_unorm8(out[1]);
  p[2] = im_bbx_unorm8(out[0]);
  p[3] = im_bbx_unorm8(out[3]);
#endif
}

// A record's colour bytes as the vertex function makes them varyings.
float4 im_bbx_colour(uint32_t rgba);

// One box drawn the plain way (every case the rasteriser has).
void im_bbx_draw_box(im_bbx_scene& sc, const im_bb_quad_s& q);

// Whether this CPU runs the eight-box path.
bool im_bbx_lanes_available();
// Records drawn eight at a time where the boxes are small, the plain way
// otherwise, in record order. Needs the nib's values table.
void im_bbx_draw_lanes(im_bbx_scene& sc, const im_bb_quad_s* records, uint32_t count);
