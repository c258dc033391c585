#include "raster/SketchLayerTile.h"

#include "gpu/im.h"

SketchLayerTile::SketchLayerTile(CGSize size)
    : IMGraphicsBuffer(size, im_color_space_is_srgb() ? IMGraphicsBufferOptionSRGB : 0) {}

std::shared_ptr<SketchLayerTile> SketchLayerTile::duplicateTileWithCmdbuf(gpu_cmdbuf cmdbuf) {
  auto copy = std::make_shared<SketchLayerTile>(size());
  gpu_encoder blit = gpu_blit_begin(cmdbuf);
  gpu_blit(blit, gpuTexture(), copy->gpuTexture());
  gpu_blit_end(blit);
  gpu_destroy_encoder(blit);
  gpuAccessedWith(cmdbuf);
  copy->gpuAccessedWith(cmdbuf);
  return copy;
}
