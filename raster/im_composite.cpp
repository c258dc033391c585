#include "raster/im_composite.h"

#include <cstdio>
#include <unordered_map>

#include "gpu/im.h"
#include "platform/base/im_assert.h"
#include "raster/im_raster_pipeline.h"
#include "raster/im_raster_retain.h"

namespace {

// Any program that can draw these pipelines has im_prewarm build them.
[[maybe_unused]] const bool s_composite_prewarm_registered = (im_raster_register_prewarms(), true);

struct composite_cache {
  composite_cache() { map.max_load_factor(1.0f); }
  std::unordered_map<uint32_t, uint32_t> map;
};

composite_cache& s_composite_pipes() {
  static composite_cache cache;
  return cache;
}

gpu_texture_desc desc_of(gpu_texture tex) {
  gpu_texture_desc d;
  gpu_texture_get_desc(tex, &d);
  return d;
}

}  // namespace

gpu_pipeline _get_composite_pipe(gpu_format format, int32_t layer_blend, int32_t stage_blend,
                                 uint32_t options) {
  IM_ASSERT((int)layer_blend < (1 << 5));
  IM_ASSERT((int)stage_blend < (1 << 5));
  IM_ASSERT(options < (1 << 12));
  uint32_t key = static_cast<uint32_t>(layer_blend) + static_cast<uint32_t>(stage_blend) * 32 +
                 options * 1024 + (static_cast<uint32_t>(format) << 22);
  composite_cache& cache = s_composite_pipes();
  auto it = cache.map.find(key);
  if (it != cache.map.end()) return gpu_pipeline{it->second};

  im_constants c;
  c.add_int("IM_COMPOSITE_OPTIONS", static_cast<int32_t>(options))
      .add_int("layer_blend_mode", layer_blend)
      .add_int("stage_blend_mode", stage_blend)
      .add_bool("has_layer_tex", (options & im_composite_has_layer) != 0)
      .add_bool("has_mask_tex", (options & im_composite_has_layer_mask) != 0)
      .add_bool("has_stage_tex", (options & im_composite_has_stage) != 0)
      .add_bool("has_stage_mask", (options & im_composite_has_stage_mask) != 0);
  char label[96];
  std::snprintf(label, sizeof label, "composite layer_blend(%d) stage_blend(%d) options(%x)",
                layer_blend, stage_blend, options);
  gpu_pipeline pipe = im_build_raster_pipeline(label, "composite_vs", "composite_fs", format,
                                               gpu_blend_none, false, c);
  cache.map.emplace(key, pipe.id);
  return pipe;
}

uint32_t _composite_options(gpu_texture layer_tex, gpu_texture layer_mask, gpu_texture stage_tex,
                            gpu_texture stage_mask, int32_t linear, float shadowing,
                            float viscosity) {
  uint32_t options = 0;
  if (layer_tex.id) options |= im_composite_has_layer;
  if (layer_mask.id) options |= im_composite_has_layer_mask;
  if (stage_tex.id) options |= im_composite_has_stage;
  if (stage_mask.id) options |= im_composite_has_stage_mask;
  if (stage_tex.id && gpu_format_channels(desc_of(stage_tex).format) == 4)
    options |= im_composite_color_stage;
  if (linear) options |= im_composite_linear;
  if (shadowing > 0) options |= im_composite_shadowing;
  if (viscosity > 0) options |= im_composite_viscosity;
  if (layer_tex.id && desc_of(layer_tex).format == gpu_format_rgba16f)
    options |= im_composite_half_float_layer;
  return options;
}

void im_composite_stage(gpu_encoder enc, gpu_texture layer_tex, gpu_texture layer_mask,
                        int32_t layer_blend, gpu_texture stage_tex, gpu_texture stage_mask,
                        int32_t stage_blend, int32_t linear, float layer_opacity, float shadowing,
                        float viscosity, float x, float y, float w, float h, float stage_r,
                        float stage_g, float stage_b, float stage_opacity, bool onto_white) {
  gpu_texture_desc td = desc_of(gpu_render_get_target(enc));
  if (im_color_space_is_srgb()) {
    IM_ASSERT(td.format == gpu_format_rgba8unorm_srgb);
  } else {
    IM_ASSERT(td.format == gpu_format_rgba8unorm);
  }
  uint32_t options = _composite_options(layer_tex, layer_mask, stage_tex, stage_mask, linear,
                                        shadowing, viscosity);
  if (onto_white) {
    IM_ASSERT(stage_tex.id && td.format == gpu_format_rgba8unorm);
    options |= im_composite_onto_white;
  }
  gpu_pipeline pipe = _get_composite_pipe(td.format, layer_blend, stage_blend, options);
  IM_ASSERT(pipe.id);
  IM_ASSERT(layer_tex.id || stage_tex.id);

  gpu_texture source = layer_tex.id ? layer_tex : stage_tex;
  im_composite_vs_uniforms_s vu{x, y, w, h, static_cast<float>(td.dims_x),
                           static_cast<float>(td.dims_y),
                           static_cast<float>(desc_of(source).dims_x)};
  im_composite_fs_uniforms_s fu{stage_r, stage_g, stage_b, stage_opacity, layer_opacity, shadowing,
                           viscosity};
  gpu_render_set_pipeline(enc, pipe);
  gpu_render_set_bytes(enc, gpu_stage_vertex, 0, sizeof vu, &vu);
  gpu_render_set_buffer(enc, gpu_stage_vertex, 1, im_quad_vertex_buffer(), 0);
  gpu_render_set_bytes(enc, gpu_stage_fragment, 0, sizeof fu, &fu);
  const gpu_texture textures[4] = {layer_tex, layer_mask, stage_tex, stage_mask};
  for (uint32_t i = 0; i < 4; ++i)
    if (textures[i].id) gpu_render_set_texture(enc, gpu_stage_fragment, i, textures[i]);
  gpu_render_draw_indexed(enc, gpu_prim_triangle, im_quad_index_buffer(), 0, 6, 1);
}

void im_composite_layer(gpu_encoder enc, gpu_texture layer_tex, gpu_texture mask_tex,
                        int32_t layer_blend, float opacity, float x, float y, float w, float h) {
  im_composite_stage(enc, layer_tex, mask_tex, layer_blend, gpu_texture{0}, gpu_texture{0}, 0, 0,
                     opacity, 0.0f, 0.0f, x, y, w, h, 0.0f, 0.0f, 0.0f, 0.0f);
}

void im_composite_layers(gpu_encoder enc, const im_composite_layer_s* layers, uint32_t count,
                         const float* background, float x, float y, float w, float h) {
  IM_ASSERT(count > 0 && count <= im_composite_max_layers);
  gpu_texture_desc td = desc_of(gpu_render_get_target(enc));
  static std::unordered_map<uint32_t, uint32_t> pipes;
  uint32_t& pipe = pipes[static_cast<uint32_t>(td.format)];
  if (!pipe) {
    pipe = im_build_raster_pipeline("composite layers", "composite_vs", "composite_layers_fs",
                                    td.format, gpu_blend_none, false, im_constants{})
               .id;
  }
  IM_ASSERT(pipe);
  im_composite_vs_uniforms_s vu{x, y, w, h, static_cast<float>(td.dims_x),
                                static_cast<float>(td.dims_y),
                                static_cast<float>(desc_of(layers[0].tex).dims_x)};
  im_composite_layers_fs_uniforms_s fu{};
  fu.count = count;
  fu.from_background = background ? 1 : 0;
  for (int k = 0; k < 4 && background; ++k) fu.background[k] = background[k];
  gpu_render_set_pipeline(enc, gpu_pipeline{pipe});
  gpu_render_set_bytes(enc, gpu_stage_vertex, 0, sizeof vu, &vu);
  gpu_render_set_buffer(enc, gpu_stage_vertex, 1, im_quad_vertex_buffer(), 0);
  for (uint32_t i = 0; i < count; ++i) {
    IM_ASSERT(layers[i].tex.id);
    fu.blend[i] = layers[i].clip.id ? 0 : layers[i].blend;
    fu.opacity[i] = layers[i].opacity;
    fu.clipped[i] = layers[i].clip.id ? 1 : 0;
    gpu_render_set_texture(enc, gpu_stage_fragment, 2 * i, layers[i].tex);
    if (layers[i].clip.id) gpu_render_set_texture(enc, gpu_stage_fragment, 2 * i + 1, layers[i].clip);
  }
  gpu_render_set_bytes(enc, gpu_stage_fragment, 0, sizeof fu, &fu);
  gpu_render_draw_indexed(enc, gpu_prim_triangle, im_quad_index_buffer(), 0, 6, 1);
}

void im_composite_prewarm() {
  static const uint32_t combos[8][3] = {{0, 0, 1},  {0, 0, 4},  {0, 0, 5},  {0, 16, 1},
                                        {0, 16, 5}, {0, 0, 20}, {0, 0, 21}, {0, 0, 257}};
  for (const auto& c : combos)
    _get_composite_pipe(gpu_format_rgba8unorm, static_cast<int32_t>(c[0]),
                        static_cast<int32_t>(c[1]), c[2]);
}
