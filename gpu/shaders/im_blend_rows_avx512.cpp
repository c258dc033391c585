// The blend row kernels built for AVX-512, sixteen pixels a vector. As in
// the AVX2 build, headers with inline functions of external linkage come
// before the target switch. AVX-512 brings fused multiply-adds, which the
// compiler would use for a * b + c: the file is compiled without them
// (gpu/CMakeLists.txt), so every lane gives the bits of the per-pixel path.
//
// GCC 12 reports the "undefined" pass-through operand inside its own
// AVX-512 max and min intrinsics as maybe uninitialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "gpu/shaders/im_blend.h"

#if defined(__x86_64__)
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw"))), apply_to = function)
#else
#pragma GCC target("avx512f,avx512bw")
#endif
#define IM_BLEND_LANES 16
#include "gpu/shaders/im_blend_kernels.h"

namespace im_shader {

// The kernel table of this build (im_blend_rows.cpp chooses it at run time).
const void* im_blend_rows_avx512() { return &blend_kernels::kRowTable; }

}  // namespace im_shader
#if defined(__clang__)
#pragma clang attribute pop
#endif
#endif
