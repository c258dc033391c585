#include "gpu/shaders/im_shader_library.h"

#include <mutex>

void im_shader_library_register() {
  static std::once_flag once;
  std::call_once(once, [] {});
}
