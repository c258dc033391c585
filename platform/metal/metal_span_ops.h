#pragma once
// Row operations for shader fast paths that write the target directly
// (MTLFragmentSpan::target, MTLFragmentQuad::target). Each gives exactly
// the bytes the float pipeline would store for the same operation, except
// the scaled "over", which keeps 7 bits below the byte and so is within 1
// of them.
#include <cstdint>

#include "platform/metal/metal_simd.h"

// dst := src + dst * (1 - src.alpha) on premultiplied BGRA8 (or RGBA8)
// pixels, n of them; sums above 255 saturate.
void mtl_premultiplied_over_bgra8(const uint8_t* src, uint8_t* dst, int n);

// dst := src * opacity + dst * (1 - src.alpha * opacity) for n premultiplied
// pixels, in 16-bit fixed point with 7 fraction bits (the result differs
// from the float pipeline's by at most 1, and only where its exact value is
// within 1/64 of a rounding boundary). The same bits with or without AVX2.
void mtl_premultiplied_over_scaled_bgra8(const uint8_t* src, uint8_t* dst, int n, float opacity);

// One layer of mtl_premultiplied_over_layers_bgra8: its pixels and opacity,
// and optionally bytes to prefetch as the row goes along (the row a later
// call reads), null for none.
struct mtl_over_layer {
  const uint8_t* src;
  float opacity;
  const uint8_t* ahead = nullptr;
};

// The layers "over" dst in turn, bottom first: exactly the bytes of calling
// mtl_premultiplied_over_bgra8 (opacity 1 or more) or
// mtl_premultiplied_over_scaled_bgra8 for each, but each pixel of dst is
// loaded and stored once.
void mtl_premultiplied_over_layers_bgra8(const mtl_over_layer* layers, int count, uint8_t* dst,
                                         int n);

// A stamp's "over" of coverage c[k] times a premultiplied colour on n
// half-float pixels: src = colour * c, dst := src + dst * (1 - src.alpha),
// computed and rounded as the float pipeline does (no fused multiply-add).
// One channel (R16Float): only red and alpha of the colour matter.
void mtl_coverage_over_r16f(const float* coverage, float red, float alpha, uint8_t* dst, int n);
// Four channels (RGBA16Float).
void mtl_coverage_over_rgba16f(const float* coverage, float4 color, uint8_t* dst, int n);
