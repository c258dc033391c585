// The stamp functions of the stage. Instance i draws the quad whose four
// corners start at vertex i * 4 of vertex buffer 1; the corner is the index
// value (0..3) of the shared quad indices. Positions go through the
// uniforms' canvas-to-tile transform, which puts tile row 0 at clip y = -1,
// so y is negated: canvas rows land top-down in the tile's memory.
//
// The plain and colour functions return premultiplied paint for source-over
// blending: nib coverage times the vertex alpha (or the vertex's
// premultiplied colour) times the uniforms' colour. The pattern functions
// scale that coverage by the pattern: c * (1 - v + v * p), or, subtracting,
// max(c - v * (1 - p), 0), with p sampled (repeating) at the canvas
// position times `pattern_scale` over the pattern's width plus the
// vertex's pattern offset, and v the vertex's pattern value.
//
// The stamp brush's functions (stamp_new_*) read its 68-byte per-stamp
// record: the nib rotated by the stamp angle, scaled to the radii (negative
// radii mirror it), tinted by the flow-weighted colour times the fragment
// uniforms' blend strength, and blended onto the target by the stamp blend
// mode (blending is off). Pattern, tilt fade, colour mixing and viscosity
// are separate specialisations (im_stamp_new_shade.cpp); the plain stamp
// pays for none of them.
#include <algorithm>
#include <cmath>

#include "gpu/shaders/im_blend.h"
#include "gpu/shaders/im_blend_rows.h"
#include "gpu/shaders/im_dab_rows.h"
#include "gpu/shaders/im_shader_util.h"
#include "raster/im_stage.h"
#include "raster/shaders/im_raster_shaders.h"
#include "raster/shaders/im_stamp_new_shade.h"
#include "platform/metal/metal_span_ops.h"

namespace im_shader {
namespace {

inline float2 tile_clip(const float* t, float x, float y) {
  return float2{t[0] * x + t[2] * y + t[4], -(t[1] * x + t[3] * y + t[5])};
}

template <class Vertex>
const Vertex& corner_of(const MTLVertexIn& in) {
  return in.args->buffer<Vertex>(1)[in.instanceID * 4 + in.vertexID];
}

// Varyings: 0-1 uv, 2 alpha, 3-4 canvas position, 5-6 pattern offset,
// 7 pattern value, 8-11 uniform colour.
void stamp_vs(const MTLVertexIn& in, MTLVertexOut& out) {
  const im_stamp_uniforms_s& u = *in.args->buffer<im_stamp_uniforms_s>(0);
  const im_stamp_vertex_s& v = corner_of<im_stamp_vertex_s>(in);
  float2 p = tile_clip(u.transform, v.x, v.y);
  out.position = float4{p[0], p[1], 0.0f, 1.0f};
  const float vary[12] = {v.u,         v.v,         v.alpha,     v.x,        v.y,       v.pattern_x,
                          v.pattern_y, v.pattern,   u.color[0],  u.color[1], u.color[2], u.color[3]};
  for (int i = 0; i < 12; ++i) out.varyings[i] = vary[i];
}

void nib_span(const MTLFragmentSpan& s, float4* nib) {
  sample_span(s, *s.args->texture(0), linear_clamp_sampler(), 0, nib);
}

void stamp_fs(MTLFragmentSpan& s) {
  float4* nib = scratch_row(0, s.count);
  nib_span(s, nib);
  float4 color = s.varying4(8, 0);
  for (int k = 0; k < s.count; ++k) s.color[k] = color * (nib[k][0] * s.varying(2, k));
}

template <bool Subtract>
void stamp_pattern_fs(MTLFragmentSpan& s) {
  float4* nib = scratch_row(0, s.count);
  nib_span(s, nib);
  const MTLTexture* pattern = s.args->texture(1);
  float4 color = s.varying4(8, 0);
  for (int k = 0; k < s.count; ++k) {
    float c = nib[k][0] * s.varying(2, k);
    if (pattern) {
      float2 uv{s.varying(3, k) + s.varying(5, k), s.varying(4, k) + s.varying(6, k)};
      float p = pattern->sample(linear_repeat_sampler(), uv)[0];
      float v = s.varying(7, k);
      c = Subtract ? std::fmax(c - v * (1.0f - p), 0.0f) : c * (1.0f - v + v * p);
    }
    s.color[k] = color * c;
  }
}

// As stamp_vs, with varyings 3-4 holding the pattern coordinate of the
// canvas position (position * pattern_scale / pattern width).
void stamp_pattern_vs(const MTLVertexIn& in, MTLVertexOut& out) {
  stamp_vs(in, out);
  const im_stamp_uniforms_s& u = *in.args->buffer<im_stamp_uniforms_s>(0);
  const MTLTexture* pattern = in.args->texture(1);
  float k = pattern ? u.pattern_scale / static_cast<float>(pattern->width()) : 0.0f;
  out.varyings[3] *= k;
  out.varyings[4] *= k;
}

// Varyings: 0-1 uv, 2-5 vertex colour, 6-9 uniform colour.
void stamp_color_vs(const MTLVertexIn& in, MTLVertexOut& out) {
  const im_stamp_uniforms_s& u = *in.args->buffer<im_stamp_uniforms_s>(0);
  const im_color_vertex_s& v = corner_of<im_color_vertex_s>(in);
  float2 p = tile_clip(u.transform, v.x, v.y);
  out.position = float4{p[0], p[1], 0.0f, 1.0f};
  const float vary[10] = {k_corner_u[in.vertexID & 3], k_corner_v[in.vertexID & 3], v.r, v.g, v.b, v.a,
                          u.color[0], u.color[1], u.color[2], u.color[3]};
  for (int i = 0; i < 10; ++i) out.varyings[i] = vary[i];
}

void stamp_color_fs(MTLFragmentSpan& s) {
  float4* nib = scratch_row(0, s.count);
  nib_span(s, nib);
  float4 tint = s.varying4(6, 0);
  for (int k = 0; k < s.count; ++k) s.color[k] = s.varying4(2, k) * tint * nib[k][0];
}

// Varyings: 0-1 uv, 2-5 premultiplied colour (colour times flow, flow).
// c, sn: cosine and sine of the stamp's angle.
inline void stamp_new_corner(const brush_stamp_uniforms& u, const brush_stamp& st, int corner,
                             float c, float sn, MTLVertexOut& out) {
  float lx = (k_corner_u[corner] * 2.0f - 1.0f) * st.rx;
  float ly = (k_corner_v[corner] * 2.0f - 1.0f) * st.ry;
  float2 p = tile_clip(u.transform, st.x + lx * c - ly * sn, st.y + lx * sn + ly * c);
  out.position = float4{p[0], p[1], 0.0f, 1.0f};
  const float vary[6] = {k_corner_u[corner], k_corner_v[corner], st.r, st.g, st.b, st.flow};
  for (int i = 0; i < 6; ++i) out.varyings[i] = vary[i];
}

void stamp_new_vs(const MTLVertexIn& in, MTLVertexOut& out) {
  const brush_stamp_uniforms& u = *in.args->buffer<brush_stamp_uniforms>(0);
  const brush_stamp& st = in.args->buffer<brush_stamp>(1)[in.instanceID];
  stamp_new_corner(u, st, static_cast<int>(in.vertexID & 3), std::cos(st.angle),
                   std::sin(st.angle), out);
}

// The four corners of an instance at once.
void stamp_new_quad_vs(const MTLVertexIn& in, MTLVertexOut* corners) {
  const brush_stamp_uniforms& u = *in.args->buffer<brush_stamp_uniforms>(0);
  const brush_stamp& st = in.args->buffer<brush_stamp>(1)[in.instanceID];
  // An unturned stamp (most of them) skips the library calls: cos(±0) is 1
  // and sin(±0) is that zero.
  const bool upright = st.angle == 0.0f;
  const float c = upright ? 1.0f : std::cos(st.angle), sn = upright ? st.angle : std::sin(st.angle);
  for (int corner = 0; corner < 4; ++corner) stamp_new_corner(u, st, corner, c, sn, corners[corner]);
}

template <int Mode>
void stamp_new_fs(MTLFragmentSpan& s) {
  float4* nib = scratch_row(0, s.count);
  nib_span(s, nib);
  float4 color = s.varying4(2, 0) * s.args->buffer<brush_stamp_fs_uniforms>(0)->strength;
  for (int k = 0; k < s.count; ++k) nib[k] = color * nib[k][0];
  im_blend_span(Mode, nib, s.color, s.count);
}

// The colour of stamp_new_fs<0>: the span's colour (varyings 2-5) times
// the strength.
inline float4 stamp_new_color(const float* v, const float* ddx, float strength) {
  return float4{v[2] + ddx[2] * 0.0f, v[3] + ddx[3] * 0.0f, v[4] + ddx[4] * 0.0f, v[5] + ddx[5] * 0.0f} *
         strength;
}

// The "over" of stamp_new_fs<0> on a half-float target: coverage times
// that colour.
template <MTLPixelFormat Format>
void stamp_new_over(const float* coverage, float4 color, uint8_t* target, int n) {
  if constexpr (Format == MTLPixelFormatR16Float) {
    mtl_coverage_over_r16f(coverage, color[0], color[3], target, n);
  } else {
    mtl_coverage_over_rgba16f(coverage, color, target, n);
  }
}

// Whether the colour varyings (2-5) take the same values on every row of a
// quad: none changes down the rows and none starts at -0. A varying is
// (value + ddx * cx) + ddy * cy; with ddy zero the last term is a zero,
// which leaves any sum but -0 as it is, and that sum is -0 only where the
// value is.
inline bool stamp_new_color_by_rows_fixed(const float* planes, const float* ddy) {
  for (int v = 2; v < 6; ++v) {
    if (ddy[v] != 0.0f || (planes[v] == 0.0f && std::signbit(planes[v]))) return false;
  }
  return true;
}

// The nib of an upright stamp on a one-channel half-float tile, sampled
// through the fused rows of im_dab_rows.h (coverage times an opacity of 1,
// which leaves it as it is, then the "over"): the texel columns of each
// span are worked out once for all the quad's rows. The pixels and every
// value are those of the block path of stamp_new_quad_fs.
struct FusedNib {
  const MTLRedSpanSampler& sampler;
  MTLR8Texels texels;
  float sx, sy;
  float strength;
  // Coordinates this far out take the sampler's own way, as the block path does.
  static constexpr float kFar = 1048576.0f;
  bool nearV(float v) const { return std::fabs(v * sy) < kFar; }
};

// One span of a box quad, its columns prepared.
struct FusedSpan {
  int x, k0, k1;
  float u;
  float4 color;  // of its first row
  const im_dab_columns* columns;
};

// Row y of the span at nib row v in `color`.
void fused_row(const MTLFragmentQuad& q, const FusedNib& nib, const FusedSpan& sp, bool nearU, int y, float v,
               float4 color) {
  uint8_t* at = q.targetRow(y) + 2 * (sp.x + sp.k0);
  if (nearU && nib.nearV(v))
    return im_dab_row_over(nib.texels, *sp.columns, v, nib.sy, 1.0f, 0.0f, color[0], color[3], at);
  float coverage[kMTLMaxSpan];
  nib.sampler.sampleRows(sp.u, &v, 1, sp.k0, sp.k1, coverage, kMTLMaxSpan);
  mtl_coverage_over_r16f(coverage, color[0], color[3], at, sp.k1 - sp.k0);
}

// All the quad's rows of the span: with a colour the same on every row, a
// band of rows in one call.
void fused_span_rows(const MTLFragmentQuad& q, const FusedNib& nib, const FusedSpan& sp, bool fixedColor) {
  const float* ddx = q.ddx();
  const float uA = sp.u + ddx[0] * static_cast<float>(sp.k0), uB = sp.u + ddx[0] * static_cast<float>(sp.k1 - 1);
  const bool nearU = std::fabs(uA * nib.sx) < FusedNib::kFar && std::fabs(uB * nib.sx) < FusedNib::kFar;
  if (!fixedColor) {
    for (int y = q.y0; y < q.y1; ++y) {
      float v[kMTLMaxVaryings];
      q.varyingsAt(sp.x, y, v);
      fused_row(q, nib, sp, nearU, y, v[1], stamp_new_color(v, ddx, nib.strength));
    }
    return;
  }
  constexpr int kBand = 16;
  const MTLFragmentQuad::Column column = q.columnAt(1, sp.x);
  for (int y0 = q.y0; y0 < q.y1; y0 += kBand) {
    const int rows = std::min(kBand, q.y1 - y0);
    float v[kBand];
    bool near = nearU;
    for (int r = 0; r < rows; ++r) {
      v[r] = column.at(y0 + r);
      near = near && nib.nearV(v[r]);
    }
    if (!near) {
      for (int r = 0; r < rows; ++r) fused_row(q, nib, sp, nearU, y0 + r, v[r], sp.color);
      continue;
    }
    im_dab_rows_over(nib.texels, *sp.columns, v, rows, nib.sy, sp.color[0], sp.color[3],
                     q.targetRow(y0) + 2 * (sp.x + sp.k0), q.targetBytesPerRow);
  }
}

// stamp_new_quad_fs's upright rows through the fused rows; false (nothing
// drawn) when some span's columns do not fit them.
bool stamp_new_fused_rows(const MTLFragmentQuad& q, const MTLTexture& tex, const MTLRedSpanSampler& sampler,
                          float strength, bool fixedColor) {
  constexpr int kSpans = 4;
  if (!im_dab_rows_available() || q.y0 >= q.y1) return false;
  const float* ddx = q.ddx();
  const bool normalized = linear_clamp_sampler().descriptor().normalizedCoordinates;
  const FusedNib nib{sampler, tex.r8Texels(), normalized ? float(tex.width()) : 1.0f,
                     normalized ? float(tex.height()) : 1.0f, strength};
  FusedSpan spans[kSpans];
  static thread_local im_dab_columns columns[kSpans];
  int n = 0;
  bool fits = true;
  q.forEachSpan(q.y0, [&](int x, int k0, int k1, const float* first) {
    if (!fits || k0 >= k1) return;
    fits = n < kSpans && im_dab_columns_prepare(nib.texels, first[0], ddx[0], nib.sx, k0, k1, &columns[n]);
    if (fits) spans[n] = FusedSpan{x, k0, k1, first[0], stamp_new_color(first, ddx, strength), &columns[n]}, ++n;
  });
  if (!fits) return false;
  for (int s = 0; s < n; ++s) fused_span_rows(q, nib, spans[s], fixedColor);
  return true;
}

// stamp_new_fs<0> on a half-float target, a whole quad at a time: the nib's
// coverage along each span, then the "over" straight into the target. An
// upright quad (u along rows, v down columns) samples its nib a block of
// rows at a time, its texel columns worked out once.
template <MTLPixelFormat Format>
void stamp_new_quad_fs(const MTLFragmentQuad& q) {
  constexpr int kBpp = Format == MTLPixelFormatR16Float ? 2 : 8;
  constexpr int kBlock = 8;
  const MTLTexture& tex = *q.args->texture(0);
  const MTLSamplerState& sampler = linear_clamp_sampler();
  const float strength = q.args->buffer<brush_stamp_fs_uniforms>(0)->strength;
  const float* ddx = q.ddx();
  const float* ddy = q.ddy();
  const float2 du{ddx[0], ddx[1]}, dv{ddy[0], ddy[1]};
  MTLRedSpanSampler nib;
  const bool red = nib.prepare(tex, sampler, du, dv);
  float coverage[kBlock][kMTLMaxSpan];
  if (red && q.box && ddy[0] == 0.0f && ddx[1] == 0.0f) {
    // A colour the same on every row is worked out once a span, and each
    // row then needs only its v.
    const bool fixedColor = stamp_new_color_by_rows_fixed(q.planes, ddy);
    if (Format == MTLPixelFormatR16Float && stamp_new_fused_rows(q, tex, nib, strength, fixedColor)) return;
    for (int y0 = q.y0; y0 < q.y1; y0 += kBlock) {
      const int rows = std::min(kBlock, q.y1 - y0);
      q.forEachSpan(y0, [&](int x, int k0, int k1, const float* first) {
        float v[kBlock][kMTLMaxVaryings], rowV[kBlock];
        for (int r = 0; r < rows; ++r) {
          if (fixedColor) {
            rowV[r] = q.varyingAt(1, x, y0 + r);
          } else {
            q.varyingsAt(x, y0 + r, v[r]);
            rowV[r] = v[r][1];
          }
        }
        nib.sampleRows(first[0], rowV, rows, k0, k1, coverage[0], kMTLMaxSpan);
        // (Rows of their own colour work theirs out below.)
        const float4 color = fixedColor ? stamp_new_color(first, ddx, strength) : float4{};
        for (int r = 0; r < rows; ++r) {
          stamp_new_over<Format>(coverage[r], fixedColor ? color : stamp_new_color(v[r], ddx, strength),
                                 q.targetRow(y0 + r) + kBpp * (x + k0), k1 - k0);
        }
      });
    }
    return;
  }
  for (int y = q.y0; y < q.y1; ++y) {
    q.forEachSpan(y, [&](int x, int k0, int k1, const float* v) {
      const float2 uv{v[0], v[1]};
      if (red) {
        nib.sample(uv, k0, k1, coverage[0]);
      } else {
        float4* samples = scratch_row(0, k1);
        tex.sampleSpan(sampler, uv, du, dv, k1, samples);
        for (int k = k0; k < k1; ++k) coverage[0][k - k0] = samples[k][0];
      }
      stamp_new_over<Format>(coverage[0], stamp_new_color(v, ddx, strength), q.targetRow(y) + kBpp * (x + k0),
                             k1 - k0);
    });
  }
}

MTLFunctionDefinition stamp_pattern_definition() {
  MTLFunctionDefinition d;
  d.name = "stamp_pattern_draw_fs";
  d.type = MTLFunctionTypeFragment;
  d.varyingCount = 12;
  d.readsDestination = false;
  d.constants = {{"use_pattern_subtract", MTLDataTypeBool}};
  d.makeFragment = [](const MTLFunctionConstantValues& c) -> MTLFragmentFunction {
    if (c.boolValue("use_pattern_subtract")) return &stamp_pattern_fs<true>;
    return &stamp_pattern_fs<false>;
  };
  return d;
}

const std::vector<MTLFunctionConstantDecl> k_stamp_new_constants = {
    {"has_mix_tex", MTLDataTypeBool},
    {"has_pattern_tex", MTLDataTypeBool},
    {"pattern_mode", MTLDataTypeInt},
    {"stamp_blend_mode", MTLDataTypeInt},
    {"stamp_flags", MTLDataTypeInt}};

MTLFunctionDefinition stamp_new_vs_definition() {
  MTLFunctionDefinition d;
  d.name = "stamp_new_vs";
  d.type = MTLFunctionTypeVertex;
  d.varyingCount = 6;
  d.constants = k_stamp_new_constants;
  d.makeVertex = [](const MTLFunctionConstantValues&) -> MTLVertexFunction { return &stamp_new_vs; };
  d.makeQuadVertex = [](const MTLFunctionConstantValues&) -> MTLQuadVertexFunction {
    return &stamp_new_quad_vs;
  };
  return d;
}

MTLFunctionDefinition stamp_new_fs_definition() {
  MTLFunctionDefinition d;
  d.name = "stamp_new_fs";
  d.type = MTLFunctionTypeFragment;
  d.varyingCount = 6;
  d.constants = k_stamp_new_constants;
  d.makeFragment = [](const MTLFunctionConstantValues& c) -> MTLFragmentFunction {
    int mode = c.intValue("stamp_blend_mode");
    stamp_new_config config =
        stamp_new_config_for(c.boolValue("has_mix_tex"), c.boolValue("has_pattern_tex"),
                             c.intValue("pattern_mode"), static_cast<uint32_t>(c.intValue("stamp_flags")));
    if (!stamp_new_is_plain(config)) return stamp_new_shaded_fs(mode, config);
    if (mode < 0 || mode >= k_blend_mode_count) mode = 0;
    return MTLSpecialize<k_blend_mode_count>(static_cast<unsigned>(mode), [](auto k) {
      return MTLFragmentFunction(&stamp_new_fs<static_cast<int>(decltype(k)::value)>);
    });
  };
  // The plain "Normal" stamp on half-float tiles has a quad form.
  d.makeQuadFragment = [](const MTLFunctionConstantValues& c,
                          MTLPixelFormat format) -> MTLQuadFragmentFunction {
    stamp_new_config config =
        stamp_new_config_for(c.boolValue("has_mix_tex"), c.boolValue("has_pattern_tex"),
                             c.intValue("pattern_mode"), static_cast<uint32_t>(c.intValue("stamp_flags")));
    const int mode = c.intValue("stamp_blend_mode");
    if (!stamp_new_is_plain(config) || (mode > 0 && mode < k_blend_mode_count)) return nullptr;
    if (format == MTLPixelFormatR16Float) return &stamp_new_quad_fs<MTLPixelFormatR16Float>;
    if (format == MTLPixelFormatRGBA16Float) return &stamp_new_quad_fs<MTLPixelFormatRGBA16Float>;
    return nullptr;
  };
  return d;
}

}  // namespace

void register_stamp_shaders() {
  MTLRegisterVertexFunction("stamp_draw_vs", 12, stamp_vs);
  MTLRegisterFragmentFunction("stamp_draw_fs", 12, stamp_fs, false);
  MTLRegisterVertexFunction("stamp_pattern_draw_vs", 12, stamp_pattern_vs);
  MTLRegisterFunction(stamp_pattern_definition());
  MTLRegisterVertexFunction("stamp_color_draw_vs", 10, stamp_color_vs);
  MTLRegisterFragmentFunction("stamp_color_draw_fs", 10, stamp_color_fs, false);
  MTLRegisterFunction(stamp_new_vs_definition());
  MTLRegisterFunction(stamp_new_fs_definition());
}

}  // namespace im_shader
