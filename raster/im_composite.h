#pragma once
// The composite pipelines: one shader program through which every layer tile
// reaches the canvas, a buffer or another layer. A layer tile (optionally
// clipped by the tile of the layer below) and an optional stage tile
// (optionally clipped by the selection mask) are composited into the
// current render target in one pass. Blends, present textures and switches
// are compiled into the pipeline as function constants; pipelines are
// cached under a 32-bit key for the life of the process. Main thread only.
#include <cstdint>

#include "gpu/gpu_metal.h"

// Option bits of the composite pipelines.
enum : uint32_t {
  im_composite_has_layer = 1,
  im_composite_has_layer_mask = 2,
  im_composite_has_stage = 4,
  im_composite_has_stage_mask = 8,
  im_composite_color_stage = 16,
  im_composite_linear = 32,
  // The target's pixels are taken as opaque white instead of being read
  // (8-bit unorm targets: white bytes load as 1.0): a tile's first draw
  // then needs no white quad under it. Not with a layer alone.
  im_composite_onto_white = 64,
  im_composite_half_float_layer = 256,
  im_composite_shadowing = 512,
  im_composite_viscosity = 1024,
};

// The layer blend value that writes the layer with the stage composited
// onto it as the target's new pixels (applying a stroke).
constexpr int32_t im_composite_apply_blend = 19;

// Vertex bytes 0 of the composite functions: the quad and the target in
// target pixels, and the width of the source tile.
struct im_composite_vs_uniforms_s {
  float x, y, w, h;
  float target_w, target_h;
  float source_w;
};
static_assert(sizeof(im_composite_vs_uniforms_s) == 28);

// Fragment bytes 0 of the composite functions.
struct im_composite_fs_uniforms_s {
  float stage_r, stage_g, stage_b;  // already times the stage opacity
  float stage_opacity;
  float layer_opacity;
  float shadowing;
  float viscosity;
};
static_assert(sizeof(im_composite_fs_uniforms_s) == 28);

// Composites one quad (x, y, width, height in target pixels). Texture
// arguments are 0 for none; the caller passes the stage colour already
// multiplied by the stage opacity.
void im_composite_stage(gpu_encoder enc, gpu_texture layer_tex, gpu_texture layer_mask,
                        int32_t layer_blend, gpu_texture stage_tex, gpu_texture stage_mask,
                        int32_t stage_blend, int32_t linear, float layer_opacity, float shadowing,
                        float viscosity, float x, float y, float w, float h, float stage_r,
                        float stage_g, float stage_b, float stage_opacity,
                        bool onto_white = false);

// The same without a stage.
void im_composite_layer(gpu_encoder enc, gpu_texture layer_tex, gpu_texture mask_tex,
                        int32_t layer_blend, float opacity, float x, float y, float w, float h);

// Layers composited in one draw by im_composite_layers: the layer tile, the
// tile of the layer below for a layer clipped to it (0 otherwise; the
// layer then draws as "Normal"), the layer blend (0..18, or the apply blend:
// the layer times its opacity replaces what is below) and opacity.
struct im_composite_layer_s {
  gpu_texture tex;
  gpu_texture clip;
  int32_t blend;
  float opacity;
};

// At most this many layers go into one draw (two textures each).
constexpr uint32_t im_composite_max_layers = 15;

// Fragment bytes 0 of the layer-run function.
struct im_composite_layers_fs_uniforms_s {
  uint32_t count;
  uint32_t from_background;  // start at `background`, not at the target's pixels
  float background[4];       // premultiplied
  int32_t blend[im_composite_max_layers];
  float opacity[im_composite_max_layers];
  uint32_t clipped[im_composite_max_layers];
};

// Composites `count` (1..im_composite_max_layers) 8-bit layer tiles
// bottom-up onto one quad, each pixel loaded and stored once: onto the
// target's pixels, or onto `background` (premultiplied RGBA; null for the
// target). Each layer gives the pixels im_composite_layer gives for it
// alone; the tiles must map one texel per target pixel for that fast path.
void im_composite_layers(gpu_encoder enc, const im_composite_layer_s* layers, uint32_t count,
                         const float* background, float x, float y, float w, float h);

// The cached pipeline of a target format, blends and options.
gpu_pipeline _get_composite_pipe(gpu_format format, int32_t layer_blend, int32_t stage_blend,
                                 uint32_t options);

// The options im_composite_stage derives from its arguments.
uint32_t _composite_options(gpu_texture layer_tex, gpu_texture layer_mask, gpu_texture stage_tex,
                            gpu_texture stage_mask, int32_t linear, float shadowing,
                            float viscosity);

// Builds the pipelines of a plain layer, a stage alone, a layer with a
// stage, both with the Erase stage blend, a colour stage alone, a layer with
// a colour stage, and a half-float layer.
void im_composite_prewarm();
