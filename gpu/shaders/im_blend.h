#pragma once
// The blend modes of the engine's shaders, on premultiplied colours: the
// tool blend modes 0 to 23 ("Normal" to "Vivid Light"); layers use the same
// numbers for 0 to 15, and 17 for a layer clipped to the one below ("On").
//
// Modes 1 to 15 follow the usual separable and non-separable formulas
// (result = (1 - ab) s + (1 - as) d + as ab B(d, s)); 16 "Erase" removes
// the destination by the source's alpha; 17 "On" draws the source only
// where the destination has alpha; 18 "Under" draws it below; 19 "Replace"
// moves the destination toward the source by the source's alpha; 20 "Add"
// (linear dodge, B = min(1, b + s)) and 21 "Subtract" (B = max(0, b - s))
// use the separable formula too, so the result stays a valid premultiplied
// colour; 22 "Pin Light"
// and 23 "Vivid Light" are the usual piecewise forms. Any other value draws
// as "Normal".
#include <algorithm>
#include <cmath>

#include "platform/metal/metal_simd.h"

namespace im_shader {

constexpr int k_blend_mode_count = 24;

namespace blend_detail {

inline float lum(float r, float g, float b) { return 0.3f * r + 0.59f * g + 0.11f * b; }

inline void clip_color(float c[3]) {
  float l = lum(c[0], c[1], c[2]);
  float n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
  for (int i = 0; i < 3; ++i) {
    if (n < 0.0f) c[i] = l + (c[i] - l) * l / (l - n);
    if (x > 1.0f) c[i] = l + (c[i] - l) * (1.0f - l) / (x - l);
  }
}

inline void set_lum(float c[3], float l) {
  float d = l - lum(c[0], c[1], c[2]);
  for (int i = 0; i < 3; ++i) c[i] += d;
  clip_color(c);
}

inline float sat(const float c[3]) {
  return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}

inline void set_sat(float c[3], float s) {
  int mx = 0, mn = 0;
  for (int i = 1; i < 3; ++i) {
    if (c[i] > c[mx]) mx = i;
    if (c[i] < c[mn]) mn = i;
  }
  if (mx == mn) {
    c[0] = c[1] = c[2] = 0.0f;
    return;
  }
  int mid = 3 - mx - mn;
  c[mid] = (c[mid] - c[mn]) * s / (c[mx] - c[mn]);
  c[mx] = s;
  c[mn] = 0.0f;
}

inline float soft_light(float b, float s) {
  if (s <= 0.5f) return b - (1.0f - 2.0f * s) * b * (1.0f - b);
  float d = b <= 0.25f ? ((16.0f * b - 12.0f) * b + 4.0f) * b : std::sqrt(b);
  return b + (2.0f * s - 1.0f) * (d - b);
}

inline float dodge(float b, float s) {
  if (b <= 0.0f) return 0.0f;
  return s >= 1.0f ? 1.0f : std::min(1.0f, b / (1.0f - s));
}

inline float burn(float b, float s) {
  if (b >= 1.0f) return 1.0f;
  return s <= 0.0f ? 0.0f : 1.0f - std::min(1.0f, (1.0f - b) / s);
}

// The separable blend function of a mode on straight colours.
inline float separable(int mode, float b, float s) {
  switch (mode) {
    case 1: return b * s;
    case 2: return b + s - b * s;
    case 3: return b <= 0.5f ? 2.0f * b * s : 1.0f - 2.0f * (1.0f - b) * (1.0f - s);
    case 4: return std::min(b, s);
    case 5: return std::max(b, s);
    case 6: return dodge(b, s);
    case 7: return burn(b, s);
    case 8: return soft_light(b, s);
    case 9: return s <= 0.5f ? 2.0f * b * s : 1.0f - 2.0f * (1.0f - b) * (1.0f - s);
    case 10: return std::fabs(b - s);
    case 11: return b + s - 2.0f * b * s;
    case 20: return std::min(1.0f, b + s);
    case 21: return std::max(0.0f, b - s);
    case 22: return s <= 0.5f ? std::min(b, 2.0f * s) : std::max(b, 2.0f * s - 1.0f);
    case 23: return s <= 0.5f ? burn(b, 2.0f * s) : dodge(b, 2.0f * s - 1.0f);
    default: return s;
  }
}

// The non-separable blend function (modes 12 to 15) on straight colours.
inline void non_separable(int mode, const float b[3], const float s[3], float out[3]) {
  float t[3];
  switch (mode) {
    case 12:  // hue
      for (int i = 0; i < 3; ++i) t[i] = s[i];
      set_sat(t, sat(b));
      set_lum(t, lum(b[0], b[1], b[2]));
      break;
    case 13:  // saturation
      for (int i = 0; i < 3; ++i) t[i] = b[i];
      set_sat(t, sat(s));
      set_lum(t, lum(b[0], b[1], b[2]));
      break;
    case 14:  // color
      for (int i = 0; i < 3; ++i) t[i] = s[i];
      set_lum(t, lum(b[0], b[1], b[2]));
      break;
    default:  // luminosity
      for (int i = 0; i < 3; ++i) t[i] = b[i];
      set_lum(t, lum(s[0], s[1], s[2]));
      break;
  }
  for (int i = 0; i < 3; ++i) out[i] = t[i];
}

inline float4 over(float4 src, float4 dst) { return src + dst * (1.0f - src[3]); }

// Separable modes whose term as ab B(b, s) has a closed form in the
// premultiplied colours S = as s and D = ab b: no division, the same values.
constexpr bool has_premultiplied_form(int mode) {
  return (mode >= 1 && mode <= 5) || (mode >= 9 && mode <= 11) || (mode >= 20 && mode <= 22);
}

// as ab B(b, s) from S and D (each at most its alpha).
inline float premultiplied_term(int mode, float S, float D, float as, float ab) {
  switch (mode) {
    case 1: return S * D;
    case 2: return ab * S + as * D - S * D;
    case 3: return 2.0f * D <= ab ? 2.0f * S * D : as * ab - 2.0f * (ab - D) * (as - S);
    case 4: return std::min(ab * S, as * D);
    case 5: return std::max(ab * S, as * D);
    case 9: return 2.0f * S <= as ? 2.0f * S * D : as * ab - 2.0f * (ab - D) * (as - S);
    case 10: return std::fabs(as * D - ab * S);
    case 11: return ab * S + as * D - 2.0f * S * D;
    case 20: return std::min(as * ab, ab * S + as * D);
    case 21: return std::max(0.0f, as * D - ab * S);
    default:  // 22, pin light
      return 2.0f * S <= as ? std::min(as * D, 2.0f * S * ab) : std::max(as * D, (2.0f * S - as) * ab);
  }
}

inline float4 mix_formula(int mode, float4 src, float4 dst) {
  float as = src[3], ab = dst[3];
  if (has_premultiplied_form(mode)) {
    float4 out;
    for (int i = 0; i < 3; ++i) {
      float S = std::min(src[i], as), D = std::min(dst[i], ab);
      out[i] = (1.0f - ab) * src[i] + (1.0f - as) * dst[i] + premultiplied_term(mode, S, D, as, ab);
    }
    out[3] = as + ab * (1.0f - as);
    return out;
  }
  float s[3], b[3], m[3];
  for (int i = 0; i < 3; ++i) {
    s[i] = as > 0.0f ? std::min(src[i] / as, 1.0f) : 0.0f;
    b[i] = ab > 0.0f ? std::min(dst[i] / ab, 1.0f) : 0.0f;
  }
  if (mode >= 12 && mode <= 15) {
    non_separable(mode, b, s, m);
  } else {
    for (int i = 0; i < 3; ++i) m[i] = separable(mode, b[i], s[i]);
  }
  float4 out;
  for (int i = 0; i < 3; ++i) out[i] = (1.0f - ab) * src[i] + (1.0f - as) * dst[i] + as * ab * m[i];
  out[3] = as + ab * (1.0f - as);
  return out;
}

}  // namespace blend_detail

// src and dst are premultiplied; the result is premultiplied.
inline float4 blend(int mode, float4 src, float4 dst) {
  using namespace blend_detail;
  switch (mode) {
    case 0: return over(src, dst);
    case 16: return dst * (1.0f - src[3]);
    case 17: return src * dst[3] + dst * (1.0f - src[3]);
    case 18: return dst + src * (1.0f - dst[3]);
    case 19: return dst + (src - dst) * src[3];
    default:
      if (mode < 0 || mode >= k_blend_mode_count) return over(src, dst);
      return mix_formula(mode, src, dst);
  }
}

// The same with the mode fixed at compile time (shaders specialise on it).
template <int Mode>
inline float4 blend(float4 src, float4 dst) {
  return blend(Mode, src, dst);
}

}  // namespace im_shader
