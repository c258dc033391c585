#include "raster/shaders/im_raster_shaders.h"

#include <mutex>

void im_raster_shaders_register() {
  static std::once_flag once;
  std::call_once(once, [] {
    im_shader::register_stamp_shaders();
    im_shader::register_composite_shaders();
  });
}
