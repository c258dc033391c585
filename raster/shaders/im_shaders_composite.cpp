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
#include <cstring>

#include "gpu/im.h"
#include "gpu/shaders/im_blend.h"
#include "gpu/shaders/im_blend_rows.h"
#include "gpu/shaders/im_shader_util.h"
#include "platform/metal/metal_span_ops.h"
#include "raster/im_composite.h"
#include "raster/shaders/im_raster_shaders.h"

namespace im_shader {
namespace {

constexpr int k_layer_blend_count = 20;  // 0..19; higher values draw as Normal

void composite_vs(const MTLVertexIn& in, MTLVertexOut& out) {
  const im_composite_vs_uniforms_s& u = *in.args->buffer<im_composite_vs_uniforms_s>(0);
  const float* corner = in.args->buffer<float>(1) + 2 * in.vertexID;
  target_quad q{u.x, u.y, u.w, u.h, u.target_w, u.target_h};
  out.position = target_quad_position(q, corner[0], corner[1]);
  out.varyings[0] = corner[0];
  out.varyings[1] = corner[1];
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

template <int LayerBlend>
void composite_fs(MTLFragmentSpan& s, const composite_config& cfg) {
  const im_composite_fs_uniforms_s& u = *s.args->buffer<im_composite_fs_uniforms_s>(0);
  const uint32_t o = cfg.options;
  const bool has_layer = o & im_composite_has_layer;
  const bool has_layer_mask = o & im_composite_has_layer_mask;
  const bool has_stage = o & im_composite_has_stage;
  const bool has_stage_mask = o & im_composite_has_stage_mask;
  if (has_layer && !has_stage && layer_fast_path<LayerBlend>(s, u.layer_opacity, has_layer_mask))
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
  s.loadDestination();
  im_blend_span(LayerBlend, layer, s.color, s.count);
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
    composite_config cfg;
    cfg.options = static_cast<uint32_t>(c.intValue("IM_COMPOSITE_OPTIONS")) & ~15u;
    if (c.boolValue("has_layer_tex")) cfg.options |= im_composite_has_layer;
    if (c.boolValue("has_mask_tex")) cfg.options |= im_composite_has_layer_mask;
    if (c.boolValue("has_stage_tex")) cfg.options |= im_composite_has_stage;
    if (c.boolValue("has_stage_mask")) cfg.options |= im_composite_has_stage_mask;
    cfg.stage_blend = c.intValue("stage_blend_mode");
    int layer_blend = c.intValue("layer_blend_mode");
    if (layer_blend < 0 || layer_blend >= k_layer_blend_count) layer_blend = 0;
    using fn = void (*)(MTLFragmentSpan&, const composite_config&);
    fn f = MTLSpecialize<k_layer_blend_count>(static_cast<unsigned>(layer_blend), [](auto k) {
      return static_cast<fn>(&composite_fs<static_cast<int>(decltype(k)::value)>);
    });
    return [f, cfg](MTLFragmentSpan& s) { f(s, cfg); };
  };
  return d;
}

}  // namespace

void register_composite_shaders() {
  MTLRegisterVertexFunction("composite_vs", 2, composite_vs);
  MTLRegisterFunction(composite_definition());
}

}  // namespace im_shader
