#pragma once
// The raster engine's part of the application's shader library: the stamp
// functions of the stage and the composite functions. Registered once, the
// first time a raster pipeline is built.

void im_raster_shaders_register();

namespace im_shader {
void register_stamp_shaders();      // stamp_*, stamp_color_*, stamp_pattern_*, stamp_new_*
void register_composite_shaders();  // composite_vs, composite_fs
}  // namespace im_shader
