// The caches of `im`: pipelines, kernels and samplers keyed by packed
// option bits, built on first use and kept for the life of the process.
#include "gpu/im_caches.h"

#include <cstdio>
#include <unordered_map>

#include "gpu/gpu_int.h"
#include "gpu/im_pipeline.h"
#include "gpu/shaders/im_kernel_params.h"

namespace {

struct im_cache {
  im_cache() { map.max_load_factor(1.0f); }
  std::unordered_map<uint32_t, uint32_t> map;
};

im_cache s_convert_kernels, s_mean_calc_kernels, s_checker_pipelines, s_blur_pipelines,
    s_clear_pipelines, s_lerp_to_pipelines, s_mix_load_pipelines, s_quad_solid_pipelines,
    s_quad_tex_pipelines, s_quad_tex_part_pipelines, s_smudge_pipelines, s_xform_pipelines, s_samplers;

// The cached handle for `key`, or the one `build` makes (and keeps).
template <class Handle, class Build>
Handle cached(im_cache& cache, uint32_t key, Build&& build) {
  auto it = cache.map.find(key);
  if (it != cache.map.end()) return Handle{it->second};
  Handle h = build();
  cache.map.emplace(key, h.id);
  return h;
}

const char* yes_no(bool v) { return v ? "true" : "false"; }

}  // namespace

gpu_pipeline _make_pipeline(const char* label, const char* vs, const char* fs, gpu_format format,
                            uint32_t blend, bool multisample) {
  return im_build_pipeline(label, vs, fs, format, blend, multisample, im_constants{});
}

gpu_pipeline _get_checker_pipeline(gpu_format format) {
  return cached<gpu_pipeline>(s_checker_pipelines, format, [&] {
    char label[64];
    std::snprintf(label, sizeof label, "checker (%d)", static_cast<int>(format));
    return _make_pipeline(label, "checker_draw_vs", "checker_draw_fs", format, gpu_blend_none, false);
  });
}

gpu_pipeline _get_blur_pipeline(gpu_format format, bool eight_tap) {
  uint32_t key = (uint32_t{format} << 1) | (eight_tap ? 1u : 0u);
  return cached<gpu_pipeline>(s_blur_pipelines, key, [&] {
    char label[64];
    std::snprintf(label, sizeof label, "blur (%d) %s", static_cast<int>(format), yes_no(eight_tap));
    return _make_pipeline(label, "blur_vs", eight_tap ? "blur_8m_fs" : "blur_5_fs", format,
                          gpu_blend_none, false);
  });
}

gpu_pipeline _get_clear_pipeline(gpu_format format) {
  return cached<gpu_pipeline>(s_clear_pipelines, format, [&] {
    char label[64];
    std::snprintf(label, sizeof label, "clear (%d)", static_cast<int>(format));
    return _make_pipeline(label, "checker_draw_vs", "clear_fs", format, gpu_blend_none, false);
  });
}

gpu_pipeline _get_smudge_pipeline(gpu_format format, int32_t blend, bool has_mask) {
  uint32_t key = (uint32_t{format} << 16) | ((static_cast<uint32_t>(blend) & 0x7fff) << 1) |
                 (has_mask ? 1u : 0u);
  return cached<gpu_pipeline>(s_smudge_pipelines, key, [&] {
    char label[64];
    std::snprintf(label, sizeof label, "smudge format(%d) blend(%d) mask(%d)",
                  static_cast<int>(format), blend, has_mask ? 1 : 0);
    im_constants c;
    c.add_int("smudge_blend_mode", blend).add_bool("has_select_mask", has_mask);
    return im_build_pipeline(label, "smudge_vs", "smudge_fs", format, gpu_blend_none, false, c);
  });
}

gpu_pipeline _get_xform_pipeline(int32_t blend, bool tile, bool bicubic) {
  uint32_t key = (static_cast<uint32_t>(blend) << 2) | (bicubic ? 2u : 0u) | (tile ? 1u : 0u);
  return cached<gpu_pipeline>(s_xform_pipelines, key, [&] {
    char label[64];
    std::snprintf(label, sizeof label, "xform blend(%d) tile(%d)", blend, tile ? 1 : 0);
    im_constants c;
    c.add_int("xform_blend_mode", blend).add_bool("xform_tile", tile);
    return im_build_pipeline(label, "xform_vs", bicubic ? "xform_bicubic_fs" : "xform_fs",
                          gpu_format_rgba8unorm, gpu_blend_none, false, c);
  });
}

gpu_pipeline _get_quad_tex_pipeline(gpu_format format, bool blend, bool multisample,
                                    bool src_gamma, bool dst_gamma) {
  uint32_t key = (uint32_t{format} << 4) | (dst_gamma ? 8u : 0u) | (src_gamma ? 4u : 0u) |
                 (multisample ? 2u : 0u) | (blend ? 1u : 0u);
  return cached<gpu_pipeline>(s_quad_tex_pipelines, key, [&] {
    char label[64];
    std::snprintf(label, sizeof label, "quadtex format(%d) blend(%s) src_gamma(%d) dst_gamma(%d)",
                  static_cast<int>(format), yes_no(blend), src_gamma ? 1 : 0, dst_gamma ? 1 : 0);
    im_constants c;
    c.add_bool("SRC_SRGB_GAMMA", src_gamma).add_bool("DST_SRGB_GAMMA", dst_gamma);
    return im_build_pipeline(label, "quad_tex_vs", "quad_tex_fs", format,
                          blend ? gpu_blend_premul : gpu_blend_none, multisample, c);
  });
}

gpu_pipeline _get_quad_tex_part_pipeline(gpu_format format) {
  return cached<gpu_pipeline>(s_quad_tex_part_pipelines, uint32_t{format}, [&] {
    char label[48];
    std::snprintf(label, sizeof label, "quadtex part format(%d)", static_cast<int>(format));
    return im_build_pipeline(label, "quad_tex_vs", "quad_tex_part_fs", format, gpu_blend_none, false, im_constants{});
  });
}

gpu_pipeline _get_lerp_to_pipeline(gpu_format format, bool has_tex, bool has_mask1,
                                   bool has_mask2, bool tex_gamma, bool dst_gamma,
                                   bool alpha_lock) {
  uint32_t key = (uint32_t{format} << 6) | (alpha_lock ? 32u : 0u) | (dst_gamma ? 16u : 0u) |
                 (tex_gamma ? 8u : 0u) | (has_mask2 ? 4u : 0u) | (has_mask1 ? 2u : 0u) |
                 (has_tex ? 1u : 0u);
  return cached<gpu_pipeline>(s_lerp_to_pipelines, key, [&] {
    char label[64];
    std::snprintf(label, sizeof label, "lerp_to format(%d) tex(%d) mask1(%d) mask2(%d)",
                  static_cast<int>(format), has_tex ? 1 : 0, has_mask1 ? 1 : 0, has_mask2 ? 1 : 0);
    im_constants c;
    c.add_bool("has_lerp_tex", has_tex)
        .add_bool("has_lerp_mask1", has_mask1)
        .add_bool("has_lerp_mask2", has_mask2)
        .add_bool("TEX_SRGB_GAMMA", tex_gamma)
        .add_bool("DST_SRGB_GAMMA", dst_gamma)
        .add_bool("ALPHA_LOCK", alpha_lock);
    return im_build_pipeline(label, "mask_lerp_vs", "lerp_to_fs", format, gpu_blend_none, false, c);
  });
}

gpu_pipeline _get_mix_load_pipeline(gpu_format format, bool has_layer, bool has_stage,
                                    bool shadow) {
  uint32_t key = (uint32_t{format} << 3) | (shadow ? 4u : 0u) | (has_stage ? 2u : 0u) |
                 (has_layer ? 1u : 0u);
  return cached<gpu_pipeline>(s_mix_load_pipelines, key, [&] {
    char label[64];
    std::snprintf(label, sizeof label, "load_tile format:%d layer:%d stage:%d shadow:%d",
                  static_cast<int>(format), has_layer ? 1 : 0, has_stage ? 1 : 0, shadow ? 1 : 0);
    im_constants c;
    c.add_bool("has_layer_tex", has_layer)
        .add_bool("has_stage_tex", has_stage)
        .add_bool("is_stage_shadow", shadow);
    return im_build_pipeline(label, "mask_lerp_vs", "mix_load_fs", format, gpu_blend_none, false, c);
  });
}

gpu_pipeline _get_quad_solid_pipeline(gpu_format format, uint32_t blend) {
  uint32_t key = (uint32_t{format} << 24) | (blend & 0xffffff);
  return cached<gpu_pipeline>(s_quad_solid_pipelines, key, [&] {
    char label[64];
    std::snprintf(label, sizeof label, "quad solid (%d)", static_cast<int>(format));
    return _make_pipeline(label, "checker_draw_vs", "draw_quad_solid_fs", format, blend, false);
  });
}

gpu_kernel _get_convert_kernel(uint32_t options) {
  return cached<gpu_kernel>(s_convert_kernels, options, [&] {
    gpu_kernel_desc d;
    d.name = "convert";
    for (int i = 0; i < 5; ++i) {
      d.constant_names[i] = im_shader::k_convert_constants[i];
      d.constant_values[i] = (options >> i) & 1;
    }
    return gpu_create_kernel(&d);
  });
}

gpu_kernel _get_mean_calc_kernel(bool has_layer, bool has_stage) {
  uint32_t key = (has_stage ? 2u : 0u) | (has_layer ? 1u : 0u);
  return cached<gpu_kernel>(s_mean_calc_kernels, key, [&] {
    gpu_kernel_desc d;
    d.name = "im_mean_calc";
    d.constant_names[0] = "has_layer_tex";
    d.constant_values[0] = has_layer ? 1 : 0;
    d.constant_names[1] = "has_stage_tex";
    d.constant_values[1] = has_stage ? 1 : 0;
    return gpu_create_kernel(&d);
  });
}

gpu_sampler _get_sampler(gpu_address address, gpu_filter filter, gpu_mip_filter mip,
                         uint32_t aniso) {
  IM_ASSERT(filter != gpu_filter_bicubic);
  IM_ASSERT((uint32_t)address <= 0xff && (uint32_t)filter <= 0xff && (uint32_t)mip <= 0xff &&
            (uint32_t)aniso <= 0xff);
  uint32_t key = uint32_t{address} | uint32_t{filter} << 8 | uint32_t{mip} << 16 | aniso << 24;
  return cached<gpu_sampler>(s_samplers, key, [&] {
    gpu_sampler_desc d;
    d.address_u = d.address_v = d.address_w = address;
    d.min_filter = d.mag_filter = filter;
    d.mip_filter = mip;
    d.max_anisotropy = aniso;
    return gpu_create_sampler(&d);
  });
}
