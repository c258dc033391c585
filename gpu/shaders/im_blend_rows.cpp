/*
 * Routes row calls to one table of kernel functions, picked once from what the processor supports,
 * and brings the blend mode into range before it indexes that table. The callers' pointers, counts
 * and opacity go to the kernel as they come.
 */
#include "gpu/shaders/im_blend_rows.h"

#include "gpu/shaders/im_blend_kernels.h"
#include "platform/metal/metal_simd.h"

namespace im_shader {
#if defined(__x86_64__)
const void* im_blend_rows_avx2();
const void* im_blend_rows_avx512();
#endif

namespace {

using blend_kernels::row_table;

// The static is set on the first call and kept, and C++ makes that first call thread-safe.
// AVX-512BW is asked first, so a processor with both gets the wider build.
const row_table& kernels() {
#if defined(__x86_64__)
  static const row_table* table =
      mtl_cpu_has_avx512bw() ? static_cast<const row_table*>(im_blend_rows_avx512())
      : mtl_cpu_has_avx2()   ? static_cast<const row_table*>(im_blend_rows_avx2())
                             : &blend_kernels::kRowTable;
  return *table;
#else
  return blend_kernels::kRowTable;
#endif
}

// Both -1 and k_blend_mode_count become 0. Without the upper test, k_blend_mode_count would index
// the scale kernel that im_scale_row_bgra8 uses.
int checked_mode(int mode) { return mode < 0 || mode >= k_blend_mode_count ? 0 : mode; }

}  // namespace
}  // namespace im_shader

const char* im_blend_rows_build() {
#if defined(__x86_64__)
  const void* table = &im_shader::kernels();
  if (table == im_shader::im_blend_rows_avx512()) return "avx512";
  if (table == im_shader::im_blend_rows_avx2()) return "avx2";
#endif
  return "portable";
}

void im_blend_row_bgra8(int mode, const uint8_t* src, uint8_t* dst, int n, float opacity) {
  im_shader::kernels().bgra8[im_shader::checked_mode(mode)](src, dst, n, opacity);
}

void im_scale_row_bgra8(const uint8_t* src, uint8_t* dst, int n, float opacity) {
  // The entry after the last blend mode holds the plain scale, an index checked_mode never
  // returns.
  im_shader::kernels().bgra8[im_shader::k_blend_mode_count](src, dst, n, opacity);
}

void im_over_row_clipped_bgra8(const uint8_t* src, const uint8_t* clip, uint8_t* dst, int n,
                               float opacity) {
  im_shader::kernels().clipped_over(src, clip, dst, n, opacity);
}

void im_blend_span(int mode, const float4* src, float4* dst, int n) {
  im_shader::kernels().float4s[im_shader::checked_mode(mode)](src, dst, n);
}
