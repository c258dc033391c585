#pragma once
// Bilinear sampling of one-channel 8-bit texels along spans, the
// arithmetic of MTLTexture::sampleLevel point for point: eight points at a
// time with AVX2 (texels along one texel row come from plain loads, not
// gathers), one at a time elsewhere, the same bits either way. Used by
// MTLTexture and its span sampler.
#include <cstddef>
#include <cstdint>

#include "platform/metal/metal_simd.h"

// One level of an R8 texture. `slack`: at least 32 bytes past every row's
// last texel may be read (the texture owns its memory).
struct MTLR8Texels {
  const uint8_t* base;
  size_t stride;
  int width, height;
  bool slack;
};

// floor() for coordinates well inside the int range, without a library
// call on CPUs lacking a rounding instruction; equal to std::floor there.
inline int mtl_floor_int(float v) {
  if (!(v > -2.0e9f && v < 2.0e9f)) return v > 0 ? INT32_MAX / 2 : INT32_MIN / 2;
  int i = static_cast<int>(v);
  return i - (v < static_cast<float>(i) ? 1 : 0);
}

// Whether the eight-point paths run on this CPU.
bool mtl_r8_vector_paths();

// Points k0 .. k1 - 1 at texel coordinate (coord + k ddx) * (sx, sy), every
// 2 x 2 footprint inside the level (eight-point path only): out[k].
void mtl_r8_interior_span(const MTLR8Texels& t, float2 coord, float2 ddx, float sx, float sy,
                          int k0, int k1, float4* out);
// The same with both axes clamped to the edge, any footprint: point k goes
// to out[k - outFirst], as (r, 0, 0, 1) or as r.
void mtl_r8_clamped_span(const MTLR8Texels& t, float2 coord, float2 ddx, float sx, float sy,
                         int k0, int k1, float4* out, int outFirst);
void mtl_r8_clamped_span(const MTLR8Texels& t, float2 coord, float2 ddx, float sx, float sy,
                         int k0, int k1, float* out, int outFirst);
// Clamped points k0 .. k1 - 1 of `rows` spans along texel rows: point k of
// row r at (u + k du, v[r]); its value goes to out[r * outStride + k - k0].
// The texel columns and weights are worked out once for all rows.
void mtl_r8_clamped_rows(const MTLR8Texels& t, float u, float du, const float* v, int rows,
                         float sx, float sy, int k0, int k1, float* out, size_t outStride);
