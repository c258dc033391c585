#include "tests/raster/raster_fixture.h"


#include "gpu/gpu_int.h"
#include "platform/metal/metal_execution.h"
#include "raster/im_raster_retain.h"

void RasterTest::SetUp() {
  im_raster_retain();
  MTLSetSynchronousExecution(true);
}

void RasterTest::TearDown() {
  MTLSetGPUGateClosed(false);
  MTLSetSynchronousExecution(false);
  MTLWaitUntilIdle();
}

std::vector<uint8_t> RasterTest::texture_bytes(gpu_texture tex) {
  gpu_texture_desc d;
  gpu_texture_get_desc(tex, &d);
  std::vector<uint8_t> out(size_t(d.dims_x) * d.dims_y * gpu_format_bytes_per_pixel(d.format));
  gpu_texture_read(tex, out.data());
  return out;
}

uint32_t RasterTest::live_textures() { return uint32_t(s_gpu.textures.live_count()); }
