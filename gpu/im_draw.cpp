// Drawing helpers of `im`: quads, textures, transforms, smudge, dabs,
// lerps, mix loads and the helpers with a render pass of their own.
#include <cstring>

#include "gpu/gpu_int.h"
#include "gpu/im.h"
#include "gpu/im_caches.h"
#include "gpu/shaders/im_shader_util.h"

namespace {

gpu_texture_desc desc_of(gpu_texture tex) {
  gpu_texture_desc d;
  gpu_texture_get_desc(tex, &d);
  return d;
}

gpu_texture_desc target_desc(gpu_encoder enc) { return desc_of(gpu_render_get_target(enc)); }

void set_target_quad(gpu_encoder enc, const gpu_texture_desc& td, float x, float y, float w,
                     float h) {
  im_shader::target_quad q{x, y, w, h, static_cast<float>(td.dims_x),
                          static_cast<float>(td.dims_y)};
  gpu_render_set_bytes(enc, gpu_stage_vertex, 0, sizeof q, &q);
}

// The quad: indexed triangles over the shared unit quad at vertex buffer 1.
void draw_quad(gpu_encoder enc, uint32_t instances = 1) {
  gpu_render_set_buffer(enc, gpu_stage_vertex, 1, im_quad_vertex_buffer(), 0);
  gpu_render_draw_indexed(enc, gpu_prim_triangle, im_quad_index_buffer(), 0, 6, instances);
}

void draw_six(gpu_encoder enc) { gpu_render_draw(enc, gpu_prim_triangle, 0, 6); }

// Nearest for a pixel-for-pixel copy, linear otherwise.
gpu_sampler sampler_for(const gpu_texture_desc& d, float w, float h) {
  bool exact = static_cast<float>(d.dims_x) == w && static_cast<float>(d.dims_y) == h;
  return exact ? _get_sampler(gpu_address_clamp_edge, gpu_filter_nearest, gpu_mip_none, 1)
               : _get_sampler(gpu_address_clamp_edge, gpu_filter_linear, gpu_mip_none, 1);
}

void bind_sampled(gpu_encoder enc, uint32_t index, gpu_texture tex, float w, float h) {
  gpu_render_set_texture(enc, gpu_stage_fragment, index, tex);
  gpu_render_set_sampler(enc, gpu_stage_fragment, index, sampler_for(desc_of(tex), w, h));
}

// The textured quad's pipeline for a target and a source of these formats
// (a gamma conversion where one is 8-bit and the other half-float).
gpu_pipeline quad_tex_pipeline(gpu_format target, gpu_format source, bool blend, bool multisample) {
  const bool src_gamma = target == gpu_format_rgba16f && source == gpu_format_rgba8unorm;
  const bool dst_gamma = target == gpu_format_rgba8unorm && source == gpu_format_rgba16f;
  return _get_quad_tex_pipeline(target, blend, multisample, src_gamma, dst_gamma);
}

gpu_encoder begin_pass(gpu_cmdbuf cmds, gpu_texture target, gpu_load load) {
  gpu_render_desc rd;
  rd.color = target;
  rd.color_load = load;
  rd.color_store = gpu_store_store;
  return gpu_render_begin(cmds, &rd);
}

void end_pass(gpu_encoder enc) {
  gpu_render_end(enc);
  gpu_destroy_encoder(enc);
}

}  // namespace

void im_draw_checker(gpu_encoder enc, float x, float y, float w, float h) {
  gpu_texture_desc td = target_desc(enc);
  gpu_render_set_pipeline(enc, _get_checker_pipeline(td.format));
  set_target_quad(enc, td, x, y, w, h);
  const float greys[2] = {0.9f, 1.0f};
  gpu_render_set_bytes(enc, gpu_stage_fragment, 0, sizeof greys, greys);
  draw_quad(enc);
}

void im_draw_clear(gpu_encoder enc, float x, float y, float w, float h) {
  gpu_texture_desc td = target_desc(enc);
  gpu_render_set_pipeline(enc, _get_clear_pipeline(td.format));
  set_target_quad(enc, td, x, y, w, h);
  draw_quad(enc);
}

void im_draw_quad_solid(gpu_encoder enc, gpu_blend blend, float x, float y, float w, float h,
                        float r, float g, float b, float a) {
  gpu_texture_desc td = target_desc(enc);
  gpu_render_set_pipeline(enc, _get_quad_solid_pipeline(td.format, blend));
  set_target_quad(enc, td, x, y, w, h);
  const float color[4] = {r, g, b, a};
  gpu_render_set_bytes(enc, gpu_stage_fragment, 0, sizeof color, color);
  draw_quad(enc);
}

void im_draw_quad_tex(gpu_encoder enc, gpu_texture src, bool blend, float x, float y, float w,
                      float h, float opacity) {
  IM_ASSERT(src.id);
  gpu_texture_desc td = target_desc(enc);
  gpu_render_set_pipeline(
      enc, quad_tex_pipeline(td.format, desc_of(src).format, blend, td.type == gpu_tex_type_2d_multisample));
  set_target_quad(enc, td, x, y, w, h);
  gpu_render_set_bytes(enc, gpu_stage_fragment, 0, sizeof opacity, &opacity);
  bind_sampled(enc, 0, src, w, h);
  draw_quad(enc);
}

void im_draw_xform(gpu_encoder enc, gpu_texture tex, int32_t blend, const float* matrices,
                   bool tile, gpu_filter filter, float opacity) {
  IM_ASSERT(tex.id);
  gpu_texture_desc td = target_desc(enc);
  IM_ASSERT(td.format == gpu_format_rgba8unorm);
  gpu_texture_desc sd = desc_of(tex);
  bool bicubic = filter == gpu_filter_bicubic;
  bool mipped = sd.mips > 1;
  gpu_render_set_pipeline(enc, _get_xform_pipeline(blend, tile, bicubic));
  gpu_render_set_bytes(enc, gpu_stage_vertex, 0, 128, matrices);
  gpu_render_set_texture(enc, gpu_stage_fragment, 0, tex);
  gpu_render_set_sampler(enc, gpu_stage_fragment, 0,
                         _get_sampler(tile ? gpu_address_repeat : gpu_address_clamp_edge,
                                      bicubic ? gpu_filter_linear : filter,
                                      mipped ? gpu_mip_linear : gpu_mip_none, mipped ? 16 : 1));
  if (bicubic) {
    const float params[3] = {static_cast<float>(sd.dims_x), static_cast<float>(sd.dims_y), opacity};
    gpu_render_set_bytes(enc, gpu_stage_fragment, 0, sizeof params, params);
  } else {
    gpu_render_set_bytes(enc, gpu_stage_fragment, 0, sizeof opacity, &opacity);
  }
  draw_quad(enc);
}

void im_draw_smudge(gpu_encoder enc, int32_t blend, gpu_texture tex0, gpu_texture tex1,
                    gpu_texture mask, const void* params, gpu_buffer vb, uint32_t offset,
                    float value, uint32_t instances) {
  gpu_texture_desc td = target_desc(enc);
  gpu_render_set_pipeline(enc, _get_smudge_pipeline(td.format, blend, mask.id != 0));
  gpu_render_set_bytes(enc, gpu_stage_vertex, 0, 128, params);
  gpu_render_set_bytes(enc, gpu_stage_fragment, 0, sizeof value, &value);
  gpu_render_set_buffer(enc, gpu_stage_vertex, 1, vb, offset);
  gpu_render_set_texture(enc, gpu_stage_fragment, 0, tex0);
  gpu_render_set_texture(enc, gpu_stage_fragment, 1, tex1);
  if (mask.id) gpu_render_set_texture(enc, gpu_stage_fragment, 2, mask);
  gpu_render_draw_indexed(enc, gpu_prim_triangle, im_quad_index_buffer(), 0, 6, instances);
}

void im_draw_dabs(gpu_encoder enc, gpu_texture nib, gpu_buffer vb, uint32_t first, const void* params,
                  uint32_t count, const float* inked) {
  static const float anywhere[4] = {-1e30f, -1e30f, 1e30f, 1e30f};
  gpu_render_set_pipeline(enc, _dabs_pipeline());
  gpu_render_set_bytes(enc, gpu_stage_vertex, 0, 56, params);
  gpu_render_set_bytes(enc, gpu_stage_fragment, 0, 16, inked ? inked : anywhere);
  gpu_render_set_buffer(enc, gpu_stage_vertex, 1, vb, first * 48);
  gpu_render_set_texture(enc, gpu_stage_fragment, 0, nib);
  // An instance per quad: the two triangles 0 1 2 and 0 2 3 of its corners.
  gpu_render_draw_indexed(enc, gpu_prim_triangle, im_quad_index_buffer(), 0, 6, count);
}

void im_tex_lerp_to(gpu_encoder enc, gpu_texture tex, gpu_texture mask1, gpu_texture mask2,
                    bool alpha_lock, float x, float y, float w, float h, float t) {
  gpu_texture_desc td = target_desc(enc);
  bool tex_gamma = false, dst_gamma = false;
  if (tex.id) {
    gpu_texture_desc sd = desc_of(tex);
    IM_ASSERT(sd.format == gpu_format_rgba8unorm || sd.format == gpu_format_rgba16f);
    IM_ASSERT(td.format == gpu_format_rgba8unorm || td.format == gpu_format_rgba16f);
    tex_gamma = sd.format == gpu_format_rgba8unorm && td.format == gpu_format_rgba16f;
    dst_gamma = td.format == gpu_format_rgba8unorm && sd.format == gpu_format_rgba16f;
  }
  gpu_render_set_pipeline(enc, _get_lerp_to_pipeline(td.format, tex.id != 0, mask1.id != 0,
                                                     mask2.id != 0, tex_gamma, dst_gamma,
                                                     alpha_lock));
  set_target_quad(enc, td, x, y, w, h);
  gpu_render_set_bytes(enc, gpu_stage_fragment, 0, sizeof t, &t);
  if (tex.id) bind_sampled(enc, 0, tex, w, h);
  if (mask1.id) bind_sampled(enc, 1, mask1, w, h);
  if (mask2.id) bind_sampled(enc, 2, mask2, w, h);
  draw_six(enc);
}

void im_draw_mix_load(gpu_encoder enc, gpu_texture layer, gpu_texture stage, bool shadow, float r,
                      float g, float b, float paint, float alpha, float feedback, float x,
                      float y, float w, float h) {
  gpu_texture_desc td = target_desc(enc);
  gpu_render_set_pipeline(
      enc, _get_mix_load_pipeline(td.format, layer.id != 0, stage.id != 0, shadow));
  set_target_quad(enc, td, x, y, w, h);
  const float params[6] = {alpha, feedback, r, g, b, paint};
  gpu_render_set_bytes(enc, gpu_stage_fragment, 0, sizeof params, params);
  if (layer.id) bind_sampled(enc, 0, layer, w, h);
  if (stage.id) bind_sampled(enc, 1, stage, w, h);
  draw_six(enc);
}

void im_draw_blur(gpu_cmdbuf cmds, gpu_texture src, gpu_texture dst, bool eight_tap, float dx,
                  float dy) {
  gpu_encoder enc = begin_pass(cmds, dst, gpu_load_clear);
  gpu_texture_desc td = desc_of(dst);
  gpu_render_set_pipeline(enc, _get_blur_pipeline(td.format, eight_tap));
  set_target_quad(enc, td, 0, 0, static_cast<float>(td.dims_x), static_cast<float>(td.dims_y));
  gpu_render_set_texture(enc, gpu_stage_fragment, 0, src);
  gpu_render_set_sampler(enc, gpu_stage_fragment, 0,
                         _get_sampler(gpu_address_clamp_edge, gpu_filter_linear, gpu_mip_none, 1));
  const float step[2] = {dx, dy};
  gpu_render_set_bytes(enc, gpu_stage_fragment, 0, sizeof step, step);
  draw_quad(enc);
  end_pass(enc);
}

void im_draw_texture_over(gpu_cmdbuf cmds, const char* label, gpu_texture src, gpu_texture dst, bool clear,
                          const float* rect) {
  const gpu_texture_desc dd = desc_of(dst);
  gpu_render_desc rd;
  rd.label = label;
  rd.color = dst;
  rd.color_load = clear ? gpu_load_clear : gpu_load_load;
  rd.color_store = gpu_store_store;
  gpu_encoder enc = gpu_render_begin(cmds, &rd);
  if (rect) gpu_render_set_scissor(enc, rect[0], rect[1], rect[2], rect[3]);
  im_draw_quad_tex(enc, src, false, 0, 0, static_cast<float>(dd.dims_x), static_cast<float>(dd.dims_y), 1.0f);
  end_pass(enc);
}

void im_draw_texture_onto(gpu_cmdbuf cmds, const char* label, gpu_texture src,
                          const std::shared_ptr<MTLTexture>& dst, gpu_format format, bool clear,
                          const float* rect) {
  // What im_draw_texture_over records for a target of this size and
  // format, in its order, straight on the Metal objects: the target needs
  // no handle, the pass no encoder handle.
  IM_ASSERT(src.id && dst && dst->sampleCount() == 1);
  const gpu_texture_obj* from = s_gpu.textures.lookup(src);
  IM_ASSERT(from && from->texture);
  const gpu_texture_desc& sd = from->desc;
  const float w = static_cast<float>(dst->width()), h = static_cast<float>(dst->height());
  const gpu_pipeline_obj* pipe = s_gpu.pipelines.lookup(quad_tex_pipeline(format, sd.format, false, false));
  const gpu_sampler_obj* sampler = s_gpu.samplers.lookup(sampler_for(sd, w, h));
  gpu_buffer_obj* vertices = s_gpu.buffers.lookup(im_quad_vertex_buffer());
  const gpu_buffer_obj* indices = s_gpu.buffers.lookup(im_quad_index_buffer());
  IM_ASSERT(pipe && pipe->pipeline && sampler && vertices && vertices->buffer && indices && indices->buffer);
  gpu_cmdbuf_obj* owner = s_gpu.cmdbufs.lookup(cmds);
  IM_ASSERT(owner && owner->cmds);
  MTLRenderPassDescriptor pass = MTLRenderPassDescriptor::renderPassDescriptor();
  auto& color = pass.colorAttachments[0];
  color.texture = dst;
  color.loadAction = mtl_load_action(clear ? gpu_load_clear : gpu_load_load);
  color.storeAction = mtl_store_action(gpu_store_store);
  color.clearColor = MTLClearColorMake(0, 0, 0, 0);
  std::shared_ptr<MTLRenderCommandEncoder> enc = owner->cmds->renderCommandEncoderWithDescriptor(std::move(pass));
  if (label) enc->setLabel(label);
  if (rect) {
    IM_ASSERT(rect[0] >= 0 && rect[1] >= 0);
    enc->setScissorRect(MTLScissorRect{static_cast<size_t>(rect[0]), static_cast<size_t>(rect[1]),
                                       static_cast<size_t>(rect[2]), static_cast<size_t>(rect[3])});
  }
  enc->setRenderPipelineState(pipe->pipeline);
  const im_shader::target_quad q{0, 0, w, h, w, h};
  enc->setVertexBytes(&q, sizeof q, 0);
  const float opacity = 1.0f;
  enc->setFragmentBytes(&opacity, sizeof opacity, 0);
  enc->setFragmentTexture(from->texture, 0);
  enc->setFragmentSamplerState(sampler->sampler, 0);
  vertices->last_use = s_gpu.frame;
  enc->setVertexBuffer(vertices->buffer, 0, 1);
  enc->drawIndexedPrimitives(mtl_prim_type(gpu_prim_triangle), 6, MTLIndexTypeUInt16, indices->buffer, 0, 1);
  enc->endEncoding();
}

bool im_copy_texture_parts_onto(gpu_cmdbuf cmds, const char* label, gpu_texture src,
                                const std::shared_ptr<MTLTexture>& dst, std::span<const CGRect> parts) {
  const gpu_texture_obj* from = s_gpu.textures.lookup(src);
  IM_ASSERT(from && from->texture && dst);
  const MTLTexture& s = *from->texture;
  if (s.pixelFormat() != dst->pixelFormat() || s.width() != dst->width() || s.height() != dst->height() ||
      s.sampleCount() != 1 || dst->sampleCount() != 1)
    return false;
  if (parts.empty()) return true;
  gpu_cmdbuf_obj* owner = s_gpu.cmdbufs.lookup(cmds);
  IM_ASSERT(owner && owner->cmds);
  const std::shared_ptr<MTLBlitCommandEncoder> enc = owner->cmds->blitCommandEncoder();
  if (label) enc->setLabel(label);
  const size_t w = dst->width(), h = dst->height();
  for (const CGRect& part : parts) {
    // The pixels a scissor of the part's rectangle keeps.
    IM_ASSERT(part.origin.x >= 0 && part.origin.y >= 0);
    const size_t x0 = std::min(static_cast<size_t>(part.origin.x), w);
    const size_t y0 = std::min(static_cast<size_t>(part.origin.y), h);
    const size_t x1 = std::min(x0 + static_cast<size_t>(part.size.width), w);
    const size_t y1 = std::min(y0 + static_cast<size_t>(part.size.height), h);
    if (x0 == x1 || y0 == y1) continue;
    const MTLOrigin at = MTLOriginMake(x0, y0, 0);
    enc->copyFromTexture(from->texture, 0, 0, at, MTLSizeMake(x1 - x0, y1 - y0, 1), dst, 0, 0, at);
  }
  enc->endEncoding();
  return true;
}

void im_draw_texture_part(gpu_cmdbuf cmds, const char* label, gpu_texture src, gpu_texture dst, const float* rect,
                          const float* part) {
  const gpu_texture_desc dd = desc_of(dst);
  IM_ASSERT(desc_of(src).format == dd.format && dd.type != gpu_tex_type_2d_multisample);
  gpu_render_desc rd;
  rd.label = label;
  rd.color = dst;
  rd.color_load = gpu_load_load;
  rd.color_store = gpu_store_store;
  gpu_encoder enc = gpu_render_begin(cmds, &rd);
  gpu_render_set_scissor(enc, rect[0], rect[1], rect[2], rect[3]);
  gpu_render_set_pipeline(enc, _get_quad_tex_part_pipeline(dd.format));
  const float w = static_cast<float>(dd.dims_x), h = static_cast<float>(dd.dims_y);
  set_target_quad(enc, dd, 0, 0, w, h);
  const float bytes[5] = {1.0f, part[0], part[1], part[0] + part[2], part[1] + part[3]};
  gpu_render_set_bytes(enc, gpu_stage_fragment, 0, sizeof bytes, bytes);
  bind_sampled(enc, 0, src, w, h);
  draw_quad(enc);
  end_pass(enc);
}

void im_copy_texture(gpu_cmdbuf cmds, gpu_texture src, gpu_texture dst) {
  gpu_texture_desc sd = desc_of(src);
  gpu_texture_desc dd = desc_of(dst);
  if (sd.format == dd.format && sd.dims_x == dd.dims_x && sd.dims_y == dd.dims_y) {
    gpu_encoder enc = gpu_blit_begin(cmds);
    gpu_blit(enc, src, dst);
    gpu_blit_end(enc);
    gpu_destroy_encoder(enc);
    return;
  }
  gpu_encoder enc = begin_pass(cmds, dst, gpu_load_clear);
  im_draw_quad_tex(enc, src, false, 0, 0, static_cast<float>(dd.dims_x),
                   static_cast<float>(dd.dims_y), 1.0f);
  end_pass(enc);
}

void im_tex_mask_lerp(gpu_cmdbuf cmds, gpu_texture a, gpu_texture b, gpu_texture mask) {
  IM_ASSERT(a.id && b.id && mask.id);
  gpu_texture_desc td = desc_of(a);
  IM_ASSERT(td.format == gpu_format_rgba8unorm);
  gpu_encoder enc = begin_pass(cmds, a, gpu_load_load);
  gpu_render_set_pipeline(enc, _mask_lerp_pipeline());
  set_target_quad(enc, td, 0, 0, static_cast<float>(td.dims_x), static_cast<float>(td.dims_y));
  gpu_render_set_texture(enc, gpu_stage_fragment, 0, b);
  gpu_render_set_texture(enc, gpu_stage_fragment, 1, mask);
  draw_six(enc);
  end_pass(enc);
}
