#include "gpu/im_pipeline.h"

#include "platform/base/im_assert.h"

im_constants& im_constants::add_bool(const char* name, bool v) {
  IM_ASSERT(count < 8);
  names[count] = name;
  values[count] = v ? 1u : 0u;
  is_int[count++] = 0;
  return *this;
}

im_constants& im_constants::add_int(const char* name, int32_t v) {
  IM_ASSERT(count < 8);
  names[count] = name;
  values[count] = static_cast<uint32_t>(v);
  is_int[count++] = 1;
  return *this;
}

gpu_shader im_make_shader(const char* name, const im_constants& constants) {
  gpu_shader_desc d;
  d.name = name;
  for (int i = 0; i < constants.count; ++i) {
    d.constant_names[i] = constants.names[i];
    d.constant_values[i] = constants.values[i];
    d.constant_is_int[i] = constants.is_int[i];
  }
  return gpu_create_shader(&d);
}

gpu_pipeline im_build_pipeline(const char* label, const char* vs_name, const char* fs_name,
                               gpu_format format, uint32_t blend, bool multisample,
                               const im_constants& constants) {
  gpu_shader vs = im_make_shader(vs_name, constants);
  gpu_shader fs = im_make_shader(fs_name, constants);
  gpu_pipeline_desc d;
  d.label = label;
  d.blend = blend;
  d.color_format = format;
  d.samples = multisample ? 4 : 1;
  d.shader_vertex = vs;
  d.shader_fragment = fs;
  gpu_pipeline pipe = gpu_create_pipeline(&d);
  gpu_destroy_shader(vs);
  gpu_destroy_shader(fs);
  return pipe;
}
