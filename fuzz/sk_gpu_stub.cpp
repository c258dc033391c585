// What the live engine's fuzz targets link instead of its GPU side: they are
// built by clang++ alone, without the GPU layer and platform/metal, and
// never draw. A state gets the base device (which records nothing) and an
// empty pool.
#include "platform/base/im_assert.h"
#include "sk/sk_device.h"
#include "sk/sk_pool.h"
#include "sk/sk_state.h"

sk_device_s* sk__device_create(sk_state_s* state) {
  auto* device = new sk_device_s();
  device->canvas = state->canvas;
  return device;
}

sk_pool_s::~sk_pool_s() { IM_ASSERT(buffers.empty() && tiles.empty()); }

sk_pool_s* sk_pool_create(sk_state_s* state) {
  auto* pool = new sk_pool_s();
  pool->state = state;
  return pool;
}
