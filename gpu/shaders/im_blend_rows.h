#pragma once
// Blend modes over whole rows of premultiplied BGRA8 (or RGBA8) pixels or
// of float4 colours, eight at a time, with AVX2 where the processor has
// it. Each gives exactly the results of the per-pixel float path: every
// pixel read as float4, blended by im_shader::blend (and stored rounded to
// nearest).
#include <cstdint>

#include "platform/metal/metal_simd.h"

// Which build of the kernels the rows run through: "avx512" (16 pixels a
// vector), "avx2" or "portable" (8), by what the processor has.
const char* im_blend_rows_build();

// dst = blend(mode, src * opacity, dst) for n pixels. Modes outside 0..23
// draw as "Normal".
void im_blend_row_bgra8(int mode, const uint8_t* src, uint8_t* dst, int n, float opacity);

// dst = src * opacity for n pixels.
void im_scale_row_bgra8(const uint8_t* src, uint8_t* dst, int n, float opacity);

// "Normal" of src * opacity * (alpha of clip) onto dst, for n pixels: a
// layer clipped to the one below.
void im_over_row_clipped_bgra8(const uint8_t* src, const uint8_t* clip, uint8_t* dst, int n,
                               float opacity);

// dst[k] = blend(mode, src[k], dst[k]) for k < n (premultiplied colours).
void im_blend_span(int mode, const float4* src, float4* dst, int n);
