#pragma once
// The pipeline, kernel and sampler caches of `im`: each getter packs its
// inputs into a key, builds and keeps the object on a miss and returns the
// cached handle on a hit. Entries are never removed.
#include <cstdint>

#include "gpu/gpu_metal.h"

gpu_pipeline _get_checker_pipeline(gpu_format format);
gpu_pipeline _get_blur_pipeline(gpu_format format, bool eight_tap);
gpu_pipeline _get_clear_pipeline(gpu_format format);
gpu_pipeline _get_smudge_pipeline(gpu_format format, int32_t blend, bool has_mask);
gpu_pipeline _get_xform_pipeline(int32_t blend, bool tile, bool bicubic);
gpu_pipeline _get_quad_tex_pipeline(gpu_format format, bool blend, bool multisample,
                                    bool src_gamma, bool dst_gamma);
// The textured quad without gamma or blending, shaded only within a part
// of its scissor (fragment bytes: opacity, then the part's left, top,
// right and bottom edges).
gpu_pipeline _get_quad_tex_part_pipeline(gpu_format format);
gpu_pipeline _get_lerp_to_pipeline(gpu_format format, bool has_tex, bool has_mask1,
                                   bool has_mask2, bool tex_gamma, bool dst_gamma,
                                   bool alpha_lock);
gpu_pipeline _get_mix_load_pipeline(gpu_format format, bool has_layer, bool has_stage,
                                    bool shadow);
gpu_pipeline _get_quad_solid_pipeline(gpu_format format, uint32_t blend);
gpu_kernel _get_convert_kernel(uint32_t options);
gpu_kernel _get_mean_calc_kernel(bool has_layer, bool has_stage);
gpu_sampler _get_sampler(gpu_address address, gpu_filter filter, gpu_mip_filter mip,
                         uint32_t aniso);

// A pipeline without function constants (4 samples when multisample).
gpu_pipeline _make_pipeline(const char* label, const char* vs, const char* fs, gpu_format format,
                            uint32_t blend, bool multisample);

// The fixed objects, built by im_prewarm (0 before).
gpu_pipeline _dabs_pipeline();
gpu_pipeline _mask_lerp_pipeline();
gpu_sampler _linear_sampler();
gpu_sampler _nearest_sampler();
