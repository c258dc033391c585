#pragma once
// Row operations for shader fast paths that write the target directly
// (MTLFragmentSpan::target). Each gives exactly the bytes the float
// pipeline would store for the same operation.
#include <cstdint>

// dst := src + dst * (1 - src.alpha) on premultiplied BGRA8 (or RGBA8)
// pixels, n of them; sums above 255 saturate.
void mtl_premultiplied_over_bgra8(const uint8_t* src, uint8_t* dst, int n);
