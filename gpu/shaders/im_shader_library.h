#pragma once
// The application's shader library: the engine's vertex, fragment and kernel
// functions, registered by name with the software GPU. The GPU layer's
// set-up registers them before it loads the default library.

// Registers every function of the library once per process.
void im_shader_library_register();

namespace im_shader {
// The parts of the library, each registering its functions.
void register_quad_shaders();     // checker, clear, solid, textured quad, blurs
void register_lerp_shaders();     // mask lerp, lerp-to, mix load
void register_paint_shaders();    // dabs, smudge, transformed textures
void register_compute_shaders();  // convert, mean colour kernels
void register_pattern_shaders();  // pattern preview and kernels
}  // namespace im_shader
