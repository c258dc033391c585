#include "raster/IMTexture.h"

#include "platform/base/im_thread.h"
#include "platform/dispatch/dispatch.h"

IMTexture::IMTexture(const uint8_t* const* levels, uint32_t levelCount, uint32_t width, uint32_t height,
                     bool repeat)
    : _size(CGSizeMake(width, height)) {
  gpu_texture_desc desc;
  desc.dims_x = width;
  desc.dims_y = height;
  desc.format = gpu_format_r8unorm;
  desc.mips = levelCount <= 1 ? uint32_t(gpu_calc_mip_count(width, height)) : levelCount;
  desc.user1 = repeat ? 1 : 0;
  _gpuTexture = gpu_create_texture(&desc);
  uint32_t uploads = levelCount <= 1 ? 1 : levelCount;
  for (uint32_t i = 0; i < uploads; ++i) {
    uint32_t w = width >> i, h = height >> i;
    if (w == 0 || h == 0 || !levels[i]) continue;  // a level of no pixels has nothing to upload
    gpu_texture_set_bits(_gpuTexture, 0, i, w * h, levels[i], w);
  }
  _gpuTextureNeedsMipGen = levelCount <= 1;
}

IMTexture::IMTexture(gpu_texture texture) : _gpuTexture(texture) {
  gpu_texture_desc desc;
  gpu_texture_get_desc(texture, &desc);
  _size = CGSizeMake(desc.dims_x, desc.dims_y);
}

IMTexture::~IMTexture() {
  gpu_texture texture = _gpuTexture;
  if (!texture.id) return;
  if (im_is_main_thread()) {
    gpu_destroy_texture(texture);
  } else {
    dispatch_async(dispatch_get_main_queue(), [texture] { gpu_destroy_texture(texture); });
  }
}
