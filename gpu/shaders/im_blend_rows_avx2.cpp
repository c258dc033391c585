// The blend row kernels built for AVX2. Headers with inline functions of
// external linkage come before the target switch, so that no AVX2 copy of
// them can replace the portable one at link time.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "gpu/shaders/im_blend.h"

#if defined(__x86_64__)
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC target("avx2")
#endif
#define IM_BLEND_KERNELS_AVX2 1
#include "gpu/shaders/im_blend_kernels.h"

namespace im_shader {

// The kernel table of this build (im_blend_rows.cpp chooses it at run time).
const void* im_blend_rows_avx2() { return &blend_kernels::kRowTable; }

}  // namespace im_shader
#if defined(__clang__)
#pragma clang attribute pop
#endif
#endif
