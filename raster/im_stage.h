#pragma once
// The GPU side of stamping: draws of queued stamp quads with a stamp
// texture (the nib) into the current render pass, and the two pipeline
// caches behind them. Pipelines are built on first use per combination of
// options and kept for the life of the process. Main thread only.
#include <cstdint>

#include "gpu/gpu_metal.h"

// One corner of a queued stamp quad (32 bytes): canvas position, texture
// coordinate, alpha, pattern offset and pattern value.
struct im_stamp_vertex_s {
  float x, y;
  float u, v;
  float alpha;
  float pattern_x, pattern_y;
  float pattern;
};
static_assert(sizeof(im_stamp_vertex_s) == 32);

// One corner of a colour stamp quad (24 bytes): canvas position and a
// premultiplied colour.
struct im_color_vertex_s {
  float x, y;
  float r, g, b, a;
};
static_assert(sizeof(im_color_vertex_s) == 24);

// Vertex uniforms of the stamp draws (60 bytes). `transform` (a, b, c, d,
// tx, ty) maps canvas pixels to the tile's clip space with tile row 0 at
// y = -1; the vertex functions flip y so canvas rows land top-down in the
// tile's memory.
struct im_stamp_uniforms_s {
  float tile_origin[2];
  float tile_size[2];
  float transform[6];
  float color[4];
  float pattern_scale;
};
static_assert(sizeof(im_stamp_uniforms_s) == 60);

// Arguments of im_draw_stamps_new; the uniform and vertex layouts belong to
// the stamp brush.
struct im_stamps_new_opts_s {
  gpu_texture nib_tex;
  gpu_texture mix_tex0;
  gpu_texture mix_tex1;
  gpu_texture pattern_tex;
  int32_t blend;
  int32_t pattern_mode;
  uint32_t stamp_flags;
  uint32_t count;
  gpu_buffer vb;
  uint32_t vb_offset;
  const void* vs_uniforms;  // 112 bytes
  const void* fs_uniforms;  // 20 bytes
};

// Values of `stamp_flags` that im_draw_stamps_new maintains.
enum : uint32_t {
  im_stamp_flag_mix_textures = 1,
  im_stamp_flag_pattern_texture = 2,
};

// Draws `count` quads of `vb` from byte `vb_offset`, four im_stamp_vertex_s
// each, with the nib; a non-zero pattern texture patterns them (subtracting
// when `pattern_subtract` is non-zero).
void im_draw_stamps(gpu_encoder enc, gpu_texture nib_tex, gpu_texture pattern_tex,
                    int32_t pattern_subtract, gpu_buffer vb, uint32_t vb_offset,
                    const im_stamp_uniforms_s* uniforms, uint32_t count);
// The same with im_color_vertex_s quads and no pattern.
void im_draw_stamps_color(gpu_encoder enc, gpu_texture nib_tex, gpu_buffer vb, uint32_t vb_offset,
                          const im_stamp_uniforms_s* uniforms, uint32_t count);
// Draws the stamp brush's quads; sets or clears the maintained flag values
// and the pattern mode in `opts`.
void im_draw_stamps_new(gpu_encoder enc, im_stamps_new_opts_s* opts);

gpu_pipeline _get_stamp_pipe(gpu_format format, int32_t pattern, bool color, bool multisample);
gpu_pipeline _get_stamp_new_pipe(gpu_format format, int32_t blend, bool multisample,
                                 int32_t pattern_mode, uint32_t stamp_flags);

// Builds the stamp brush's pipeline of a single-channel multisample target.
void im_stage_prewarm();
