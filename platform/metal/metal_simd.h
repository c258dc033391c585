#pragma once
// Small vector types for shader functions: float2 and float4 are compiler
// vectors (element access with [0]..[3], arithmetic per element), so loops
// over spans of pixels compile to SIMD code. Colours are (r, g, b, a).
#include <cmath>
#include <cstdint>
#include <cstring>

typedef float float2 __attribute__((vector_size(8)));
typedef float float4 __attribute__((vector_size(16)));
typedef int32_t int4 __attribute__((vector_size(16)));

inline float2 make_float2(float x, float y) { return float2{x, y}; }
inline float4 make_float4(float x, float y, float z, float w) { return float4{x, y, z, w}; }
inline float4 make_float4(float v) { return float4{v, v, v, v}; }

inline float4 mtl_min(float4 a, float4 b) { return a < b ? a : b; }
inline float4 mtl_max(float4 a, float4 b) { return a > b ? a : b; }
inline float4 mtl_clamp(float4 v, float lo, float hi) {
  return mtl_min(mtl_max(v, make_float4(lo)), make_float4(hi));
}
inline float4 mtl_saturate(float4 v) { return mtl_clamp(v, 0.0f, 1.0f); }
inline float4 mtl_mix(float4 a, float4 b, float t) { return a + (b - a) * t; }
inline float4 mtl_mix(float4 a, float4 b, float4 t) { return a + (b - a) * t; }
inline float mtl_dot(float4 a, float4 b) {
  float4 p = a * b;
  return p[0] + p[1] + p[2] + p[3];
}
inline float4 mtl_splat_alpha(float4 c) { return float4{c[3], c[3], c[3], c[3]}; }

// IEEE binary16 conversions (round to nearest even; NaN and infinity kept).
uint16_t mtl_float_to_half(float f);
float mtl_half_to_float(uint16_t h);

// sRGB transfer curves on one channel (standard piecewise definition).
float mtl_srgb_to_linear(float c);
float mtl_linear_to_srgb(float c);
// Exact 8-bit encode: round(255 * linear_to_srgb(clamp(c))) without pow().
uint8_t mtl_linear_to_srgb8(float c);
// Decoded value of an 8-bit sRGB code (table lookup).
float mtl_srgb8_to_linear(uint8_t v);

// Whether this CPU runs the AVX2 paths (checked once; false off x86-64).
// The AVX2 paths give the same results as the portable ones.
bool mtl_cpu_has_avx2();
// Whether it also converts half floats (F16C) for those paths.
bool mtl_cpu_has_f16c();
// Whether it has the 512-bit integer instructions (AVX-512 F and BW) for the
// paths that have such a variant, with the same results.
bool mtl_cpu_has_avx512bw();
