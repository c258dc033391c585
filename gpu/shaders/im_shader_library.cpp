#include "gpu/shaders/im_shader_library.h"

#include <mutex>

void im_shader_library_register() {
  static std::once_flag once;
  std::call_once(once, [] {
    im_shader::register_quad_shaders();
    im_shader::register_lerp_shaders();
    im_shader::register_paint_shaders();
    im_shader::register_compute_shaders();
    im_shader::register_pattern_shaders();
  });
}
