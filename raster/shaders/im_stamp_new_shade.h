#pragma once
// The stamp brush's fragment shading beyond nib x colour: pattern, tilt
// fade, colour mixing and viscosity. The plain stamp (none of these) stays
// in im_shaders_stamp.cpp and pays for none of this.
//
// These variants need more per pixel than the plain stamp's six varyings,
// and varyings would cost the plain stamp too (their count belongs to the
// function, not to a specialisation). So the fragment stage reads the
// stamp's own 68-byte record (fragment buffer 2, by instance) and the
// 112-byte vertex uniforms (fragment buffer 1), which im_draw_stamps_new
// binds for these variants only, and rebuilds the canvas position of every
// pixel from the nib coordinate: all of it is affine along a span.
#include <cstdint>

#include "platform/metal/metal.h"

namespace im_shader {

// The stamp brush's per-stamp record (68 bytes).
struct brush_stamp {
  float x, y, rx, ry, angle, px, py, pa, ps, r, g, b, flow, azi, elev, pressure, place;
};
static_assert(sizeof(brush_stamp) == 68);

// Vertex uniforms of the stamp brush (112 bytes).
struct brush_stamp_uniforms {
  float tile[4];
  float transform[6];
  float mix_window[4];
  float prev_origin[2];
  float pattern_scale, pattern_scatter, pattern_strength, pattern_aspect;
  float jitter[2];
  float tilt_fade;
  float prev_angle, prev_x, prev_y, prev_rx, prev_ry;
};
static_assert(sizeof(brush_stamp_uniforms) == 112);

// Fragment uniforms (20 bytes).
struct brush_stamp_fs_uniforms {
  float paint_prev, paint_next, carry, strength, viscosity;
};
static_assert(sizeof(brush_stamp_fs_uniforms) == 20);

// Stamp flag values set by the brush (1 and 2 are the draw's own).
enum : uint32_t {
  stamp_flag_mix_bound = 1,
  stamp_flag_pattern_moving = 8,
  stamp_flag_mix_textures = 16,
  stamp_flag_tilt_fade = 32,
  stamp_flag_mix_local = 64,
  stamp_flag_mix_oil = 128,
  stamp_flag_viscosity = 256,
};

// How the mix textures map onto the canvas.
enum stamp_mix_kind : int {
  stamp_mix_none = 0,
  stamp_mix_mean = 1,   // 1 x 1 mean colours (mix mode 1)
  stamp_mix_canvas = 2, // both mixes on the current window (mode 2 scrolls the previous)
  stamp_mix_brush = 3,  // windows around the spans' last stamps, carried with the brush (mode 3)
  stamp_mix_oil = 4,    // each mix on its own window; paint added here (mode 4)
};

struct stamp_new_config {
  int pattern_mode = 0;  // 0 none, 1 multiply ... 7 height
  bool pattern_moving = false;
  int mix = stamp_mix_none;
  bool tilt = false;
  bool viscous = false;
};

// The configuration the constants select; `plain` when none of it applies.
stamp_new_config stamp_new_config_for(bool has_mix_tex, bool has_pattern_tex, int pattern_mode,
                                      uint32_t flags);
bool stamp_new_is_plain(const stamp_new_config& c);

// The fragment function of a configuration and tool blend mode (0..23).
MTLFragmentFunction stamp_new_shaded_fs(int blend, const stamp_new_config& c);

}  // namespace im_shader
