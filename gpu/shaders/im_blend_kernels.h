#pragma once
// Row kernels of the blend modes, eight (or, in the AVX-512 build,
// sixteen) pixels at a time on compiler vectors (one vector per channel).
// Included by the portable build, the AVX2 build and the AVX-512 build
// (im_blend_rows*.cpp), and for its helpers alone (IM_BLEND_KERNELS_HELPERS_ONLY:
// no rows, no table) by other AVX2 kernels, so everything here has internal
// linkage and no copy of one build can stand in for another's. Each
// function repeats the arithmetic of im_blend.h operation for operation,
// so that both give the same bits: only the branches become selects (and
// indices masks).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "gpu/shaders/im_blend.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The vectors never cross a call boundary (every helper is inlined). The
// compiler reports the ABI note at the end of the file, so the including
// file keeps it off throughout.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace im_shader {
namespace {
namespace blend_kernels {

// Pixels per vector: 8, or 16 where the including file says so.
#ifndef IM_BLEND_LANES
#define IM_BLEND_LANES 8
#endif
constexpr int kLanes = IM_BLEND_LANES;
typedef float vf __attribute__((vector_size(4 * IM_BLEND_LANES)));
typedef int32_t vi __attribute__((vector_size(4 * IM_BLEND_LANES)));
typedef uint32_t vu __attribute__((vector_size(4 * IM_BLEND_LANES)));

#define IM_KERNEL inline __attribute__((always_inline))

// The AVX2 build switches the target on for its functions only, which
// defines no __AVX__: it says so itself.
#if defined(__AVX__) || defined(IM_BLEND_KERNELS_AVX2)
#define IM_KERNEL_AVX 1
#else
#define IM_KERNEL_AVX 0
#endif

IM_KERNEL vf splat(float v) { return vf{} + v; }

// std::min / std::max on each lane (the second operand wins only when
// strictly smaller / larger).
IM_KERNEL vf vmin(vf a, vf b) { return b < a ? b : a; }
IM_KERNEL vf vmax(vf a, vf b) { return a < b ? b : a; }
IM_KERNEL vf vabs(vf a) { return reinterpret_cast<vf>(reinterpret_cast<vu>(a) & 0x7fffffffu); }

// The square root instructions round correctly, as std::sqrt does (the
// operands here are never negative, so errno plays no part).
IM_KERNEL vf vsqrt(vf a) {
#if IM_BLEND_LANES == 16
  return (vf)_mm512_sqrt_ps((__m512)a);
#elif IM_KERNEL_AVX
  return __builtin_ia32_sqrtps256(a);
#elif defined(__SSE2__)
  typedef float v4f __attribute__((vector_size(16)));
  const v4f lo = __builtin_ia32_sqrtps(v4f{a[0], a[1], a[2], a[3]});
  const v4f hi = __builtin_ia32_sqrtps(v4f{a[4], a[5], a[6], a[7]});
  return vf{lo[0], lo[1], lo[2], lo[3], hi[0], hi[1], hi[2], hi[3]};
#else
  vf r;
  for (int i = 0; i < kLanes; ++i) r[i] = std::sqrt(a[i]);
  return r;
#endif
}

// Premultiplied colour of one vector of pixels (kLanes).
struct pxv {
  vf c[4];  // r, g, b, a
};

// Channel c / 255 as float. Red and green stay in place and are scaled by
// a power of two less: multiplying by a power of two is exact, so the
// product rounds to the same float as c * (1 / 255).
IM_KERNEL pxv load_bgra8(const uint8_t* p) {
  vu v;
  std::memcpy(&v, p, sizeof v);
  const float k = 1.0f / 255.0f;
  pxv out;
  out.c[0] = __builtin_convertvector(reinterpret_cast<vi>(v & 0xff0000u), vf) * (k / 65536.0f);
  out.c[1] = __builtin_convertvector(reinterpret_cast<vi>(v & 0xff00u), vf) * (k / 256.0f);
  out.c[2] = __builtin_convertvector(reinterpret_cast<vi>(v & 255u), vf) * k;
  out.c[3] = __builtin_convertvector(reinterpret_cast<vi>(v >> 24), vf) * k;
  return out;
}

// The byte a store of one float gives: clamped to 0..1 (NaN, which a
// single store turns into 0, becomes 0 here first), v * 255 + 0.5
// truncated. vmax(0, v) is v > 0 ? v : 0 and vmin(1, v) is v < 1 ? v : 1,
// written in the operand order of the max and min instructions.
IM_KERNEL vu unorm8(vf v) {
#if IM_BLEND_LANES == 16
  v = (vf)_mm512_max_ps((__m512)v, (__m512)splat(0.0f));
  v = (vf)_mm512_min_ps((__m512)v, (__m512)splat(1.0f));
#elif IM_KERNEL_AVX
  // maxps(v, 0) gives 0 where v is NaN, as the select does.
  v = __builtin_ia32_maxps256(v, splat(0.0f));
  v = __builtin_ia32_minps256(v, splat(1.0f));
#else
  v = vmax(splat(0.0f), v);
  v = vmin(splat(1.0f), v);
#endif
  return reinterpret_cast<vu>(__builtin_convertvector(v * 255.0f + 0.5f, vi));
}

IM_KERNEL void store_bgra8(const pxv& c, uint8_t* p) {
  vu v = unorm8(c.c[2]) | (unorm8(c.c[1]) << 8) | (unorm8(c.c[0]) << 16) | (unorm8(c.c[3]) << 24);
  std::memcpy(p, &v, sizeof v);
}

IM_KERNEL vf dodge(vf b, vf s) {
  vf q = vmin(splat(1.0f), b / (1.0f - s));
  vf r = s >= 1.0f ? splat(1.0f) : q;
  return b <= 0.0f ? splat(0.0f) : r;
}

IM_KERNEL vf burn(vf b, vf s) {
  vf q = 1.0f - vmin(splat(1.0f), (1.0f - b) / s);
  vf r = s <= 0.0f ? splat(0.0f) : q;
  return b >= 1.0f ? splat(1.0f) : r;
}

IM_KERNEL vf soft_light(vf b, vf s) {
  vf low = b - (1.0f - 2.0f * s) * b * (1.0f - b);
  vf d = b <= 0.25f ? ((16.0f * b - 12.0f) * b + 4.0f) * b : vsqrt(b);
  vf high = b + (2.0f * s - 1.0f) * (d - b);
  return s <= 0.5f ? low : high;
}

// blend_detail::separable with the mode fixed.
template <int Mode>
IM_KERNEL vf separable(vf b, vf s) {
  if constexpr (Mode == 1) return b * s;
  if constexpr (Mode == 2) return b + s - b * s;
  if constexpr (Mode == 3)
    return b <= 0.5f ? 2.0f * b * s : 1.0f - 2.0f * (1.0f - b) * (1.0f - s);
  if constexpr (Mode == 4) return vmin(b, s);
  if constexpr (Mode == 5) return vmax(b, s);
  if constexpr (Mode == 6) return dodge(b, s);
  if constexpr (Mode == 7) return burn(b, s);
  if constexpr (Mode == 8) return soft_light(b, s);
  if constexpr (Mode == 9)
    return s <= 0.5f ? 2.0f * b * s : 1.0f - 2.0f * (1.0f - b) * (1.0f - s);
  if constexpr (Mode == 10) return vabs(b - s);
  if constexpr (Mode == 11) return b + s - 2.0f * b * s;
  if constexpr (Mode == 20) return vmin(splat(1.0f), b + s);
  if constexpr (Mode == 21) return vmax(splat(0.0f), b - s);
  if constexpr (Mode == 22) return s <= 0.5f ? vmin(b, 2.0f * s) : vmax(b, 2.0f * s - 1.0f);
  if constexpr (Mode == 23) return s <= 0.5f ? burn(b, 2.0f * s) : dodge(b, 2.0f * s - 1.0f);
  return s;
}

// Straight colour of a premultiplied channel: min(c / alpha, 1), 0 where
// alpha is 0.
IM_KERNEL vf straight(vf c, vf alpha) {
  vf q = vmin(c / alpha, splat(1.0f));
  return alpha > 0.0f ? q : splat(0.0f);
}

// The non-separable helpers of blend_detail, with the channel picked by
// index (first largest, first smallest) turned into masks.
IM_KERNEL vf lum(const vf c[3]) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }

IM_KERNEL vf min3(const vf c[3]) {
  vf m = c[1] < c[0] ? c[1] : c[0];
  return c[2] < m ? c[2] : m;
}

IM_KERNEL vf max3(const vf c[3]) {
  vf m = c[0] < c[1] ? c[1] : c[0];
  return m < c[2] ? c[2] : m;
}

IM_KERNEL void clip_color(vf c[3]) {
  const vf l = lum(c), n = min3(c), x = max3(c);
  for (int i = 0; i < 3; ++i) {
    vf low = l + (c[i] - l) * l / (l - n);
    c[i] = n < 0.0f ? low : c[i];
    vf high = l + (c[i] - l) * (1.0f - l) / (x - l);
    c[i] = x > 1.0f ? high : c[i];
  }
}

IM_KERNEL void set_lum(vf c[3], vf l) {
  const vf d = l - lum(c);
  for (int i = 0; i < 3; ++i) c[i] += d;
  clip_color(c);
}

IM_KERNEL vf sat(const vf c[3]) { return max3(c) - min3(c); }

IM_KERNEL void set_sat(vf c[3], vf s) {
  // Index of the first largest and first smallest channel, as the scalar
  // loop finds them.
  const vi up1 = c[1] > c[0], down1 = c[1] < c[0];
  const vf hi1 = up1 ? c[1] : c[0], lo1 = down1 ? c[1] : c[0];
  const vi up2 = c[2] > hi1, down2 = c[2] < lo1;
  const vi zero = vi{}, one = zero + 1, two = zero + 2;
  const vi mx = up2 ? two : (up1 ? one : zero), mn = down2 ? two : (down1 ? one : zero);
  const vi mid = 3 - mx - mn;
  const vf cmx = up2 ? c[2] : hi1, cmn = down2 ? c[2] : lo1;
  const vf cmid = mid == 0 ? c[0] : (mid == 1 ? c[1] : c[2]);
  const vf scaled = (cmid - cmn) * s / (cmx - cmn);
  const vi flat = mx == mn;
  for (int i = 0; i < 3; ++i) {
    vf v = mx == i ? s : (mn == i ? splat(0.0f) : scaled);
    c[i] = flat ? splat(0.0f) : v;
  }
}

// blend_detail::non_separable with the mode fixed.
template <int Mode>
IM_KERNEL void non_separable(const vf b[3], const vf s[3], vf m[3]) {
  for (int i = 0; i < 3; ++i) m[i] = (Mode == 12 || Mode == 14) ? s[i] : b[i];
  if constexpr (Mode == 12) set_sat(m, sat(b));
  if constexpr (Mode == 13) set_sat(m, sat(s));
  set_lum(m, Mode == 15 ? lum(s) : lum(b));
}

// blend_detail::premultiplied_term with the mode fixed.
template <int Mode>
IM_KERNEL vf premultiplied_term(vf S, vf D, vf as, vf ab) {
  if constexpr (Mode == 1) return S * D;
  if constexpr (Mode == 2) return ab * S + as * D - S * D;
  if constexpr (Mode == 3 || Mode == 9) {
    vf low = 2.0f * S * D, high = as * ab - 2.0f * (ab - D) * (as - S);
    if constexpr (Mode == 3) return 2.0f * D <= ab ? low : high;
    return 2.0f * S <= as ? low : high;
  }
  if constexpr (Mode == 4) return vmin(ab * S, as * D);
  if constexpr (Mode == 5) return vmax(ab * S, as * D);
  if constexpr (Mode == 10) return vabs(as * D - ab * S);
  if constexpr (Mode == 11) return ab * S + as * D - 2.0f * S * D;
  if constexpr (Mode == 20) return vmin(as * ab, ab * S + as * D);
  if constexpr (Mode == 21) return vmax(splat(0.0f), as * D - ab * S);
  vf low = vmin(as * D, 2.0f * S * ab), high = vmax(as * D, (2.0f * S - as) * ab);
  return 2.0f * S <= as ? low : high;
}

// blend_detail::mix_formula with the mode fixed.
template <int Mode>
IM_KERNEL pxv mix_formula(const pxv& src, const pxv& dst) {
  const vf as = src.c[3], ab = dst.c[3];
  if constexpr (Mode >= 0 && Mode < k_blend_mode_count &&
                blend_detail::has_premultiplied_form(Mode)) {
    pxv out;
    for (int i = 0; i < 3; ++i) {
      const vf S = vmin(src.c[i], as), D = vmin(dst.c[i], ab);
      out.c[i] = (1.0f - ab) * src.c[i] + (1.0f - as) * dst.c[i] +
                 premultiplied_term<Mode>(S, D, as, ab);
    }
    out.c[3] = as + ab * (1.0f - as);
    return out;
  }
  vf s[3], b[3], m[3];
  for (int i = 0; i < 3; ++i) {
    s[i] = straight(src.c[i], as);
    b[i] = straight(dst.c[i], ab);
  }
  if constexpr (Mode >= 12 && Mode <= 15) {
    non_separable<Mode>(b, s, m);
  } else {
    for (int i = 0; i < 3; ++i) m[i] = separable<Mode>(b[i], s[i]);
  }
  pxv out;
  for (int i = 0; i < 3; ++i)
    out.c[i] = (1.0f - ab) * src.c[i] + (1.0f - as) * dst.c[i] + as * ab * m[i];
  out.c[3] = as + ab * (1.0f - as);
  return out;
}

// im_shader::blend with the mode fixed.
template <int Mode>
IM_KERNEL pxv blend(const pxv& src, const pxv& dst) {
  pxv out;
  const vf inv = 1.0f - src.c[3];
  if constexpr (Mode == 16) {
    for (int i = 0; i < 4; ++i) out.c[i] = dst.c[i] * inv;
  } else if constexpr (Mode == 17) {
    for (int i = 0; i < 4; ++i) out.c[i] = src.c[i] * dst.c[3] + dst.c[i] * inv;
  } else if constexpr (Mode == 18) {
    const vf under = 1.0f - dst.c[3];
    for (int i = 0; i < 4; ++i) out.c[i] = dst.c[i] + src.c[i] * under;
  } else if constexpr (Mode == 19) {
    for (int i = 0; i < 4; ++i) out.c[i] = dst.c[i] + (src.c[i] - dst.c[i]) * src.c[3];
  } else if constexpr (Mode <= 0 || Mode >= k_blend_mode_count) {
    for (int i = 0; i < 4; ++i) out.c[i] = src.c[i] + dst.c[i] * inv;
  } else {
    out = mix_formula<Mode>(src, dst);
  }
  return out;
}

#ifndef IM_BLEND_KERNELS_HELPERS_ONLY
// One vector of pixels of a row: dst = blend(src * opacity, dst), or with Mode
// k_copy_scaled dst = src * opacity.
constexpr int k_copy_scaled = -1;

// Scale: multiply by the opacity (at opacity 1 the product is the value
// itself, so leaving it out changes nothing). With a clip row, the source
// is scaled by the alpha of its pixels too (a layer clipped to the one
// below), after the opacity.
template <int Mode, bool Scale, bool Clip>
IM_KERNEL void blend8_bgra8(const uint8_t* src, const uint8_t* clip, uint8_t* dst, float opacity) {
  pxv s = load_bgra8(src);
  if constexpr (Scale)
    for (int i = 0; i < 4; ++i) s.c[i] = s.c[i] * opacity;
  if constexpr (Clip) {
    const vf alpha = load_bgra8(clip).c[3];
    for (int i = 0; i < 4; ++i) s.c[i] = s.c[i] * alpha;
  }
  if constexpr (Mode == k_copy_scaled) {
    store_bgra8(s, dst);
  } else {
    store_bgra8(blend<Mode>(s, load_bgra8(dst)), dst);
  }
}

// A whole row; the tail goes through a padded copy.
template <int Mode, bool Scale, bool Clip>
void blend_row_bgra8_as(const uint8_t* src, const uint8_t* clip, uint8_t* dst, int n,
                        float opacity) {
  int k = 0;
  for (; k + kLanes <= n; k += kLanes)
    blend8_bgra8<Mode, Scale, Clip>(src + 4 * k, Clip ? clip + 4 * k : nullptr, dst + 4 * k,
                                    opacity);
  if (k == n) return;
  uint8_t s[4 * kLanes] = {}, c[4 * kLanes] = {}, d[4 * kLanes] = {};
  const size_t bytes = 4 * static_cast<size_t>(n - k);
  std::memcpy(s, src + 4 * k, bytes);
  if (Clip) std::memcpy(c, clip + 4 * k, bytes);
  std::memcpy(d, dst + 4 * k, bytes);
  blend8_bgra8<Mode, Scale, Clip>(s, c, d, opacity);
  std::memcpy(dst + 4 * k, d, bytes);
}

template <int Mode>
void blend_row_bgra8(const uint8_t* src, uint8_t* dst, int n, float opacity) {
  if (opacity == 1.0f) return blend_row_bgra8_as<Mode, false, false>(src, nullptr, dst, n, opacity);
  blend_row_bgra8_as<Mode, true, false>(src, nullptr, dst, n, opacity);
}

// Normal, clipped to the alpha of `clip`.
void over_row_clipped_bgra8(const uint8_t* src, const uint8_t* clip, uint8_t* dst, int n,
                            float opacity) {
  if (opacity == 1.0f) return blend_row_bgra8_as<0, false, true>(src, clip, dst, n, opacity);
  blend_row_bgra8_as<0, true, true>(src, clip, dst, n, opacity);
}

// One vector of float4 pixels to channel vectors and back.
IM_KERNEL pxv load_float4(const float4* p) {
  pxv out;
  for (int i = 0; i < kLanes; ++i)
    for (int c = 0; c < 4; ++c) out.c[c][i] = p[i][c];
  return out;
}

IM_KERNEL void store_float4(const pxv& v, float4* p) {
  for (int i = 0; i < kLanes; ++i) p[i] = float4{v.c[0][i], v.c[1][i], v.c[2][i], v.c[3][i]};
}

// Modes of the general formula (straight colours, a divide per channel):
// these gain from channel vectors; the others are a few float4 operations
// per pixel as they stand.
constexpr bool uses_mix_formula(int mode) {
  return (mode >= 1 && mode <= 15) || (mode >= 20 && mode < k_blend_mode_count);
}

// dst[k] = blend(src[k], dst[k]) for a span of float4 colours.
template <int Mode>
void blend_span_float4(const float4* src, float4* dst, int n) {
  if constexpr (!uses_mix_formula(Mode)) {
    for (int k = 0; k < n; ++k) dst[k] = im_shader::blend(Mode, src[k], dst[k]);
    return;
  }
  int k = 0;
  for (; k + kLanes <= n; k += kLanes)
    store_float4(blend<Mode>(load_float4(src + k), load_float4(dst + k)), dst + k);
  if (k == n) return;
  float4 s[kLanes] = {}, d[kLanes] = {};
  for (int i = k; i < n; ++i) {
    s[i - k] = src[i];
    d[i - k] = dst[i];
  }
  store_float4(blend<Mode>(load_float4(s), load_float4(d)), d);
  for (int i = k; i < n; ++i) dst[i] = d[i - k];
}

#endif  // IM_BLEND_KERNELS_HELPERS_ONLY

#undef IM_KERNEL
#undef IM_KERNEL_AVX
#undef IM_BLEND_LANES

#ifndef IM_BLEND_KERNELS_HELPERS_ONLY
using row_bgra8_fn = void (*)(const uint8_t*, uint8_t*, int, float);
using clipped_row_bgra8_fn = void (*)(const uint8_t*, const uint8_t*, uint8_t*, int, float);
using span_float4_fn = void (*)(const float4*, float4*, int);

// Kernels of every blend mode (and for rows of bytes the scaled copy and
// the clipped Normal).
struct row_table {
  row_bgra8_fn bgra8[k_blend_mode_count + 1];
  span_float4_fn float4s[k_blend_mode_count];
  clipped_row_bgra8_fn clipped_over;
};

template <int... Modes>
constexpr row_table make_table(std::integer_sequence<int, Modes...>) {
  return row_table{{&blend_row_bgra8<Modes>..., &blend_row_bgra8<k_copy_scaled>},
                   {&blend_span_float4<Modes>...},
                   &over_row_clipped_bgra8};
}

constexpr row_table kRowTable = make_table(std::make_integer_sequence<int, k_blend_mode_count>{});
#endif  // IM_BLEND_KERNELS_HELPERS_ONLY

}  // namespace blend_kernels
}  // namespace
}  // namespace im_shader
