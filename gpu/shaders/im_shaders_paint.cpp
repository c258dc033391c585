// Dabs, smudge and transformed textures.
#include <algorithm>
#include <cmath>

#include "gpu/shaders/im_blend.h"
#include "gpu/shaders/im_blend_rows.h"
#include "gpu/shaders/im_dab_rows.h"
#include "gpu/shaders/im_shader_library.h"
#include "gpu/shaders/im_shader_util.h"
#include "platform/metal/metal_span_ops.h"

namespace im_shader {
namespace {

// The first 56 bytes of the stage's stamp uniforms.
struct dab_uniforms {
  float tile_origin[2];
  float tile_size[2];
  float transform[6];  // a, b, c, d, tx, ty: canvas pixels to tile clip space
  float color[4];
};
static_assert(sizeof(dab_uniforms) == 56);

// Column-major 4 x 4 matrix times (x, y, 0, 1).
float4 transform_point(const float* m, float x, float y) {
  return float4{m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13],
                m[2] * x + m[6] * y + m[14], m[3] * x + m[7] * y + m[15]};
}

// One corner of a quad of vertex buffer 1 (four corners of x, y, opacity).
// The uniform transform has tile row 0 at clip y = -1, so y is negated to
// put canvas rows top-down in the tile's memory.
void dab_corner(const dab_uniforms& u, const float* quad, int corner, MTLVertexOut& out) {
  const float* p = quad + corner * 3;
  const float* t = u.transform;
  float cx = t[0] * p[0] + t[2] * p[1] + t[4];
  float cy = t[1] * p[0] + t[3] * p[1] + t[5];
  out.position = float4{cx, -cy, 0.0f, 1.0f};
  out.varyings[0] = k_corner_u[corner];
  out.varyings[1] = k_corner_v[corner];
  out.varyings[2] = p[2];
  for (int i = 0; i < 4; ++i) out.varyings[3 + i] = u.color[i];
}

// An instance per quad, its corners named by the vertex ID (the quad
// index buffer's six indices: two triangles 0 1 2 and 0 2 3).
void dab_draw_vs(const MTLVertexIn& in, MTLVertexOut& out) {
  const dab_uniforms& u = *in.args->buffer<dab_uniforms>(0);
  dab_corner(u, in.args->buffer<float>(1) + in.instanceID * 12, int(in.vertexID), out);
}

void dab_draw_quad_vs(const MTLVertexIn& in, MTLVertexOut* corners) {
  const dab_uniforms& u = *in.args->buffer<dab_uniforms>(0);
  const float* quad = in.args->buffer<float>(1) + in.instanceID * 12;
  for (int corner = 0; corner < 4; ++corner) dab_corner(u, quad, corner, corners[corner]);
}

// Nib coverage times the corner opacity, times the colour (varyings 3..6),
// "over" the target (premultiplied: src + dst (1 - src.a), the operations
// of the fixed-function blend, done here so that a quad form can do them
// too).
void dab_draw_fs(MTLFragmentSpan& s) {
  float4* nib = scratch_row(0, s.count);
  sample_span(s, *s.args->texture(0), linear_clamp_sampler(), 0, nib);
  float4 color = s.varying4(3, 0);
  for (int k = 0; k < s.count; ++k) {
    const float4 src = color * (nib[k][0] * s.varying(2, k));
    s.color[k] = src + s.color[k] * (1.0f - src[3]);
  }
}

// The part [*lo, *hi) of points [lo, hi) of a line whose texel coordinate
// is t(k) = (c + d k) s - 0.5 that may sample a texel in [a, b): one of its
// two taps, floor(t) and floor(t) + 1, inside, so t in [a - 1, b). Two
// texels and two points more on each side cover any rounding; an inked box
// reaching the texture's edge reaches on for ever (edge texels are clamped
// on).
void inked_points(float c, float d, float s, float a, float b, float size, int* lo, int* hi) {
  const double from = a <= 0 ? -1e30 : double(a) - 3, to = b >= size ? 1e30 : double(b) + 2;
  const double t0 = double(c) * s - 0.5, dt = double(d) * s;
  if (dt == 0) {
    if (!(t0 >= from && t0 < to)) *hi = *lo;
    return;
  }
  double k0 = (from - t0) / dt, k1 = (to - t0) / dt;
  if (k0 > k1) std::swap(k0, k1);
  *lo = int(std::clamp(std::floor(k0) - 2, double(*lo), double(*hi)));
  *hi = int(std::clamp(std::ceil(k1) + 2, double(*lo), double(*hi)));
}

// Whether rows whose texel coordinate is v s - 0.5 may sample a texel row
// in [a, b): inked_points with no step, its bounds worked out once.
struct InkedRows {
  double from, to, s;
  InkedRows(float s, float a, float b)
      : from(a <= 0 ? -1e30 : double(a) - 3), to(b >= s ? 1e30 : double(b) + 2), s(s) {}
  bool operator()(float v) const {
    const double t0 = double(v) * s - 0.5;
    return t0 >= from && t0 < to;
  }
};

// Varying `v` of a span that starts at pixel (x, y), as varyingsAt gives it.
float varying_at(const MTLFragmentQuad& q, int v, int x, int y) {
  const double cx = x + 0.5 - q.refX, cy = y + 0.5 - q.refY;
  const int n = q.varyingCount;
  return static_cast<float>(q.planes[v] + static_cast<double>(q.planes[n + v]) * cx +
                            static_cast<double>(q.planes[2 * n + v]) * cy);
}

// Whether the span sampler takes a point as near (inside its fast range).
bool sampler_near(float u, float v, float sx, float sy) {
  const float far = 1048576.0f;
  return std::fabs(u * sx) < far && std::fabs(v * sy) < far;
}

// An upright box quad's rows, each through the fused row of
// im_dab_rows.h: the columns of each span are prepared once, then every
// row that may sample ink is sampled, scaled and laid over in one go. The
// pixels, the skipped ones and every value are those of the block path of
// dab_draw_quad_fs. False (nothing drawn) when some span's columns do not
// fit the fused row.
bool dab_upright_rows(const MTLFragmentQuad& q, const MTLTexture& tex, const float* inked) {
  constexpr int kSpans = 4;
  if (!im_dab_rows_available() || q.y0 >= q.y1) return false;
  const float* ddx = q.ddx();
  const bool normalized = linear_clamp_sampler().descriptor().normalizedCoordinates;
  const float w = float(tex.width()), h = float(tex.height());
  const float sx = normalized ? w : 1.0f, sy = normalized ? h : 1.0f;
  const MTLR8Texels texels = tex.r8Texels();
  struct Span {
    int x, ka, kb;
    float u;
  };
  Span spans[kSpans];
  static thread_local im_dab_columns columns[kSpans];
  int n = 0;
  bool fits = true;
  q.forEachSpan(q.y0, [&](int x, int k0, int k1, const float* first) {
    int ka = k0, kb = k1;
    inked_points(first[0], ddx[0], w, inked[0], inked[2], w, &ka, &kb);
    if (ka >= kb || !fits) return;
    if (n == kSpans || !im_dab_columns_prepare(texels, first[0], ddx[0], sx, ka, kb, &columns[n])) {
      fits = false;
      return;
    }
    spans[n++] = Span{x, ka, kb, first[0]};
  });
  if (!fits) return false;
  MTLRedSpanSampler nib;
  nib.prepare(tex, linear_clamp_sampler(), float2{ddx[0], ddx[1]}, float2{q.ddy()[0], q.ddy()[1]});
  float coverage[kMTLMaxSpan];
  for (int s = 0; s < n; ++s) {
    const Span& sp = spans[s];
    const float uA = sp.u + ddx[0] * static_cast<float>(sp.ka), uB = sp.u + ddx[0] * static_cast<float>(sp.kb - 1);
    // The rows that may sample ink (a few more on each side), each then
    // tested as the block path tests it.
    int r0 = 0, r1 = q.y1 - q.y0;
    inked_points(varying_at(q, 1, sp.x, q.y0), q.ddy()[1], h, inked[1], inked[3], h, &r0, &r1);
    const InkedRows inkedRow(h, inked[1], inked[3]);
    for (int y = q.y0 + r0; y < q.y0 + r1; ++y) {
      const float v = varying_at(q, 1, sp.x, y);
      if (!inkedRow(v)) continue;
      const float opacity = varying_at(q, 2, sp.x, y);
      const float red = varying_at(q, 3, sp.x, y) + ddx[3] * 0.0f;
      const float alpha = varying_at(q, 6, sp.x, y) + ddx[6] * 0.0f;
      uint8_t* row = q.targetRow(y) + 2 * (sp.x + sp.ka);
      if (sampler_near(uA, v, sx, sy) && sampler_near(uB, v, sx, sy)) {
        im_dab_row_over(texels, columns[s], v, sy, opacity, ddx[2], red, alpha, row);
        continue;
      }
      // Far coordinates: the sampler's own way, as the block path takes it.
      nib.sampleRows(sp.u, &v, 1, sp.ka, sp.kb, coverage, kMTLMaxSpan);
      for (int k = sp.ka; k < sp.kb; ++k) coverage[k - sp.ka] *= opacity + ddx[2] * static_cast<float>(k);
      mtl_coverage_over_r16f(coverage, red, alpha, row, sp.kb - sp.ka);
    }
  }
  return true;
}

// dab_draw_fs on a one-channel half-float tile, a whole quad at a time: the
// nib's coverage along each span (a block of rows at a time for an upright
// quad), times the opacity, then the "over" straight into the target. An
// upright quad skips the pixels whose samples all fall outside the nib's
// inked texels (fragment bytes 0): their coverage is 0, and the "over" of
// 0 leaves a pixel as it is.
void dab_draw_quad_fs(const MTLFragmentQuad& q) {
  constexpr int kBlock = 8;
  const MTLTexture& tex = *q.args->texture(0);
  const MTLSamplerState& sampler = linear_clamp_sampler();
  const float* ddx = q.ddx();
  const float* ddy = q.ddy();
  const float* inked = q.args->buffer<float>(0);
  const float w = float(tex.width()), h = float(tex.height());
  MTLRedSpanSampler nib;
  const bool red = nib.prepare(tex, sampler, float2{ddx[0], ddx[1]}, float2{ddy[0], ddy[1]});
  float coverage[kBlock][kMTLMaxSpan];
  // Coverage of points k0 .. k1 - 1 of the span whose first pixel's
  // varyings are v, times the opacity, "over" the target row.
  const auto over = [&](float* c, const float* v, int k0, int k1, uint8_t* target) {
    for (int k = k0; k < k1; ++k) c[k - k0] = c[k - k0] * (v[2] + ddx[2] * static_cast<float>(k));
    mtl_coverage_over_r16f(c, v[3] + ddx[3] * 0.0f, v[6] + ddx[6] * 0.0f, target, k1 - k0);
  };
  if (red && q.box && ddy[0] == 0.0f && ddx[1] == 0.0f) {
    if (dab_upright_rows(q, tex, inked)) return;
    for (int y0 = q.y0; y0 < q.y1; y0 += kBlock) {
      const int rows = std::min(kBlock, q.y1 - y0);
      q.forEachSpan(y0, [&](int x, int k0, int k1, const float* first) {
        float v[kBlock][kMTLMaxVaryings], rowV[kBlock];
        int r0 = 0, r1 = 0;
        for (int r = 0; r < rows; ++r) {
          q.varyingsAt(x, y0 + r, v[r]);
          rowV[r] = v[r][1];
          int in = 0, out = 1;  // whether the row may sample inked texels
          inked_points(v[r][1], 0, h, inked[1], inked[3], h, &in, &out);
          if (in < out && r1 == r0) r0 = r, r1 = r + 1;
          else if (in < out && r1 == r) r1 = r + 1;
        }
        int ka = k0, kb = k1;
        inked_points(first[0], ddx[0], w, inked[0], inked[2], w, &ka, &kb);
        if (r0 == r1 || ka >= kb) return;
        nib.sampleRows(first[0], rowV + r0, r1 - r0, ka, kb, coverage[0], kMTLMaxSpan);
        for (int r = r0; r < r1; ++r)
          over(coverage[r - r0], v[r], ka, kb, q.targetRow(y0 + r) + 2 * (x + ka));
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
        tex.sampleSpan(sampler, uv, float2{ddx[0], ddx[1]}, float2{ddy[0], ddy[1]}, k1, samples);
        for (int k = k0; k < k1; ++k) coverage[0][k - k0] = samples[k][0];
      }
      over(coverage[0], v, k0, k1, q.targetRow(y) + 2 * (x + k0));
    });
  }
}

// 24-byte smudge vertices: position, dab uv, carry uv; four per instance.
void smudge_vs(const MTLVertexIn& in, MTLVertexOut& out) {
  const float* m = in.args->buffer<float>(0);
  const float* v = in.args->buffer<float>(1) + (in.instanceID * 4 + in.vertexID) * 6;
  out.position = transform_point(m, v[0], v[1]);
  float4 carry = transform_point(m + 16, v[4], v[5]);
  out.varyings[0] = v[2];
  out.varyings[1] = v[3];
  out.varyings[2] = carry[0];
  out.varyings[3] = carry[1];
}

// The carried colour (texture 0) under the dab mask (texture 1), scaled by
// the value of fragment bytes 0 and the selection mask (texture 2), blended
// onto the target.
template <int Mode, bool Mask>
void smudge_fs(MTLFragmentSpan& s) {
  float value = *s.args->buffer<float>(0);
  float4* carry = scratch_row(0, s.count);
  float4* dab = scratch_row(1, s.count);
  sample_span(s, *s.args->texture(0), linear_clamp_sampler(), 2, carry);
  sample_span(s, *s.args->texture(1), linear_clamp_sampler(), 0, dab);
  for (int k = 0; k < s.count; ++k) {
    float w = dab[k][0] * value;
    if (Mask) w *= read_clamped(*s.args->texture(2), s.x + k, s.y)[0];
    s.color[k] = blend<Mode>(carry[k] * w, s.color[k]);
  }
}

// Unit quad (vertex buffer 1) through matrix 1 to clip space and matrix 2
// to homogeneous texture coordinates (u, v, w) (two float 4 x 4 matrices in
// vertex bytes 0). The three are interpolated as they stand and each pixel
// divides by its own w, so a projective texture transform maps every pixel
// where it should.
void xform_vs(const MTLVertexIn& in, MTLVertexOut& out) {
  const float* m = in.args->buffer<float>(0);
  const float* corner = in.args->buffer<float>(1) + 2 * in.vertexID;
  out.position = transform_point(m, corner[0], corner[1]);
  float4 uv = transform_point(m + 16, corner[0], corner[1]);
  out.varyings[0] = uv[0];
  out.varyings[1] = uv[1];
  out.varyings[2] = uv[3];
}

// Pixel k's texture coordinates, and their change per pixel right and down.
struct xform_coord {
  float2 at, ddx, ddy;
};
xform_coord xform_coord_at(const MTLFragmentSpan& s, int k) {
  float u = s.varying(0, k), v = s.varying(1, k), w = s.varying(2, k);
  if (w == 0.0f) w = 1.0f;  // a degenerate transform: coordinates as they stand
  const float q = 1.0f / w;
  auto d = [&](const float* dv) {  // quotient rule for (u / w, v / w)
    return float2{(dv[0] - u * q * dv[2]) * q, (dv[1] - v * q * dv[2]) * q};
  };
  return {float2{u * q, v * q}, d(s.ddx), d(s.ddy)};
}

// Texture 0 through sampler 0 (repeating when tiled) times the opacity of
// fragment bytes 0, blended onto the target.
template <int Mode, bool Tile>
void xform_fs(MTLFragmentSpan& s) {
  float opacity = *s.args->buffer<float>(0);
  float4* src = scratch_row(0, s.count);
  const MTLTexture& tex = *s.args->texture(0);
  const MTLSamplerState& sampler = *s.args->sampler(0);
  if (s.ddx[2] == 0.0f && s.ddy[2] == 0.0f) {  // one w over the quad: one span
    const xform_coord c = xform_coord_at(s, 0);
    tex.sampleSpan(sampler, c.at, c.ddx, c.ddy, s.count, src);
  } else {
    for (int k = 0; k < s.count; ++k) {
      const xform_coord c = xform_coord_at(s, k);
      tex.sampleSpan(sampler, c.at, c.ddx, c.ddy, 1, src + k);
    }
  }
  for (int k = 0; k < s.count; ++k) src[k] *= opacity;
  im_blend_span(Mode, src, s.color, s.count);
}

float cubic_weight(float x) {  // Catmull-Rom
  x = std::fabs(x);
  if (x < 1.0f) return 1.5f * x * x * x - 2.5f * x * x + 1.0f;
  if (x < 2.0f) return -0.5f * x * x * x + 2.5f * x * x - 4.0f * x + 2.0f;
  return 0.0f;
}

template <bool Tile>
float4 sample_bicubic(const MTLTexture& tex, float u, float v, float w, float h) {
  float x = u * w - 0.5f, y = v * h - 0.5f;
  float fx = std::floor(x), fy = std::floor(y);
  int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  int tw = static_cast<int>(tex.width()), th = static_cast<int>(tex.height());
  float4 sum{0, 0, 0, 0};
  for (int j = -1; j <= 2; ++j) {
    float wy = cubic_weight(y - (fy + j));
    for (int i = -1; i <= 2; ++i) {
      int px = ix + i, py = iy + j;
      if (Tile) {
        px = ((px % tw) + tw) % tw;
        py = ((py % th) + th) % th;
      }
      sum += read_clamped(tex, px, py) * (wy * cubic_weight(x - (fx + i)));
    }
  }
  return mtl_clamp(sum, 0.0f, 1.0f);
}

// Bicubic filtering of texture 0; fragment bytes 0 = {width, height, opacity}.
template <int Mode, bool Tile>
void xform_bicubic_fs(MTLFragmentSpan& s) {
  const float* p = s.args->buffer<float>(0);
  const MTLTexture& tex = *s.args->texture(0);
  for (int k = 0; k < s.count; ++k) {
    const float2 at = xform_coord_at(s, k).at;
    float4 c = sample_bicubic<Tile>(tex, at[0], at[1], p[0], p[1]);
    c[3] = std::fmax(c[3], std::fmax(c[0], std::fmax(c[1], c[2])));
    s.color[k] = blend<Mode>(c * p[2], s.color[k]);
  }
}

// A fragment function specialised on an Int blend mode and one Bool.
template <template <int, bool> class F>
MTLFunctionDefinition blend_definition(const char* name, int varyings, const char* mode_name,
                                       const char* flag_name) {
  MTLFunctionDefinition d;
  d.name = name;
  d.type = MTLFunctionTypeFragment;
  d.varyingCount = varyings;
  d.constants = {{mode_name, MTLDataTypeInt}, {flag_name, MTLDataTypeBool}};
  std::string mode_key = mode_name, flag_key = flag_name;
  d.makeFragment = [mode_key, flag_key](const MTLFunctionConstantValues& c) -> MTLFragmentFunction {
    int mode = c.intValue(mode_key);
    if (mode < 0 || mode >= k_blend_mode_count) return nullptr;
    unsigned key = static_cast<unsigned>(mode) * 2 + (c.boolValue(flag_key) ? 1 : 0);
    return MTLSpecialize<2 * k_blend_mode_count>(key, [](auto k) {
      constexpr unsigned K = decltype(k)::value;
      return MTLFragmentFunction(&F<static_cast<int>(K / 2), (K & 1) != 0>::run);
    });
  };
  return d;
}

template <int M, bool B>
struct smudge_entry {
  static void run(MTLFragmentSpan& s) { smudge_fs<M, B>(s); }
};
template <int M, bool B>
struct xform_entry {
  static void run(MTLFragmentSpan& s) { xform_fs<M, B>(s); }
};
template <int M, bool B>
struct xform_bicubic_entry {
  static void run(MTLFragmentSpan& s) { xform_bicubic_fs<M, B>(s); }
};

}  // namespace

void register_paint_shaders() {
  MTLFunctionDefinition dab;
  dab.name = "dab_draw_vs";
  dab.type = MTLFunctionTypeVertex;
  dab.varyingCount = 7;
  dab.makeVertex = [](const MTLFunctionConstantValues&) -> MTLVertexFunction { return &dab_draw_vs; };
  dab.makeQuadVertex = [](const MTLFunctionConstantValues&) -> MTLQuadVertexFunction { return &dab_draw_quad_vs; };
  MTLRegisterFunction(dab);
  MTLFunctionDefinition dabFs;
  dabFs.name = "dab_draw_fs";
  dabFs.type = MTLFunctionTypeFragment;
  dabFs.varyingCount = 7;
  dabFs.readsDestination = true;
  dabFs.makeFragment = [](const MTLFunctionConstantValues&) -> MTLFragmentFunction { return &dab_draw_fs; };
  dabFs.makeQuadFragment = [](const MTLFunctionConstantValues&, MTLPixelFormat format) -> MTLQuadFragmentFunction {
    return format == MTLPixelFormatR16Float ? &dab_draw_quad_fs : nullptr;
  };
  MTLRegisterFunction(dabFs);
  MTLRegisterVertexFunction("smudge_vs", 4, smudge_vs);
  MTLRegisterFunction(
      blend_definition<smudge_entry>("smudge_fs", 4, "smudge_blend_mode", "has_select_mask"));
  MTLRegisterVertexFunction("xform_vs", 3, xform_vs);
  MTLRegisterFunction(blend_definition<xform_entry>("xform_fs", 3, "xform_blend_mode", "xform_tile"));
  MTLRegisterFunction(
      blend_definition<xform_bicubic_entry>("xform_bicubic_fs", 3, "xform_blend_mode", "xform_tile"));
}

}  // namespace im_shader
