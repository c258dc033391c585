// The stamp brush's shaded stamps: every step works on a whole span in its
// own loop, chosen once per pipeline, so no pixel branches on an option.
//
// Per pixel, with c the nib coverage and p the canvas position:
//  - tilt fade: c *= clamp(1 - k (1 - s)), k = elevation * sqrt(tiltFade),
//    s = the offset from the stamp centre along the azimuth over the radius
//    (the side toward the pencil tip stays dark);
//  - pattern (value t, repeating; strength v = "patternStrength" x the
//    stamp's pattern strength): 1 multiply c (1 - v + v t), 2 subtract
//    max(c - v (1 - t), 0), 3 add min(c (1 + v t), 1), 4 integrate
//    c (1 - v (1 - c) (1 - t)) (grain shows where the paint is thin),
//    5 min c + (min(c, t) - c) v, 6 modulate min(c (1 - v + 2 v t), 1),
//    7 height c + (clamp(2c + t - 1.5) - c) v;
//  - the pattern lies on the canvas (style 0: (p + jitter offset) x scale)
//    or moves with the stamp (flag 8: (rotate(pa) (p - centre) + (px, py))
//    x scale), its y times the aspect, shifted per stamp by up to
//    "patternScatter" of a period;
//  - colour mixing: m = previous mix + (current - previous) x place in the
//    span; mix mode 4 adds the paint here, m += ((brush, 1) - m) x paint
//    (paint lerped the same way); the stamp colour is m's colour with the
//    brush colour where m is transparent, m.rgb + brush (1 - m.a), opaque;
//  - the source is colour x flow x "blendStrength" x c (scaling the
//    premultiplied source by k is the same as lerping the blend result by
//    k); viscosity v lets existing paint resist: x max(0, 1 - v dst.a);
//  - the result is the tool blend of that source onto the destination.
#include "raster/shaders/im_stamp_new_shade.h"

#include <algorithm>
#include <cmath>

#include "gpu/shaders/im_blend.h"
#include "gpu/shaders/im_blend_rows.h"
#include "gpu/shaders/im_shader_util.h"

namespace im_shader {
namespace {

// An affine quantity along a span: value at pixel k = v0 + dx * k.
struct affine2 {
  float2 v0, dx, dy;
};

// The canvas position over the span, from the nib coordinate in varyings
// 0-1: p = centre + rotate(angle) ((2u - 1) rx, (2v - 1) ry).
affine2 canvas_position(const MTLFragmentSpan& s, const brush_stamp& st) {
  float c = std::cos(st.angle), sn = std::sin(st.angle);
  auto lin = [&](float du, float dv) {
    float lx = 2.0f * du * st.rx, ly = 2.0f * dv * st.ry;
    return float2{lx * c - ly * sn, lx * sn + ly * c};
  };
  affine2 p;
  p.v0 = float2{st.x, st.y} + lin(s.varyings[0] - 0.5f, s.varyings[1] - 0.5f);
  p.dx = lin(s.ddx[0], s.ddx[1]);
  p.dy = lin(s.ddy[0], s.ddy[1]);
  return p;
}

// The affine map p -> (p - origin) * scale + offset.
affine2 remap(const affine2& p, float2 origin, float2 scale, float2 offset) {
  return affine2{(p.v0 - origin) * scale + offset, p.dx * scale, p.dy * scale};
}

void sample_affine(const MTLTexture& tex, const MTLSamplerState& sampler, const affine2& a, int n,
                   float4* out) {
  tex.sampleSpan(sampler, a.v0, a.dx, a.dy, n, out);
}

// ---- tilt fade ----
void tilt_span(const affine2& p, const brush_stamp& st, const brush_stamp_uniforms& u, float* cov,
               int n) {
  float r = std::max(std::fabs(st.rx), std::fabs(st.ry));
  if (!(r > 0.0f)) return;
  float2 dir{std::cos(st.azi), std::sin(st.azi)};
  float k = st.elev * std::sqrt(std::max(u.tilt_fade, 0.0f));
  float2 d0 = p.v0 - float2{st.x, st.y};
  float s0 = (d0[0] * dir[0] + d0[1] * dir[1]) / r;
  float ds = (p.dx[0] * dir[0] + p.dx[1] * dir[1]) / r;
  for (int i = 0; i < n; ++i) {
    float f = 1.0f - k * (1.0f - (s0 + ds * static_cast<float>(i)));
    cov[i] *= std::clamp(f, 0.0f, 1.0f);
  }
}

// ---- pattern ----
template <int Mode>
inline float pattern_value(float c, float t, float v) {
  if constexpr (Mode == 1) return c * (1.0f - v + v * t);
  if constexpr (Mode == 2) return std::max(c - v * (1.0f - t), 0.0f);
  if constexpr (Mode == 3) return std::min(c * (1.0f + v * t), 1.0f);
  if constexpr (Mode == 4) return c * (1.0f - v * (1.0f - c) * (1.0f - t));
  if constexpr (Mode == 5) return c + (std::min(c, t) - c) * v;
  if constexpr (Mode == 6) return std::min(c * (1.0f - v + 2.0f * v * t), 1.0f);
  if constexpr (Mode == 7) return c + (std::clamp(2.0f * c + t - 1.5f, 0.0f, 1.0f) - c) * v;
  return c;
}

using pattern_span_fn = void (*)(float* cov, const float4* t, float v, int n);

template <int Mode>
void pattern_span(float* cov, const float4* t, float v, int n) {
  for (int i = 0; i < n; ++i) cov[i] = pattern_value<Mode>(cov[i], t[i][0], v);
}

pattern_span_fn pattern_span_for(int mode) {
  return MTLSpecialize<8>(static_cast<unsigned>(mode), [](auto k) {
    return static_cast<pattern_span_fn>(&pattern_span<static_cast<int>(decltype(k)::value)>);
  });
}

// A whole number from a coordinate, for hashing (0 when not finite).
uint32_t hash_bits(float v) {
  float f = std::floor(v * 16.0f);
  return std::isfinite(f) ? static_cast<uint32_t>(static_cast<int64_t>(std::clamp(f, -1e15f, 1e15f)))
                          : 0u;
}

// A per-stamp shift in 0..1 from the stamp's position.
float2 stamp_hash(const brush_stamp& st) {
  uint32_t h = hash_bits(st.x) * 0x9e3779b1u ^ hash_bits(st.y) * 0x85ebca77u;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  return float2{static_cast<float>(h & 0xffff), static_cast<float>(h >> 16)} * (1.0f / 65536.0f);
}

affine2 pattern_coords(const affine2& p, const brush_stamp& st, const brush_stamp_uniforms& u,
                       bool moving) {
  float2 scale{u.pattern_scale, u.pattern_scale * u.pattern_aspect};
  float2 shift = stamp_hash(st) * u.pattern_scatter;
  if (!moving) return remap(p, float2{-u.jitter[0], -u.jitter[1]}, scale, shift);
  float c = std::cos(st.pa), sn = std::sin(st.pa);
  auto rot = [&](float2 d) { return float2{d[0] * c - d[1] * sn, d[0] * sn + d[1] * c}; };
  affine2 q{rot(p.v0 - float2{st.x, st.y}) + float2{st.px, st.py}, rot(p.dx), rot(p.dy)};
  return remap(q, float2{0, 0}, scale, shift);
}

// ---- colour mixing ----
// Where the previous (0) and current (1) mix textures lie under the span.
void mix_coords(int kind, const affine2& p, const brush_stamp& st, const brush_stamp_uniforms& u,
                affine2* prev, affine2* cur) {
  const float* w = u.mix_window;
  float2 inv{w[2] > 0 ? 1.0f / w[2] : 0.0f, w[3] > 0 ? 1.0f / w[3] : 0.0f};
  float2 origin{w[0], w[1]};
  if (kind == stamp_mix_brush) {
    float2 centre{st.x, st.y};
    float2 prev_at = float2{u.prev_x, u.prev_y} - float2{u.prev_origin[0], u.prev_origin[1]};
    *cur = remap(p, centre, inv, float2{0.5f, 0.5f});
    *prev = remap(p, centre, inv, prev_at * inv);
    return;
  }
  *cur = remap(p, origin, inv, float2{0, 0});
  float2 prev_origin = kind == stamp_mix_oil ? float2{u.prev_origin[0], u.prev_origin[1]} : origin;
  *prev = remap(p, prev_origin, inv, float2{0, 0});
}

// The stamp colour (opaque, straight) per pixel into `out`.
void mix_colour_span(const MTLFragmentSpan& s, int kind, const affine2& p, const brush_stamp& st,
                     const brush_stamp_uniforms& u, const brush_stamp_fs_uniforms& fu,
                     float4 brush, float4* out) {
  const MTLTexture* tex0 = s.args->texture(1);
  const MTLTexture* tex1 = s.args->texture(2);
  const float place = st.place;
  float4* prev = scratch_row(2, s.count);
  if (!tex0 || !tex1) {  // a caller that kept flag value 1 with one texture
    for (int i = 0; i < s.count; ++i) out[i] = float4{0, 0, 0, 0};
  } else if (kind == stamp_mix_mean) {
    const MTLTexture& t0 = *tex0;
    const MTLTexture& t1 = *tex1;
    float4 m = t0.read(0, 0) + (t1.read(0, 0) - t0.read(0, 0)) * place;
    for (int i = 0; i < s.count; ++i) out[i] = m;
  } else {
    affine2 a, b;
    mix_coords(kind, p, st, u, &a, &b);
    sample_affine(*tex0, linear_clamp_sampler(), a, s.count, prev);
    sample_affine(*tex1, linear_clamp_sampler(), b, s.count, out);
    for (int i = 0; i < s.count; ++i) out[i] = prev[i] + (out[i] - prev[i]) * place;
  }
  float4 opaque{brush[0], brush[1], brush[2], 1.0f};
  if (kind == stamp_mix_oil) {
    float paint = fu.paint_prev + (fu.paint_next - fu.paint_prev) * place;
    for (int i = 0; i < s.count; ++i) out[i] += (opaque - out[i]) * paint;
  }
  for (int i = 0; i < s.count; ++i) {
    float4 m = out[i];
    float rest = std::clamp(1.0f - m[3], 0.0f, 1.0f);
    out[i] = float4{m[0] + brush[0] * rest, m[1] + brush[1] * rest, m[2] + brush[2] * rest, 1.0f};
  }
}

// ---- the whole stamp ----
struct shaded {
  stamp_new_config c;
  pattern_span_fn pattern = nullptr;
};

template <int Blend>
void stamp_new_shaded(MTLFragmentSpan& s, const shaded& sh) {
  const stamp_new_config& c = sh.c;
  const auto& fu = *s.args->buffer<brush_stamp_fs_uniforms>(0);
  const auto& u = *s.args->buffer<brush_stamp_uniforms>(1);
  const brush_stamp& st = s.args->buffer<brush_stamp>(2)[s.instanceID];
  const int n = s.count;

  float4* nib = scratch_row(0, n);
  sample_span(s, *s.args->texture(0), linear_clamp_sampler(), 0, nib);
  float* cov = reinterpret_cast<float*>(scratch_row(3, n));
  for (int i = 0; i < n; ++i) cov[i] = nib[i][0];

  affine2 p = canvas_position(s, st);
  if (c.tilt) tilt_span(p, st, u, cov, n);
  if (sh.pattern) {
    sample_affine(*s.args->texture(3), linear_repeat_sampler(),
                  pattern_coords(p, st, u, c.pattern_moving), n, nib);
    sh.pattern(cov, nib, u.pattern_strength * st.ps, n);
  }

  float4 vc = s.varying4(2, 0);
  float flow = vc[3];
  float k = flow * fu.strength;
  float4* src = scratch_row(1, n);
  if (c.mix != stamp_mix_none) {
    float4 brush = flow > 0.0f ? vc / flow : float4{0, 0, 0, 0};
    mix_colour_span(s, c.mix, p, st, u, fu, brush, src);
    for (int i = 0; i < n; ++i) src[i] *= k * cov[i];
  } else {
    float4 colour = vc * fu.strength;
    for (int i = 0; i < n; ++i) src[i] = colour * cov[i];
  }
  if (c.viscous) {
    for (int i = 0; i < n; ++i) src[i] *= std::max(0.0f, 1.0f - fu.viscosity * s.color[i][3]);
  }
  im_blend_span(Blend, src, s.color, n);
}

}  // namespace

stamp_new_config stamp_new_config_for(bool has_mix_tex, bool has_pattern_tex, int pattern_mode,
                                      uint32_t flags) {
  stamp_new_config c;
  if (has_pattern_tex && pattern_mode > 0 && pattern_mode < 8) {
    c.pattern_mode = pattern_mode;
    c.pattern_moving = (flags & stamp_flag_pattern_moving) != 0;
  }
  if (has_mix_tex) {
    bool textures = (flags & stamp_flag_mix_textures) != 0;
    bool local = (flags & stamp_flag_mix_local) != 0;
    if (!textures && local) c.mix = stamp_mix_mean;
    else if (textures && (flags & stamp_flag_mix_oil)) c.mix = stamp_mix_oil;
    else if (textures && local) c.mix = stamp_mix_brush;
    else if (textures) c.mix = stamp_mix_canvas;
  }
  c.tilt = (flags & stamp_flag_tilt_fade) != 0;
  c.viscous = (flags & stamp_flag_viscosity) != 0;
  return c;
}

bool stamp_new_is_plain(const stamp_new_config& c) {
  return c.pattern_mode == 0 && c.mix == stamp_mix_none && !c.tilt && !c.viscous;
}

MTLFragmentFunction stamp_new_shaded_fs(int blend, const stamp_new_config& c) {
  shaded sh{c, c.pattern_mode ? pattern_span_for(c.pattern_mode) : nullptr};
  if (blend < 0 || blend >= k_blend_mode_count) blend = 0;
  return MTLSpecialize<k_blend_mode_count>(static_cast<unsigned>(blend), [sh](auto k) {
    return MTLFragmentFunction([sh](MTLFragmentSpan& s) {
      stamp_new_shaded<static_cast<int>(decltype(k)::value)>(s, sh);
    });
  });
}

}  // namespace im_shader
