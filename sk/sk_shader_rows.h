#pragma once
// Row kernels of the engine's composite shader on rgba16 tiles: the exact
// float arithmetic of the general shader path (the pixel format's
// conversions, the "Normal" blend, no fused multiply-add), several pixels
// at a time. AVX2 is chosen at run time; every CPU stores the same values.
#include <cstdint>

#include "platform/metal/metal_simd.h"

// rgba16 values to a colour and back, as the pixel format converts them.
float4 sk__rgba16_unpack(const uint16_t* p);
void sk__rgba16_pack(float4 c, uint16_t* p);
// Whether the AVX2 kernels run (the CPU has AVX2); tests clear it to run
// the SSE2 ones.
extern bool sk__rgba16_avx2;
// dst = src * alpha + dst * (1 - src.a * alpha) for n premultiplied pixels.
void sk__rgba16_over(uint16_t* dst, const uint16_t* src, int n, float alpha);
