/*
 * Recycles tiles and vertex buffers for one engine state. A put moves the caller's reference into
 * the pool and a get moves it out again, so reference counts stay the same on the way through.
 * Tiles can be reused at once from the back of a vector, while a buffer waits in a queue until the
 * device's completed counter has passed the frame stamped on it.
 */
#include "sk/sk_pool.h"

#include <algorithm>

#include "sk/sk_device_metal.h"
#include "sk/sk_image.h"
#include "sk/sk_log.h"
#include "sk/sk_state.h"
#include "sk/sk_tile.h"

sk_pool_s::~sk_pool_s() {
  for (sk_buffer_s* b : buffers) release(b);
  for (sk_tile_s* t : tiles) release(t);
}

sk_pool_s* sk_pool_create(sk_state_s* state) {
  IM_ASSERT(state);
  auto* pool = new sk_pool_s();
  pool->state = state;
  return pool;
}

sk_tile_s* sk_pool_get_tile(sk_pool_s* pool) {
  IM_ASSERT(pool && pool->state);
  sk_state_s* state = pool->state;
  sk_tile_s* tile;
  if (pool->tiles.empty()) {
    sk_log(2, "Pool creating new tile\n");
    tile = sk_tile_create(state->canvas);
  } else {
    tile = pool->tiles.back();
    pool->tiles.pop_back();
    IM_ASSERT(tile->image->needs_clear && !tile->canvas);
    tile->canvas = state->canvas;
  }
  // Pooling reset the version to 0, so a reused tile must be stamped again, just like a new one.
  tile->version = ++state->tile_version;
  return tile;
}

sk_image_s* sk_pool_take_image(sk_pool_s* pool) {
  if (!pool || pool->tiles.empty()) return nullptr;
  sk_tile_s* tile = pool->tiles.back();
  pool->tiles.pop_back();
  sk_image_s* image = tile->image;
  // Widens whatever part sk_pool_put_tile_holding recorded, so the next user clears the whole
  // image.
  const uint32_t whole[4] = {0, 0, UINT32_MAX, UINT32_MAX};
  std::copy(whole, whole + 4, image->held);
  // The tile's reference to the image passes to the caller; detaching it first keeps the release
  // of the tile from dropping it.
  tile->image = nullptr;
  release(tile);
  return image;
}

void sk_pool_put_tile(sk_pool_s* pool, sk_tile_s* tile) {
  sk_pool_put_tile_holding(pool, tile, 0, 0, UINT32_MAX, UINT32_MAX);
}

void sk_pool_put_tile_holding(sk_pool_s* pool, sk_tile_s* tile, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  IM_ASSERT(tile);
  if (!pool) return release(tile);
  IM_ASSERT(tile->image);
  IM_ASSERT(tile->image->format == sk_format_rgba16);
  if (tile->shared) {
    // With a count of 1 this tile is the last user, so it can be pooled as an unshared one.
    if (tile->image->ref_count != 1) {  // the image lives on in other tiles
      release(tile);
      return;
    }
    tile->shared = false;
  }
  // A tile pooled twice would be handed to two callers.
  IM_ASSERT(std::find(pool->tiles.begin(), pool->tiles.end(), tile) == pool->tiles.end());
  tile->canvas = nullptr;
  tile->image->needs_clear = true;
  const uint32_t held[4] = {x0, y0, x1, y1};
  std::copy(held, held + 4, tile->image->held);
  tile->version = 0;
  pool->tiles.push_back(tile);
}

namespace {

// Whether the device has finished the frame: the frame precedes the last
// completed one in 32-bit serial-number order. Nothing has completed while
// the counter still holds 0xFFFFFFFF.
bool finished(uint32_t frame, uint32_t completed) {
  if (completed == 0xFFFFFFFFu) return false;
  // Unsigned subtraction survives the wrap: completed 1 and frame 0xFFFFFFFE give 3, so finished;
  // equal counters give 0, so not finished.
  uint32_t behind = completed - frame;
  return behind >= 1 && behind <= 0x80000000u;
}

}  // namespace

sk_buffer_s* sk_pool_get_buffer(sk_pool_s* pool) {
  IM_ASSERT(pool && pool->state && pool->state->canvas && pool->state->device);
  auto* device = static_cast<sk_device_metal*>(pool->state->device);
  sk_buffer_s* buffer = nullptr;
  // Only the oldest buffer is tested; if the GPU may still read it, a new one is created instead
  // of searching on.
  if (!pool->buffers.empty() && finished(pool->buffers.front()->frame, device->completed.load())) {
    buffer = pool->buffers.front();
    pool->buffers.pop_front();
    pool->queued_bytes -= sk_buffer_get_size(buffer);
  } else {
    sk_log(2, "Pool creating new buffer\n");
    buffer = sk_device_buffer_create(device, sk_pool_buffer_bytes);
  }
  buffer->frame = device->submitted;
  return buffer;
}

void sk_pool_put_buffer(sk_pool_s* pool, sk_buffer_s* buffer) {
  IM_ASSERT(buffer);
  if (!pool) return release(buffer);
  pool->buffers.push_back(buffer);
  pool->queued_bytes += sk_buffer_get_size(buffer);
}
