#pragma once
// The bristle brush engine: a bundle of simulated bristles whose motion,
// paint load and geometry run as compute kernels. Each step updates the
// bristles, optionally picks up paint from the layer tiles under them, and
// writes one quad per bristle segment into the next of 32 vertex buffers;
// filled buffers go back to the caller through `emit_quads` in batches of
// up to 32, and the stage draws each with im_bb_draw as instanced quads.
//
//   im_bb_s* bb = im_bb_new();
//   im_bb_set_params(bb, &params);              // kernels, buffers, offsets
//   im_bb_move_to(bb, enc, x, y, dx, dy, rgba);  // start of a stroke
//   im_rect r = im_bb_stroke_to(bb, enc, x2, y2, dx, dy);
//   im_bb_flush(bb);                             // hands out the rest
//   im_bb_free(bb);
//
// Main thread only; every operation but new and free asserts its object.
#include <cstdint>

#include "gpu/gpu_metal.h"
#include "gpu/im_color.h"

constexpr uint32_t im_bb_max_buffers = 32;
constexpr uint32_t im_bb_max_tiles = 64;
constexpr uint32_t im_bb_bristle_bytes = 112;
constexpr uint32_t im_bb_quad_bytes = 24;
// The longest bristle the kernels carry (the "Length" slider's top).
constexpr int32_t im_bb_max_segments = 10;

// Kernel paint mixing.
enum im_bb_mix_mode : int32_t {
  im_bb_mix_normal = 0,   // premultiplied linear mix
  im_bb_mix_pigment = 1,  // weighted geometric mean (subtractive)
  im_bb_mix_vivid = 2,    // linear mix keeping the stronger saturation
};

// (user, buffer count, bounds[n] (x, y, w, h), buffers[n], quad counts[n])
using im_bb_emit_quads_fn = void (*)(void* user, int32_t n, const im_rect* bounds, const gpu_buffer* vbs,
                                     const uint32_t* quads);
// (user, in: capacity / out: tiles written, textures, rectangles, square x, y, w, h)
using im_bb_get_tiles_fn = void (*)(void* user, int32_t* count, gpu_texture* textures, im_rect* rects, float x,
                                    float y, float w, float h);

struct im_bb_params_s {
  float size = 0;
  int32_t count = 1;
  float bristle_length = 1;
  float thickness = 1;
  float aspect_x = 1;
  float aspect_y = 1;
  float jitter_brightness = 0;
  float jitter_hue = 0;
  uint8_t jitter_continuous = 0;
  int32_t mix_start = 0;
  float mix_jitter = 0;
  float mix_rate = 0;
  float noise_amp = 0;
  float noise_freq = 0;
  uint32_t seed = 0;
  int32_t mix_mode = 0;
  void* user = nullptr;
  im_bb_emit_quads_fn emit_quads = nullptr;
  im_bb_get_tiles_fn get_tiles = nullptr;
};

struct im_bb_s;

im_bb_s* im_bb_new();
void im_bb_free(im_bb_s* bb);
void im_bb_set_params(im_bb_s* bb, const im_bb_params_s* params);
void im_bb_set_flow(im_bb_s* bb, float flow);
void im_bb_set_scale(im_bb_s* bb, float scale);
// `color`: r, g, b, a, each clamped to 0..1 (NaN counts as 0); alpha 0 is a
// dry brush that loads its paint from the layer at the start.
void im_bb_move_to(im_bb_s* bb, gpu_encoder enc, float x, float y, float dx, float dy, const float* color);
// One step; the square the step may have painted.
im_rect im_bb_stroke_to(im_bb_s* bb, gpu_encoder enc, float x, float y, float dx, float dy);
void im_bb_flush(im_bb_s* bb);
// Paint pick-up from the layer tiles around (x, y).
void im_bb_mixin(im_bb_s* bb, gpu_encoder enc, float x, float y);
// Draws `quads` bristle quads of `vb` from byte `offset` with the nib;
// `uniforms`: tile origin, tile size and transform (40 bytes).
void im_bb_draw(gpu_encoder enc, gpu_texture nib_tex, gpu_buffer vb, uint32_t offset, const void* uniforms,
                uint32_t quads);

// ---- inspection (tests, tools) ----
int32_t im_bb_count(const im_bb_s* bb);
int32_t im_bb_length(const im_bb_s* bb);
// Kernel handles as built (buildgeo, mixin, mixin batch, update, reset).
void im_bb_kernels(const im_bb_s* bb, gpu_kernel out[5]);

// Whether the update kernel steps eight bristles at a time with the CPU's
// vector instructions where it has them (on unless turned off); returns the
// previous setting. Either way the bristles move the same.
bool im_bb_kernel_lanes(bool on);
gpu_buffer im_bb_offset_buffer(const im_bb_s* bb);
gpu_buffer im_bb_bristle_buffer(const im_bb_s* bb);
gpu_buffer im_bb_vertex_buffer(const im_bb_s* bb, int32_t i);

// The bristle kernels and draw shaders of the shader library (once).
void im_bristles_register_functions();
