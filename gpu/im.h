#pragma once
// The raster engine's GPU toolbox over the GPU layer: the shared quad
// buffers and samplers, lazily built pipeline and kernel caches, and one
// helper per drawing or compute job. Helpers record into an encoder or
// command buffer the caller owns; only im_compute_convert without an
// encoder commits (and waits) by itself. Main thread only.
#include <cstddef>
#include <cstdint>
#include <span>

#include "gpu/gpu_metal.h"
#include "platform/cg/cg_geometry.h"

// ---- start and shared objects ----
// Builds, once per process, the pipelines, kernels, samplers and quad
// buffers that the first stroke and redraw need, after running the
// pre-warms registered by the layers above (the raster engine's composite
// and stamp pipelines).
void im_prewarm();
// Adds a pre-warm that im_prewarm runs before its own objects, in the
// order registered; registering one again does nothing. Registered after
// im_prewarm has run, it runs at once.
void im_register_prewarm(void (*prewarm)());
// Six 16-bit indices 0, 1, 2, 0, 2, 3 ("quad ib") and four float pairs
// (0,0), (1,0), (1,1), (0,1) ("quad vb").
gpu_buffer im_quad_index_buffer();
gpu_buffer im_quad_vertex_buffer();

// Document colour-space mode; 2 means the canvas works in sRGB.
int32_t im_get_color_space();
void im_set_color_space(int32_t mode);
bool im_color_space_is_srgb();

// ---- drawing into an open render encoder (its colour target) ----
void im_draw_checker(gpu_encoder enc, float x, float y, float w, float h);
void im_draw_clear(gpu_encoder enc, float x, float y, float w, float h);
void im_draw_quad_solid(gpu_encoder enc, gpu_blend blend, float x, float y, float w, float h,
                        float r, float g, float b, float a);
void im_draw_quad_tex(gpu_encoder enc, gpu_texture src, bool blend, float x, float y, float w,
                      float h, float opacity);
// `matrices`: two column-major float 4 x 4 matrices (unit quad to clip
// space, unit quad to texture coordinates). The target must be 8-bit colour.
void im_draw_xform(gpu_encoder enc, gpu_texture tex, int32_t blend, const float* matrices,
                   bool tile, gpu_filter filter, float opacity);
// `params`: 128 bytes of vertex parameters; `vb` holds four 24-byte smudge
// vertices per instance from `offset` on.
void im_draw_smudge(gpu_encoder enc, int32_t blend, gpu_texture tex0, gpu_texture tex1,
                    gpu_texture mask, const void* params, gpu_buffer vb, uint32_t offset,
                    float value, uint32_t instances);
// `vb`: quads of four corners {x, y, opacity} (48 bytes each), `count` of
// them from quad `first` on; `params`: 56 bytes (tile origin, tile size,
// transform, colour); `inked`: where the nib's level 0 is not zero, texels
// {x0, y0, x1, y1} (null: anywhere); pixels sampling only outside it are
// left as they are, as drawing them would.
void im_draw_dabs(gpu_encoder enc, gpu_texture nib, gpu_buffer vb, uint32_t first, const void* params,
                  uint32_t count, const float* inked = nullptr);
// The target moves toward `tex` (stretched over the quad x, y, w, h) by t
// times the masks; the masks are read at the target's own pixels (a mask
// texel for each target pixel, from the target's origin).
void im_tex_lerp_to(gpu_encoder enc, gpu_texture tex, gpu_texture mask1, gpu_texture mask2,
                    bool alpha_lock, float x, float y, float w, float h, float t);
void im_draw_mix_load(gpu_encoder enc, gpu_texture layer, gpu_texture stage, bool shadow, float r,
                      float g, float b, float paint, float alpha, float feedback, float x,
                      float y, float w, float h);

// ---- helpers with a render pass of their own on a command buffer ----
void im_draw_blur(gpu_cmdbuf cmds, gpu_texture src, gpu_texture dst, bool eight_tap, float dx,
                  float dy);
void im_copy_texture(gpu_cmdbuf cmds, gpu_texture src, gpu_texture dst);
// `src` drawn over the whole of `dst` (resampled to its size) in a pass of
// its own, within the rectangle {x, y, w, h} of `dst` (null: all of it),
// clearing `dst` first when `clear` is set.
void im_draw_texture_over(gpu_cmdbuf cmds, const char* label, gpu_texture src, gpu_texture dst, bool clear,
                          const float* rect);
// The same onto a texture that has no handle (a drawable's), of `format`
// and one sample a pixel: the same pass, recorded with less on the way.
void im_draw_texture_onto(gpu_cmdbuf cmds, const char* label, gpu_texture src,
                          const std::shared_ptr<MTLTexture>& dst, gpu_format format, bool clear,
                          const float* rect);
// The parts of `src` copied to the same places of `dst`, a texture that has
// no handle (a drawable's), in one blit pass: the bytes im_draw_texture_onto
// draws within each part as its rectangle. False, with nothing recorded,
// unless both have one size and format and one sample a pixel.
bool im_copy_texture_parts_onto(gpu_cmdbuf cmds, const char* label, gpu_texture src,
                                const std::shared_ptr<MTLTexture>& dst, std::span<const CGRect> parts);
// im_draw_texture_over (no clear) for 8-bit textures of one format, within
// the rectangle `rect` of `dst`, whose pixels only within `part` {x, y, w,
// h} are drawn: they get the bytes a draw of all of `rect` gives them.
void im_draw_texture_part(gpu_cmdbuf cmds, const char* label, gpu_texture src, gpu_texture dst, const float* rect,
                          const float* part);
// `a` moves toward `b` where `mask` is set.
void im_tex_mask_lerp(gpu_cmdbuf cmds, gpu_texture a, gpu_texture b, gpu_texture mask);

// ---- compute ----
// Option bits of im_compute_convert.
enum : uint32_t {
  im_convert_rb_swizzle = 1,
  im_convert_premult_gamma = 2,
  im_convert_premult_linear = 4,
  im_convert_unpremult_gamma = 8,
  im_convert_unpremult_linear = 16,
};
// 32-bit pixels from `src` to `dst` (equal capacities; may be the same).
void im_compute_convert(gpu_encoder enc, gpu_buffer src, gpu_buffer dst, uint32_t options);
// The same conversion of `count` pixels on the calling thread, byte for
// byte (`src` and `dst` may be the same memory).
void im_convert_pixels(const void* src, void* dst, size_t count, uint32_t options);
void im_mean_calc(gpu_encoder enc, gpu_texture layer, gpu_texture stage, gpu_texture means,
                  int32_t x, int32_t y, int32_t w, int32_t h, float feedback,
                  int32_t output_index);
void im_mean_combine(gpu_encoder enc, gpu_texture means, gpu_texture dst, int32_t count,
                     const float weights[16]);
void im_mean_lerp(gpu_encoder enc, gpu_texture a, gpu_texture b, float t);
void im_mean_lerp_color(gpu_encoder enc, gpu_texture tex, float r, float g, float b, float a,
                        float t);
