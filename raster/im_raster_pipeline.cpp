#include "raster/im_raster_pipeline.h"

#include "raster/shaders/im_raster_shaders.h"

namespace {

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
  return im_build_pipeline(label, vs_name, fs_name, format, blend, multisample, constants);
}

bool im_target_is_multisample(gpu_encoder enc) {
  return target_desc(enc).type == gpu_tex_type_2d_multisample;
}

gpu_format im_target_format(gpu_encoder enc) { return target_desc(enc).format; }
