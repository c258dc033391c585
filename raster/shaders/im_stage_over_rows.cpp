// The stage-over row kernel, built for AVX2 and F16C on the blend row
// kernels' helpers (their load, store and Normal blend), so that its bytes
// are theirs. Headers with inline functions of external linkage come before
// the target switch, so that no AVX2 copy of them can replace the portable
// one at link time.
#include "raster/shaders/im_stage_over_rows.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "gpu/shaders/im_blend.h"
#include "platform/metal/metal_simd.h"

bool im_stage_over_rows_available() {
#if defined(__x86_64__)
  static const bool available = mtl_cpu_has_avx2() && mtl_cpu_has_f16c();
  return available;
#else
  return false;
#endif
}

#if defined(__x86_64__)
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,f16c"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,f16c")
#endif
#define IM_BLEND_KERNELS_AVX2 1
#define IM_BLEND_KERNELS_HELPERS_ONLY 1
#include "gpu/shaders/im_blend_kernels.h"

namespace im_shader {
namespace {
namespace stage_over_rows {

using blend_kernels::kLanes;
using blend_kernels::pxv;
using blend_kernels::vf;

// Eight coverage halves as floats.
inline __attribute__((always_inline)) vf load_halves(const uint16_t* p) {
  return reinterpret_cast<vf>(_mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
}

// Eight pixels: the paint (tint times coverage) over the layer's texels
// (none: clear), times the opacity, over the destination (`white`, the
// load of white bytes, in its place when given). At opacity 1 the product
// is the value itself, so leaving it out changes nothing.
template <bool HasLayer, bool Scale>
inline __attribute__((always_inline)) void stage_over8(const uint8_t* layer, const uint16_t* coverage,
                                                       const vf* tint, float opacity, uint8_t* dst,
                                                       const pxv* white) {
  const vf s = load_halves(coverage);
  pxv paint;
  for (int i = 0; i < 4; ++i) paint.c[i] = tint[i] * s;
  pxv under;
  if constexpr (HasLayer) {
    under = blend_kernels::load_bgra8(layer);
  } else {
    for (int i = 0; i < 4; ++i) under.c[i] = blend_kernels::splat(0.0f);
  }
  pxv l = blend_kernels::blend<0>(paint, under);
  if constexpr (Scale)
    for (int i = 0; i < 4; ++i) l.c[i] = l.c[i] * opacity;
  blend_kernels::store_bgra8(blend_kernels::blend<0>(l, white ? *white : blend_kernels::load_bgra8(dst)), dst);
}

// Lanes [0, n) of eight 32-bit lanes set (0 <= n < 8).
inline __attribute__((always_inline)) __m256i first_lanes(int n) {
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// A whole row. The tail's pixels (fewer than eight) go through a padded
// vector: masked loads read and masked stores write only the row's own
// pixels, and the padding lanes hold zeros, as a zeroed copy would.
template <bool HasLayer, bool Scale, bool OntoWhite>
void stage_over_row(const uint8_t* layer, const uint16_t* coverage, const float tint4[4], float opacity,
                    uint8_t* dst, int n) {
  static_assert(kLanes == 8, "the coverage load converts eight halves");
  vf tint[4];
  for (int i = 0; i < 4; ++i) tint[i] = blend_kernels::splat(tint4[i]);
  alignas(32) static constexpr uint8_t kWhiteBytes[4 * kLanes] = {
      255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
      255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  const pxv white = blend_kernels::load_bgra8(kWhiteBytes);
  const pxv* onto = OntoWhite ? &white : nullptr;
  int k = 0;
  for (; k + kLanes <= n; k += kLanes)
    stage_over8<HasLayer, Scale>(HasLayer ? layer + 4 * k : nullptr, coverage + k, tint, opacity, dst + 4 * k,
                                 onto);
  if (k == n) return;
  const int rest = n - k;
  const __m256i pixels = first_lanes(rest);
  alignas(32) uint8_t l[4 * kLanes], d[4 * kLanes];
  alignas(16) uint16_t c[kLanes];
  if (HasLayer)
    _mm256_store_si256(reinterpret_cast<__m256i*>(l),
                       _mm256_maskload_epi32(reinterpret_cast<const int*>(layer + 4 * k), pixels));
  if (!OntoWhite)
    _mm256_store_si256(reinterpret_cast<__m256i*>(d),
                       _mm256_maskload_epi32(reinterpret_cast<const int*>(dst + 4 * k), pixels));
  // The halves in pairs, then the odd last one on its own.
  const __m128i pairs = _mm_cmpgt_epi32(_mm_set1_epi32(rest / 2), _mm_setr_epi32(0, 1, 2, 3));
  _mm_store_si128(reinterpret_cast<__m128i*>(c),
                  _mm_maskload_epi32(reinterpret_cast<const int*>(coverage + k), pairs));
  if (rest & 1) c[rest - 1] = coverage[k + rest - 1];
  stage_over8<HasLayer, Scale>(l, c, tint, opacity, d, onto);
  _mm256_maskstore_epi32(reinterpret_cast<int*>(dst + 4 * k), pixels,
                         _mm256_load_si256(reinterpret_cast<const __m256i*>(d)));
}

}  // namespace stage_over_rows
}  // namespace
}  // namespace im_shader

void im_stage_over_row_bgra8(const uint8_t* layer, const uint16_t* coverage, const float tint[4],
                             float layer_opacity, uint8_t* dst, int n, bool onto_white) {
  using namespace im_shader::stage_over_rows;
  using Row = void (*)(const uint8_t*, const uint16_t*, const float*, float, uint8_t*, int);
  // [layer][scale][onto white]
  static constexpr Row kRows[2][2][2] = {
      {{stage_over_row<false, false, false>, stage_over_row<false, false, true>},
       {stage_over_row<false, true, false>, stage_over_row<false, true, true>}},
      {{stage_over_row<true, false, false>, stage_over_row<true, false, true>},
       {stage_over_row<true, true, false>, stage_over_row<true, true, true>}}};
  kRows[layer != nullptr][layer_opacity != 1.0f][onto_white](layer, coverage, tint, layer_opacity, dst, n);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#else
void im_stage_over_row_bgra8(const uint8_t*, const uint16_t*, const float*, float, uint8_t*, int, bool) {}
#endif
