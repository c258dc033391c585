#include "raster/im_raster_pipeline.h"

#include "platform/base/im_assert.h"
#include "raster/shaders/im_raster_shaders.h"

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

namespace {

gpu_shader make_shader(const char* name, const im_constants& c) {
  gpu_shader_desc d;
  d.name = name;
  for (int i = 0; i < c.count; ++i) {
    d.constant_names[i] = c.names[i];
    d.constant_values[i] = c.values[i];
    d.constant_is_int[i] = c.is_int[i];
  }
  return gpu_create_shader(&d);
}

gpu_texture_desc target_desc(gpu_encoder enc) {
  gpu_texture_desc d;
  gpu_texture_get_desc(gpu_render_get_target(enc), &d);
  return d;
}

}  // namespace

gpu_pipeline im_build_raster_pipeline(const char* label, const char* vs_name,
                                      const char* fs_name, gpu_format format, uint32_t blend,
                                      bool multisample, const im_constants& constants) {
  im_raster_shaders_register();
  gpu_shader vs = make_shader(vs_name, constants);
  gpu_shader fs = make_shader(fs_name, constants);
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

bool im_target_is_multisample(gpu_encoder enc) {
  return target_desc(enc).type == gpu_tex_type_2d_multisample;
}

gpu_format im_target_format(gpu_encoder enc) { return target_desc(enc).format; }
