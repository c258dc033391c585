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
inline __attribute__((always_inline)) vf halves_to_floats(__m128i h) {
  return reinterpret_cast<vf>(_mm256_cvtph_ps(h));
}

// Eight BGRA8 pixels held in a register, as load_bgra8 reads them from
// memory; and the bytes store_bgra8 writes, back in a register.
inline __attribute__((always_inline)) pxv unpack_bgra8(__m256i v) {
  alignas(32) uint8_t b[4 * kLanes];
  _mm256_store_si256(reinterpret_cast<__m256i*>(b), v);
  return blend_kernels::load_bgra8(b);
}
inline __attribute__((always_inline)) __m256i pack_bgra8(const pxv& c) {
  alignas(32) uint8_t b[4 * kLanes];
  blend_kernels::store_bgra8(c, b);
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(b));
}

// Eight pixels: the paint (tint times coverage s) over the layer's texels
// `under`, times the opacity, over the destination `onto`. At opacity 1
// the product is the value itself, so leaving it out changes nothing.
// With no layer the paint over clear texels is the paint itself: each
// channel gains 0 times 1 - alpha, a zero wherever that is finite; where
// the paint's alpha is not finite the result's blend over `onto` is not a
// number either way (the store makes it 0), as the sum of an infinity and
// the opposite one, or a number with one that is not.
// Onto white (`onto` unused), each channel of the blend is the value plus
// white's 1 times 1 - alpha: white bytes load as exactly 1, and that
// product is the factor itself.
template <bool HasLayer, bool Scale, bool OntoWhite>
inline __attribute__((always_inline)) pxv stage_over8(vf s, const pxv& under, const vf* tint, float opacity,
                                                      const pxv& onto) {
  pxv paint;
  for (int i = 0; i < 4; ++i) paint.c[i] = tint[i] * s;
  pxv l = HasLayer ? blend_kernels::blend<0>(paint, under) : paint;
  if constexpr (Scale)
    for (int i = 0; i < 4; ++i) l.c[i] = l.c[i] * opacity;
  if constexpr (OntoWhite) {
    const vf inv = 1.0f - l.c[3];
    for (int i = 0; i < 4; ++i) l.c[i] = l.c[i] + inv;
    return l;
  }
  return blend_kernels::blend<0>(l, onto);
}

// Lanes [0, n) of eight 32-bit lanes set (0 <= n < 8).
inline __attribute__((always_inline)) __m256i first_lanes(int n) {
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// The first n (1 <= n < 8) coverage halves at p, zeros past them: the
// halves in pairs, then the odd last one on its own, all in registers (a
// vector read back from a part just stored stalls the load).
inline __attribute__((always_inline)) __m128i tail_halves(const uint16_t* p, int n) {
  const __m128i pairs = _mm_cmpgt_epi32(_mm_set1_epi32(n / 2), _mm_setr_epi32(0, 1, 2, 3));
  __m128i h = _mm_maskload_epi32(reinterpret_cast<const int*>(p), pairs);
  if (n & 1) {
    const __m128i last = _mm_cmpeq_epi16(_mm_set1_epi16(static_cast<short>(n - 1)),
                                         _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
    h = _mm_blendv_epi8(h, _mm_set1_epi16(static_cast<short>(p[n - 1])), last);
  }
  return h;
}

// Rows of n pixels, each whole. The tail's pixels (fewer than eight) go
// through padded vectors: masked loads read and masked stores write only
// the row's own pixels, and the padding lanes hold zeros, as a zeroed copy
// would. What does not depend on the row is made once.
template <bool HasLayer, bool Scale, bool OntoWhite>
class StageOverRows {
 public:
  StageOverRows(const float tint4[4], float opacity) : opacity_(opacity) {
    static_assert(kLanes == 8, "the coverage load converts eight halves");
    for (int i = 0; i < 4; ++i) tint_[i] = blend_kernels::splat(tint4[i]);
    for (int i = 0; i < 4; ++i) clear_.c[i] = blend_kernels::splat(0.0f);
  }

  inline __attribute__((always_inline)) void row(const uint8_t* layer, const uint16_t* coverage, uint8_t* dst,
                                                 int n) const {
    int k = 0;
    for (; k + kLanes <= n; k += kLanes) {
      const vf s = halves_to_floats(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coverage + k)));
      const pxv under = HasLayer ? blend_kernels::load_bgra8(layer + 4 * k) : clear_;
      const pxv onto = OntoWhite ? clear_ : blend_kernels::load_bgra8(dst + 4 * k);
      blend_kernels::store_bgra8(over(s, under, onto), dst + 4 * k);
    }
    if (k == n) return;
    const int rest = n - k;
    const __m256i pixels = first_lanes(rest);
    const vf s = halves_to_floats(tail_halves(coverage + k, rest));
    const pxv under =
        HasLayer ? unpack_bgra8(_mm256_maskload_epi32(reinterpret_cast<const int*>(layer + 4 * k), pixels))
                 : clear_;
    const pxv onto =
        OntoWhite ? clear_ : unpack_bgra8(_mm256_maskload_epi32(reinterpret_cast<const int*>(dst + 4 * k), pixels));
    const pxv out = over(s, under, onto);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(dst + 4 * k), pixels, pack_bgra8(out));
  }

 private:
  inline __attribute__((always_inline)) pxv over(vf s, const pxv& under, const pxv& onto) const {
    return stage_over8<HasLayer, Scale, OntoWhite>(s, under, tint_, opacity_, onto);
  }

  vf tint_[4];
  pxv clear_;
  float opacity_;
};

template <bool HasLayer, bool Scale, bool OntoWhite>
void stage_over_row(const uint8_t* layer, const uint16_t* coverage, const float tint4[4], float opacity,
                    uint8_t* dst, int n) {
  StageOverRows<HasLayer, Scale, OntoWhite>(tint4, opacity).row(layer, coverage, dst, n);
}

template <bool HasLayer, bool Scale, bool OntoWhite>
void stage_over_rows(const uint8_t* const* layer, const uint16_t* const* coverage, const float tint4[4],
                     float opacity, uint8_t* const* dst, int rows, int n) {
  const StageOverRows<HasLayer, Scale, OntoWhite> kernel(tint4, opacity);
  for (int i = 0; i < rows; ++i) kernel.row(HasLayer ? layer[i] : nullptr, coverage[i], dst[i], n);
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

void im_stage_over_rows_bgra8(const uint8_t* const* layer, const uint16_t* const* coverage, const float tint[4],
                              float layer_opacity, uint8_t* const* dst, int rows, int n, bool onto_white) {
  using namespace im_shader::stage_over_rows;
  using Rows = void (*)(const uint8_t* const*, const uint16_t* const*, const float*, float, uint8_t* const*, int,
                        int);
  // [layer][scale][onto white]
  static constexpr Rows kRows[2][2][2] = {
      {{stage_over_rows<false, false, false>, stage_over_rows<false, false, true>},
       {stage_over_rows<false, true, false>, stage_over_rows<false, true, true>}},
      {{stage_over_rows<true, false, false>, stage_over_rows<true, false, true>},
       {stage_over_rows<true, true, false>, stage_over_rows<true, true, true>}}};
  kRows[layer != nullptr][layer_opacity != 1.0f][onto_white](layer, coverage, tint, layer_opacity, dst, rows, n);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#else
void im_stage_over_row_bgra8(const uint8_t*, const uint16_t*, const float*, float, uint8_t*, int, bool) {}
void im_stage_over_rows_bgra8(const uint8_t* const*, const uint16_t* const*, const float*, float, uint8_t* const*,
                              int, int, bool) {}
#endif
