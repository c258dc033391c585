// Compute helpers of `im`: buffer pixel conversion and the mean-colour
// kernels of the paint-mixing airbrush.
#include "gpu/gpu_int.h"
#include "gpu/im.h"
#include "gpu/im_caches.h"
#include "gpu/shaders/im_kernel_params.h"

namespace {

gpu_kernel s_mean_combine_kernel{0};
gpu_kernel s_mean_lerp_kernel{0};
gpu_kernel s_mean_lerp_color_kernel{0};

gpu_kernel plain_kernel(gpu_kernel& slot, const char* name) {
  if (!slot.id) {
    gpu_kernel_desc d;
    d.name = name;
    slot = gpu_create_kernel(&d);
  }
  return slot;
}

void record_convert(gpu_encoder enc, gpu_buffer src, gpu_buffer dst, uint32_t options,
                    uint32_t count) {
  gpu_compute_set_kernel(enc, _get_convert_kernel(options));
  gpu_compute_set_bytes(enc, 0, sizeof count, &count);
  gpu_compute_set_buffer(enc, 1, src, 0);
  gpu_compute_set_buffer(enc, 2, dst, 0);
  gpu_compute_dispatch(enc, (count + 255) / 256, 1, 1, 256, 1, 1);
}

}  // namespace

void im_compute_convert(gpu_encoder enc, gpu_buffer src, gpu_buffer dst, uint32_t options) {
  uint32_t src_cap = gpu_buffer_get_capacity(src);
  uint32_t dst_cap = gpu_buffer_get_capacity(dst);
  IM_ASSERT(src_cap == dst_cap);
  uint32_t count = src_cap / 4;
  if (enc.id) {
    record_convert(enc, src, dst, options, count);
    return;
  }
  gpu_cmdbuf cmds = gpu_cmdbuf_begin("convert");
  gpu_encoder own = gpu_compute_begin(cmds);
  record_convert(own, src, dst, options, count);
  gpu_compute_end(own);
  gpu_destroy_encoder(own);
  gpu_cmdbuf_commit(cmds);
  gpu_cmdbuf_wait(cmds);
  gpu_destroy_cmdbuf(cmds);
}

void im_mean_calc(gpu_encoder enc, gpu_texture layer, gpu_texture stage, gpu_texture means,
                  int32_t x, int32_t y, int32_t w, int32_t h, float feedback,
                  int32_t output_index) {
  IM_ASSERT(x >= 0 && y >= 0);
  IM_ASSERT(w >= 0 && h >= 0);
  IM_ASSERT(w <= 256);
  im_shader::mean_calc_params p{feedback,
                                static_cast<uint16_t>(x),
                                static_cast<uint16_t>(y),
                                static_cast<uint16_t>(w),
                                static_cast<uint16_t>(h),
                                static_cast<uint16_t>(output_index),
                                0};
  gpu_compute_set_kernel(enc, _get_mean_calc_kernel(layer.id != 0, stage.id != 0));
  gpu_compute_set_bytes(enc, 0, sizeof p, &p);
  gpu_compute_set_texture(enc, 0, layer);
  gpu_compute_set_texture(enc, 1, stage);
  gpu_compute_set_texture(enc, 2, means);
  gpu_compute_dispatch(enc, 1, 1, 1, static_cast<uint32_t>(w), 1, 1);
}

void im_mean_combine(gpu_encoder enc, gpu_texture means, gpu_texture dst, int32_t count,
                     const float weights[16]) {
  IM_ASSERT(count > 0);
  im_shader::mean_combine_params p{};
  p.count = count;
  for (int i = 0; i < 16; ++i) p.weights[i] = weights[i];
  gpu_compute_set_kernel(enc, plain_kernel(s_mean_combine_kernel, "im_mean_combine"));
  gpu_compute_set_bytes(enc, 0, sizeof p, &p);
  gpu_compute_set_texture(enc, 0, means);
  gpu_compute_set_texture(enc, 1, dst);
  gpu_compute_dispatch(enc, 1, 1, 1, 1, 1, 1);
}

void im_mean_lerp(gpu_encoder enc, gpu_texture a, gpu_texture b, float t) {
  gpu_compute_set_kernel(enc, plain_kernel(s_mean_lerp_kernel, "im_mean_lerp"));
  gpu_compute_set_bytes(enc, 0, sizeof t, &t);
  gpu_compute_set_texture(enc, 0, a);
  gpu_compute_set_texture(enc, 1, b);
  gpu_compute_dispatch(enc, 1, 1, 1, 1, 1, 1);
}

void im_mean_lerp_color(gpu_encoder enc, gpu_texture tex, float r, float g, float b, float a,
                        float t) {
  gpu_compute_set_kernel(enc, plain_kernel(s_mean_lerp_color_kernel, "im_mean_lerp_color"));
  gpu_compute_set_bytes(enc, 0, sizeof t, &t);
  gpu_compute_set_texture(enc, 0, tex);
  const float color[4] = {r, g, b, a};
  gpu_compute_set_bytes(enc, 1, sizeof color, color);
  gpu_compute_dispatch(enc, 1, 1, 1, 1, 1, 1);
}
