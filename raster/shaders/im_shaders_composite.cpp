// The composite shader: a layer tile and a stage tile composited onto the
// target in one pass, with blending off (the function writes the final
// pixel). The blend maths comes from the shared header im_blend.h.
//
// Per pixel, with L the layer texel and S the stage paint:
//  - a half-float layer holds linear colour and is taken to gamma first
//    (8-bit targets outside the sRGB colour space);
//  - S is the coverage of a single-channel stage times the stage colour
//    (premultiplied, alpha = stage opacity), or a colour stage's texel times
//    the stage opacity; the selection mask scales it;
//  - viscosity v lets existing paint resist: S scales by 1 - v * L.alpha;
//  - shadowing: the stage tile is a painted copy of the layer tile (linear
//    half floats) and replaces L where the selection allows;
//  - otherwise L becomes S blended onto L by the stage blend, in linear
//    light when asked;
//  - L is scaled by the layer opacity and, for a clipped layer, by the alpha
//    of the layer below; then blended onto the target by the layer blend,
//    or, for the apply blend (19), written as the target's new pixels.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>

#include "gpu/im.h"
#include "gpu/shaders/im_blend.h"
#include "gpu/shaders/im_blend_rows.h"
#include "gpu/shaders/im_shader_util.h"
#include "platform/metal/metal_span_ops.h"
#include "raster/im_composite.h"
#include "raster/shaders/im_raster_shaders.h"
#include "raster/shaders/im_stage_over_rows.h"

namespace im_shader {
namespace {

constexpr int k_layer_blend_count = 20;  // 0..19; higher values draw as Normal

// The composite's rectangle in its target, and the vertex at one of its
// corners (u, v: the texture coordinate too).
target_quad composite_quad(const MTLVertexIn& in) {
  const im_composite_vs_uniforms_s& u = *in.args->buffer<im_composite_vs_uniforms_s>(0);
  return target_quad{u.x, u.y, u.w, u.h, u.target_w, u.target_h};
}
void composite_corner(const target_quad& q, const float* corner, MTLVertexOut& out) {
  out.position = target_quad_position(q, corner[0], corner[1]);
  out.varyings[0] = corner[0];
  out.varyings[1] = corner[1];
}

void composite_vs(const MTLVertexIn& in, MTLVertexOut& out) {
  composite_corner(composite_quad(in), in.args->buffer<float>(1) + 2 * in.vertexID, out);
}

// The four corners at once: composite_vs of vertices 0 to 3.
void composite_quad_vs(const MTLVertexIn& in, MTLVertexOut* corners) {
  const target_quad q = composite_quad(in);
  const float* corner = in.args->buffer<float>(1);
  for (int k = 0; k < 4; ++k) composite_corner(q, corner + 2 * k, corners[k]);
}

struct composite_config {
  uint32_t options = 0;
  int stage_blend = 0;
};

// The texels of an 8-bit texture for the span when they map one per pixel,
// else null.
const uint8_t* aligned_bgra8_row(const MTLFragmentSpan& s, const MTLTexture* tex) {
  if (tex->pixelFormat() != MTLPixelFormatBGRA8Unorm) return nullptr;
  return tex->alignedTexelRow(linear_clamp_sampler(), s.varying2(0, 0), float2{s.ddx[0], s.ddx[1]},
                              float2{s.ddy[0], s.ddy[1]}, s.count);
}

// A layer alone (Normal may be clipped to the layer below) on an 8-bit
// target whose bytes the shader may write, with the layer's texels one per
// pixel: bytes in, bytes out, no scratch rows.
template <int LayerBlend>
bool layer_fast_path(MTLFragmentSpan& s, float opacity, bool clipped) {
  if (!s.target || s.targetFormat != MTLPixelFormatBGRA8Unorm) return false;
  if (clipped && LayerBlend != 0) return false;
  const uint8_t* src = aligned_bgra8_row(s, s.args->texture(0));
  if (!src) return false;
  uint8_t* dst = s.target;
  if (clipped) {
    const uint8_t* clip = aligned_bgra8_row(s, s.args->texture(1));
    if (!clip) return false;
    im_over_row_clipped_bgra8(src, clip, dst, s.count, opacity);
  } else if (LayerBlend == 0 && opacity >= 1.0f) {
    mtl_premultiplied_over_bgra8(src, dst, s.count);
  } else if (LayerBlend == 0) {
    mtl_premultiplied_over_scaled_bgra8(src, dst, s.count, opacity);
  } else if (LayerBlend == im_composite_apply_blend) {
    im_scale_row_bgra8(src, dst, s.count, opacity);
  } else {
    im_blend_row_bgra8(LayerBlend, src, dst, s.count, opacity);
  }
  s.wroteTarget = true;
  return true;
}

// The stage's paint for the span into `paint`; the raw stage texels stay
// in `stage` (for shadowing).
void stage_paint(const MTLFragmentSpan& s, const im_composite_fs_uniforms_s& u, uint32_t options,
                 bool to_linear, float4* stage, float4* paint) {
  sample_span(s, *s.args->texture(2), linear_clamp_sampler(), 0, stage);
  if (options & im_composite_color_stage) {
    for (int k = 0; k < s.count; ++k) paint[k] = stage[k] * u.stage_opacity;
  } else {
    float4 tint{u.stage_r, u.stage_g, u.stage_b, u.stage_opacity};
    if (to_linear) tint = decode_gamma(tint);
    for (int k = 0; k < s.count; ++k) paint[k] = tint * stage[k][0];
  }
}

// What loading n (at most a span) opaque white pixels of an 8-bit unorm
// target gives.
void load_white(int n, float4* out) {
  static const std::array<uint8_t, 4 * kMTLMaxSpan> white = [] {
    std::array<uint8_t, 4 * kMTLMaxSpan> w;
    w.fill(255);
    return w;
  }();
  MTLPixelCodecFor(MTLPixelFormatBGRA8Unorm)->loadRow(white.data(), n, out);
}

template <int LayerBlend>
void composite_fs(MTLFragmentSpan& s, const composite_config& cfg) {
  const im_composite_fs_uniforms_s& u = *s.args->buffer<im_composite_fs_uniforms_s>(0);
  const uint32_t o = cfg.options;
  const bool has_layer = o & im_composite_has_layer;
  const bool has_layer_mask = o & im_composite_has_layer_mask;
  const bool has_stage = o & im_composite_has_stage;
  const bool has_stage_mask = o & im_composite_has_stage_mask;
  const bool onto_white = o & im_composite_onto_white;
  if (has_layer && !has_stage && !onto_white &&
      layer_fast_path<LayerBlend>(s, u.layer_opacity, has_layer_mask))
    return;

  const bool srgb = im_color_space_is_srgb();
  float4* layer = scratch_row(0, s.count);
  if (has_layer) {
    sample_span(s, *s.args->texture(0), linear_clamp_sampler(), 0, layer);
    if ((o & im_composite_half_float_layer) && !srgb)
      for (int k = 0; k < s.count; ++k) layer[k] = encode_gamma(layer[k]);
  } else {
    std::memset(static_cast<void*>(layer), 0, sizeof(float4) * static_cast<size_t>(s.count));
  }

  if (has_stage) {
    const bool linear = (o & im_composite_linear) && !srgb;
    float4* stage = scratch_row(1, s.count);
    float4* paint = scratch_row(2, s.count);
    stage_paint(s, u, o, linear, stage, paint);
    float4* mask = scratch_row(3, s.count);
    if (has_stage_mask) {
      sample_span(s, *s.args->texture(3), linear_clamp_sampler(), 0, mask);
      for (int k = 0; k < s.count; ++k) paint[k] *= mask[k][0];
    }
    if (o & im_composite_shadowing) {
      for (int k = 0; k < s.count; ++k) {
        float4 painted = srgb ? stage[k] : encode_gamma(stage[k]);
        float w = u.shadowing * (has_stage_mask ? mask[k][0] : 1.0f);
        layer[k] += (painted - layer[k]) * w;
      }
    } else {
      if (o & im_composite_viscosity)
        for (int k = 0; k < s.count; ++k) {
          float resist = 1.0f - u.viscosity * layer[k][3];
          paint[k] *= resist > 0.0f ? resist : 0.0f;
        }
      if (linear) {
        for (int k = 0; k < s.count; ++k) layer[k] = decode_gamma(layer[k]);
        im_blend_span(cfg.stage_blend, paint, layer, s.count);
        for (int k = 0; k < s.count; ++k) layer[k] = encode_gamma(layer[k]);
      } else {
        im_blend_span(cfg.stage_blend, paint, layer, s.count);
      }
    }
  }

  float4* clip = scratch_row(1, s.count);
  if (has_layer_mask) sample_span(s, *s.args->texture(1), linear_clamp_sampler(), 0, clip);
  for (int k = 0; k < s.count; ++k) {
    layer[k] *= u.layer_opacity;
    if (has_layer_mask) layer[k] *= clip[k][3];
  }
  if (LayerBlend == im_composite_apply_blend) {
    std::memcpy(static_cast<void*>(s.color), layer, sizeof(float4) * static_cast<size_t>(s.count));
    return;
  }
  if (onto_white) {
    load_white(s.count, s.color);
  } else {
    s.loadDestination();
  }
  im_blend_span(LayerBlend, layer, s.color, s.count);
}

// ---- a coverage stage over a Normal layer, row by row ----

// The composite_fs configurations the quad form shades: a Normal layer (or
// none) at any opacity, unclipped, under a coverage stage blended Normal,
// with no selection mask, viscosity, shadowing or linear blending, onto
// the target's pixels or onto white.
bool stage_over_config(const composite_config& cfg, int layer_blend) {
  const uint32_t free = im_composite_has_layer | im_composite_onto_white;
  return layer_blend == 0 && cfg.stage_blend == 0 && (cfg.options & ~free) == im_composite_has_stage;
}

// One span a quad form's rows cannot take (texels not one per pixel): the
// span shader `shade` on the span from x, its pixels k0 .. k1 - 1 stored
// as the pass stores a span's colours with blending off.
template <class Shade>
void shade_bgra8_span(const MTLFragmentQuad& q, int y, int x, int k0, int k1, const float* v, Shade shade) {
  thread_local float4 color[kMTLMaxSpan];
  thread_local uint8_t mask[kMTLMaxSpan];
  uint8_t* row = q.targetRow(y) + 4 * static_cast<size_t>(x);
  std::memset(mask, 1, static_cast<size_t>(k1));
  MTLFragmentSpan s;
  s.x = x;
  s.y = y;
  s.count = k1;
  s.varyings = v;
  s.ddx = q.ddx();
  s.ddy = q.ddy();
  s.color = color;
  s.mask = mask;
  s.frontFacing = q.frontFacing;
  s.instanceID = q.instanceID;
  s.args = q.args;
  s.loadDestinationFn = [](MTLFragmentSpan* sp, const void* bytes) {
    MTLPixelCodecFor(MTLPixelFormatBGRA8Unorm)
        ->loadRow(static_cast<const uint8_t*>(bytes), sp->count, sp->color);
  };
  s.loadDestinationContext = row;
  shade(s);
  MTLPixelCodecFor(MTLPixelFormatBGRA8Unorm)
      ->storeRow(color + k0, k1 - k0, row + 4 * static_cast<size_t>(k0));
}

// composite_fs itself on a span the stage rows cannot take.
template <bool HasLayer, bool OntoWhite>
void stage_over_span(const MTLFragmentQuad& q, int y, int x, int k0, int k1, const float* v) {
  shade_bgra8_span(q, y, x, k0, k1, v, [](MTLFragmentSpan& s) {
    composite_config cfg;
    cfg.options = im_composite_has_stage | (HasLayer ? im_composite_has_layer : 0u) |
                  (OntoWhite ? im_composite_onto_white : 0u);
    composite_fs<0>(s, cfg);
  });
}

// What a stage-over quad draws with, the same for all its rows.
template <bool HasLayer>
struct StageOverQuad {
  explicit StageOverQuad(const MTLFragmentQuad& q)
      : u(*q.args->buffer<im_composite_fs_uniforms_s>(0)),
        layer(HasLayer ? q.args->texture(0) : nullptr),
        stage(*q.args->texture(2)),
        halves(stage.pixelFormat() == MTLPixelFormatR16Float),
        layerBytes(HasLayer && layer->pixelFormat() == MTLPixelFormatBGRA8Unorm),
        tint{u.stage_r, u.stage_g, u.stage_b, u.stage_opacity},
        ddx{q.ddx()[0], q.ddx()[1]},
        ddy{q.ddy()[0], q.ddy()[1]} {}
  const im_composite_fs_uniforms_s& u;
  const MTLTexture* layer;
  const MTLTexture& stage;
  bool halves;      // a coverage stage the rows take
  bool layerBytes;  // a layer the rows take
  float tint[4];
  float2 ddx, ddy;
};

// The rows of a box quad (every row covers the same pixels) whose texture
// coordinates move along rows and columns only (u not down the rows, v not
// along them), a band of rows at a time: each span place's texel columns
// are tested once for the quad (u and the span's length are the same on
// every row), each row's v is worked out once for all its spans (its spans
// share it), and a span's rows of the band go through the row kernel in one
// call. Rows whose texels do not map go span by span as below. Every pixel
// is written once from its own texels, so the order changes no byte. False
// (nothing drawn) where this does not apply.
template <bool HasLayer, bool OntoWhite>
bool stage_over_box_rows(const MTLFragmentQuad& q, const StageOverQuad<HasLayer>& d) {
  struct Span {
    int x, k0, k1;
    MTLTexture::TexelRows cover, texels;
  };
  constexpr int k_spans = 8, k_rows = 16;
  if (!q.box || d.ddx[1] != 0.0f || d.ddy[0] != 0.0f || !d.halves || (HasLayer && !d.layerBytes)) return false;
  if (q.y0 >= q.y1) return true;
  Span spans[k_spans];
  int n = 0;
  bool kept = true;
  q.forEachSpan(q.y0, [&](int x, int k0, int k1, const float* v) {
    if (n == k_spans) {
      kept = false;
      return;
    }
    const float u = MTLFragmentQuad::pairOf(v)[0];
    Span& s = spans[n++];
    s = Span{x, k0, k1, d.stage.alignedTexelRows(linear_clamp_sampler(), u, d.ddx, d.ddy, k1), {}};
    if (HasLayer) s.texels = d.layer->alignedTexelRows(linear_clamp_sampler(), u, d.ddx, d.ddy, k1);
  });
  if (!kept) return false;
  if (n == 0) return true;
  const MTLFragmentQuad::Column column = q.columnAt(1, spans[0].x);
  for (int y0 = q.y0; y0 < q.y1; y0 += k_rows) {
    const int m = std::min(k_rows, q.y1 - y0);
    float v[k_rows];
    for (int j = 0; j < m; ++j) v[j] = column.at(y0 + j);
    for (int i = 0; i < n; ++i) {
      const Span& s = spans[i];
      const size_t k = static_cast<size_t>(s.k0);
      const uint8_t* texels[k_rows];
      const uint16_t* cover[k_rows];
      uint8_t* dst[k_rows];
      int rows = 0;
      for (int j = 0; j < m; ++j) {
        const int y = y0 + j;
        const uint8_t* c = s.cover.row(v[j]);
        const uint8_t* t = HasLayer && c ? s.texels.row(v[j]) : nullptr;
        if (!c || (HasLayer && !t)) {
          float w[kMTLMaxVaryings];
          q.varyingsAt(s.x, y, w);
          stage_over_span<HasLayer, OntoWhite>(q, y, s.x, s.k0, s.k1, w);
          continue;
        }
        if (HasLayer) texels[rows] = t + 4 * k;
        cover[rows] = reinterpret_cast<const uint16_t*>(c) + k;
        dst[rows++] = q.targetRow(y) + 4 * (static_cast<size_t>(s.x) + k);
      }
      if (rows)
        im_stage_over_rows_bgra8(HasLayer ? texels : nullptr, cover, d.tint, d.u.layer_opacity, dst, rows,
                                 s.k1 - s.k0, OntoWhite);
    }
  }
  return true;
}

// The quad form of composite_fs for those configurations on a BGRA8
// target: where the layer's and the stage's texels map one per pixel (a
// tile drawn onto the canvas), each row goes through the stage-over row
// kernel (the float path's arithmetic on bytes); elsewhere span by span.
template <bool HasLayer, bool OntoWhite>
void stage_over_quad_fs(const MTLFragmentQuad& q) {
  const StageOverQuad<HasLayer> d(q);
  if (stage_over_box_rows<HasLayer, OntoWhite>(q, d)) return;
  MTLTexture::AlignedRows stageRows(d.stage, linear_clamp_sampler(), d.ddx, d.ddy);
  std::optional<MTLTexture::AlignedRows> layerRows;
  if (HasLayer) layerRows.emplace(*d.layer, linear_clamp_sampler(), d.ddx, d.ddy);
  for (int y = q.y0; y < q.y1; ++y) {
    q.forEachSpan(y, [&](int x, int k0, int k1, const float* v) {
      const float2 at = MTLFragmentQuad::pairOf(v);
      const uint8_t* cover = d.halves ? stageRows.row(at, k1) : nullptr;
      const uint8_t* texels = nullptr;
      if (HasLayer && cover && d.layerBytes) texels = layerRows->row(at, k1);
      if (!cover || (HasLayer && !texels))
        return stage_over_span<HasLayer, OntoWhite>(q, y, x, k0, k1, v);
      const size_t k = static_cast<size_t>(k0);
      im_stage_over_row_bgra8(HasLayer ? texels + 4 * k : nullptr,
                              reinterpret_cast<const uint16_t*>(cover) + k, d.tint, d.u.layer_opacity,
                              q.targetRow(y) + 4 * (static_cast<size_t>(x) + k), k1 - k0, OntoWhite);
    });
  }
}

// ---- a run of layers in one draw ----

// The layer blend a run draws with: the apply blend writes the layer as
// the new pixels, other values past the layer blends draw as Normal (as
// composite_fs does).
int run_blend(int32_t blend) {
  return blend == im_composite_apply_blend ? blend : blend < 0 || blend >= 19 ? 0 : blend;
}

// One layer onto a row of target bytes, exactly as layer_fast_path does.
void layer_onto_bytes(int blend, const uint8_t* src, const uint8_t* clip, uint8_t* dst, int n,
                      float opacity) {
  if (clip) {
    im_over_row_clipped_bgra8(src, clip, dst, n, opacity);
  } else if (blend == im_composite_apply_blend && opacity == 1.0f) {
    std::memcpy(dst, src, 4 * static_cast<size_t>(n));
  } else if (blend == im_composite_apply_blend) {
    im_scale_row_bgra8(src, dst, n, opacity);
  } else if (blend == 0 && opacity >= 1.0f) {
    mtl_premultiplied_over_bgra8(src, dst, n);
  } else if (blend == 0) {
    mtl_premultiplied_over_scaled_bgra8(src, dst, n, opacity);
  } else {
    im_blend_row_bgra8(blend, src, dst, n, opacity);
  }
}

// The texels of `tex` at the place `row` is in `first`, when both textures
// have one layout (then the span maps onto both alike); else null.
const uint8_t* same_texel_row(const MTLTexture& first, const uint8_t* row, const MTLTexture& tex) {
  if (!row || tex.pixelFormat() != first.pixelFormat() || tex.width() != first.width() ||
      tex.height() != first.height() || tex.levelBytesPerRow(0) != first.levelBytesPerRow(0) ||
      tex.sampleCount() != 1)
    return nullptr;
  return tex.levelData(0) + (row - first.levelData(0));
}

// The same bytes a few rows further down the texture (null past its end):
// later spans of the draw read them, and a tile row is too short a stream
// for the hardware prefetcher to pick up.
const uint8_t* rows_ahead(const MTLTexture& tex, const uint8_t* row, size_t bytes) {
  constexpr size_t k_rows_ahead = 3;
  const size_t stride = tex.levelBytesPerRow(0);
  const uint8_t* ahead = row + k_rows_ahead * stride;
  return ahead + bytes > tex.levelData(0) + tex.height() * stride ? nullptr : ahead;
}

void prefetch(const uint8_t* p, size_t bytes) {
  if (p)
    for (size_t b = 0; b < bytes; b += 64) __builtin_prefetch(p + b);
}

// The texel rows a run's bytes path reads for one span: each layer's, and
// the clip's of a clipped layer; aligned(i) gives texture i's row when it
// maps one texel per pixel (else null), and textures laid out as texture 0
// take their rows from its place. False when a row does not map.
template <class Aligned>
bool run_texel_rows(const MTLArguments& args, const im_composite_layers_fs_uniforms_s& u,
                    Aligned&& aligned, const uint8_t** rows) {
  for (uint32_t i = 0; i < 2 * u.count; ++i) {
    rows[i] = nullptr;
    if (i % 2 && !u.clipped[i / 2]) continue;
    rows[i] = i == 0 ? aligned(i) : same_texel_row(*args.texture(0), rows[0], *args.texture(i));
    if (!rows[i]) rows[i] = aligned(i);
    if (!rows[i]) return false;
  }
  return true;
}

// The run's layers over n target bytes at dst, reading texel rows `rows`
// (from run_texel_rows). The row stays in the first-level cache while every
// layer passes over it.
void layers_onto_row(const MTLArguments& args, const im_composite_layers_fs_uniforms_s& u,
                     const uint8_t* const* rows, uint8_t* dst, int n) {
  if (u.from_background) {
    float4 bg{u.background[0], u.background[1], u.background[2], u.background[3]};
    uint32_t px;
    MTLPixelCodecFor(MTLPixelFormatBGRA8Unorm)->storeRow(&bg, 1, reinterpret_cast<uint8_t*>(&px));
    uint32_t row[kMTLMaxSpan];
    std::fill_n(row, n, px);
    std::memcpy(dst, row, 4 * static_cast<size_t>(n));
  }
  // Runs of unclipped Normal layers pass over each pixel together.
  const size_t bytes = 4 * static_cast<size_t>(n);
  mtl_over_layer over[im_composite_max_layers];
  int queued = 0;
  for (uint32_t i = 0; i < u.count; ++i) {
    const int blend = run_blend(u.blend[i]);
    if (blend == 0 && !u.clipped[i]) {
      over[queued++] = mtl_over_layer{rows[2 * i], u.opacity[i],
                                      rows_ahead(*args.texture(2 * i), rows[2 * i], bytes)};
      continue;
    }
    for (uint32_t t = 2 * i; t < 2 * i + 2; ++t)
      if (rows[t]) prefetch(rows_ahead(*args.texture(t), rows[t], bytes), bytes);
    if (queued) mtl_premultiplied_over_layers_bgra8(over, queued, dst, n);
    queued = 0;
    layer_onto_bytes(blend, rows[2 * i], rows[2 * i + 1], dst, n, u.opacity[i]);
  }
  if (queued) mtl_premultiplied_over_layers_bgra8(over, queued, dst, n);
}

// The bytes path: every tile maps one texel per pixel onto an 8-bit target
// the function may write.
bool layers_onto_bytes(MTLFragmentSpan& s, const im_composite_layers_fs_uniforms_s& u) {
  if (!s.target || s.targetFormat != MTLPixelFormatBGRA8Unorm) return false;
  const uint8_t* rows[2 * im_composite_max_layers];
  auto aligned = [&](uint32_t i) { return aligned_bgra8_row(s, s.args->texture(i)); };
  if (!run_texel_rows(*s.args, u, aligned, rows)) return false;
  layers_onto_row(*s.args, u, rows, s.target, s.count);
  s.wroteTarget = true;
  return true;
}

// Any other target or mapping: composite_fs's float path, layer by layer.
void composite_layers_fs(MTLFragmentSpan& s) {
  const im_composite_layers_fs_uniforms_s& u = *s.args->buffer<im_composite_layers_fs_uniforms_s>(0);
  if (layers_onto_bytes(s, u)) return;
  if (u.from_background) {
    const float4 bg{u.background[0], u.background[1], u.background[2], u.background[3]};
    for (int k = 0; k < s.count; ++k) s.color[k] = bg;
  } else {
    s.loadDestination();
  }
  float4* layer = scratch_row(0, s.count);
  float4* clip = scratch_row(1, s.count);
  for (uint32_t i = 0; i < u.count; ++i) {
    sample_span(s, *s.args->texture(2 * i), linear_clamp_sampler(), 0, layer);
    if (u.clipped[i]) sample_span(s, *s.args->texture(2 * i + 1), linear_clamp_sampler(), 0, clip);
    for (int k = 0; k < s.count; ++k) {
      layer[k] *= u.opacity[i];
      if (u.clipped[i]) layer[k] *= clip[k][3];
    }
    const int blend = run_blend(u.blend[i]);
    if (blend == im_composite_apply_blend && !u.clipped[i]) {
      std::memcpy(static_cast<void*>(s.color), layer, sizeof(float4) * static_cast<size_t>(s.count));
      continue;
    }
    im_blend_span(blend, layer, s.color, s.count);
  }
}

// composite_layers_fs's float path on a span of a run the bytes path
// cannot take.
void layers_span(const MTLFragmentQuad& q, int y, int x, int k0, int k1, const float* v) {
  shade_bgra8_span(q, y, x, k0, k1, v, [](MTLFragmentSpan& s) { composite_layers_fs(s); });
}

// The quad form of composite_layers_fs on a BGRA8 target: the spans of
// every row go through the bytes path as the span function takes it, with
// the texel-row tests that do not depend on the row made once for spans
// that start at the same texture coordinate and length (a tile's rows);
// spans it cannot take go through the float path.
void composite_layers_quad_fs(const MTLFragmentQuad& q) {
  const im_composite_layers_fs_uniforms_s& u = *q.args->buffer<im_composite_layers_fs_uniforms_s>(0);
  const float2 ddx{q.ddx()[0], q.ddx()[1]}, ddy{q.ddy()[0], q.ddy()[1]};
  MTLTexture::TexelRows texels[2 * im_composite_max_layers];
  uint32_t known = 0;  // textures whose texels[] hold for the span start below
  float startU = 0;
  int startN = 0;
  for (int y = q.y0; y < q.y1; ++y) {
    q.forEachSpan(y, [&](int x, int k0, int k1, const float* v) {
      if (std::memcmp(&startU, &v[0], sizeof(float)) != 0 || startN != k1) {
        known = 0;
        std::memcpy(&startU, &v[0], sizeof(float));
        startN = k1;
      }
      auto aligned = [&](uint32_t i) -> const uint8_t* {
        const MTLTexture& tex = *q.args->texture(i);
        if (tex.pixelFormat() != MTLPixelFormatBGRA8Unorm) return nullptr;
        if (!(known >> i & 1)) {
          texels[i] = tex.alignedTexelRows(linear_clamp_sampler(), v[0], ddx, ddy, k1);
          known |= 1u << i;
        }
        return texels[i].row(v[1]);
      };
      const uint8_t* rows[2 * im_composite_max_layers];
      if (!run_texel_rows(*q.args, u, aligned, rows)) return layers_span(q, y, x, k0, k1, v);
      const size_t skip = 4 * static_cast<size_t>(k0);
      for (uint32_t i = 0; i < 2 * u.count; ++i)
        if (rows[i]) rows[i] += skip;
      layers_onto_row(*q.args, u, rows, q.targetRow(y) + 4 * static_cast<size_t>(x) + skip,
                      k1 - k0);
    });
  }
}

composite_config config_of(const MTLFunctionConstantValues& c) {
  composite_config cfg;
  cfg.options = static_cast<uint32_t>(c.intValue("IM_COMPOSITE_OPTIONS")) & ~15u;
  if (c.boolValue("has_layer_tex")) cfg.options |= im_composite_has_layer;
  if (c.boolValue("has_mask_tex")) cfg.options |= im_composite_has_layer_mask;
  if (c.boolValue("has_stage_tex")) cfg.options |= im_composite_has_stage;
  if (c.boolValue("has_stage_mask")) cfg.options |= im_composite_has_stage_mask;
  cfg.stage_blend = c.intValue("stage_blend_mode");
  return cfg;
}

// Values past the layer blends draw as Normal.
int layer_blend_of(const MTLFunctionConstantValues& c) {
  const int layer_blend = c.intValue("layer_blend_mode");
  return layer_blend < 0 || layer_blend >= k_layer_blend_count ? 0 : layer_blend;
}

MTLFunctionDefinition composite_definition() {
  MTLFunctionDefinition d;
  d.name = "composite_fs";
  d.type = MTLFunctionTypeFragment;
  d.varyingCount = 2;
  d.readsDestination = false;
  d.constants = {{"IM_COMPOSITE_OPTIONS", MTLDataTypeInt}, {"layer_blend_mode", MTLDataTypeInt},
                 {"stage_blend_mode", MTLDataTypeInt},     {"has_layer_tex", MTLDataTypeBool},
                 {"has_mask_tex", MTLDataTypeBool},        {"has_stage_tex", MTLDataTypeBool},
                 {"has_stage_mask", MTLDataTypeBool}};
  d.makeFragment = [](const MTLFunctionConstantValues& c) -> MTLFragmentFunction {
    const composite_config cfg = config_of(c);
    const int layer_blend = layer_blend_of(c);
    using fn = void (*)(MTLFragmentSpan&, const composite_config&);
    fn f = MTLSpecialize<k_layer_blend_count>(static_cast<unsigned>(layer_blend), [](auto k) {
      return static_cast<fn>(&composite_fs<static_cast<int>(decltype(k)::value)>);
    });
    return [f, cfg](MTLFragmentSpan& s) { f(s, cfg); };
  };
  d.makeQuadFragment = [](const MTLFunctionConstantValues& c,
                          MTLPixelFormat format) -> MTLQuadFragmentFunction {
    const composite_config cfg = config_of(c);
    if (format != MTLPixelFormatBGRA8Unorm || !im_stage_over_rows_available() ||
        !stage_over_config(cfg, layer_blend_of(c)))
      return nullptr;
    const bool layer = cfg.options & im_composite_has_layer;
    if (cfg.options & im_composite_onto_white)
      return layer ? &stage_over_quad_fs<true, true> : &stage_over_quad_fs<false, true>;
    return layer ? &stage_over_quad_fs<true, false> : &stage_over_quad_fs<false, false>;
  };
  return d;
}

}  // namespace

void register_composite_shaders() {
  MTLFunctionDefinition vertex;
  vertex.name = "composite_vs";
  vertex.type = MTLFunctionTypeVertex;
  vertex.varyingCount = 2;
  vertex.makeVertex = [](const MTLFunctionConstantValues&) -> MTLVertexFunction { return composite_vs; };
  vertex.makeQuadVertex = [](const MTLFunctionConstantValues&) -> MTLQuadVertexFunction {
    return &composite_quad_vs;
  };
  MTLRegisterFunction(std::move(vertex));
  MTLRegisterFunction(composite_definition());
  MTLFunctionDefinition layers;
  layers.name = "composite_layers_fs";
  layers.type = MTLFunctionTypeFragment;
  layers.varyingCount = 2;
  layers.readsDestination = false;
  layers.makeFragment = [](const MTLFunctionConstantValues&) -> MTLFragmentFunction {
    return composite_layers_fs;
  };
  layers.makeQuadFragment = [](const MTLFunctionConstantValues&,
                               MTLPixelFormat format) -> MTLQuadFragmentFunction {
    return format == MTLPixelFormatBGRA8Unorm ? &composite_layers_quad_fs : nullptr;
  };
  MTLRegisterFunction(std::move(layers));
}

}  // namespace im_shader
