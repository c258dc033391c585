#pragma once
// Building a render pipeline from two named shader functions specialised by
// up to eight Bool and Int function constants: the shaders are made, the
// pipeline is built, then the shaders are destroyed.
#include <cstdint>

#include "gpu/gpu_metal.h"

struct im_constants {
  const char* names[8] = {};
  uint32_t values[8] = {};
  uint32_t is_int[8] = {};
  int count = 0;

  im_constants& add_bool(const char* name, bool v);
  im_constants& add_int(const char* name, int32_t v);
};

// A shader of the named function with the constants (each function reads
// the ones it declares).
gpu_shader im_make_shader(const char* name, const im_constants& constants);

// A pipeline of the two named functions, 4 samples when multisample.
gpu_pipeline im_build_pipeline(const char* label, const char* vs_name, const char* fs_name,
                               gpu_format format, uint32_t blend, bool multisample,
                               const im_constants& constants);
