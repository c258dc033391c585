#pragma once
// Each engine state's recycler of the two GPU resources the live engine
// churns through: 256 x 256 tiles (last in, first out; they come back
// needing a clear) and 32768-byte vertex buffers (first in, first out, and
// only once the GPU has finished the last frame that drew from them, which
// is decided from the device's frame counters, never by waiting).
#include <cstdint>
#include <deque>
#include <vector>

#include "sk/sk_object.h"

struct sk_buffer_s;
struct sk_state_s;
struct sk_tile_s;

struct sk_pool_s : sk_object {
  ~sk_pool_s() override;

  sk_state_s* state = nullptr;       // owner, not counted
  std::deque<sk_buffer_s*> buffers;  // oldest first; the pool holds each reference
  uint32_t queued_bytes = 0;         // bookkeeping only
  std::vector<sk_tile_s*> tiles;     // a stack
};

enum : uint32_t { sk_pool_buffer_bytes = 0x8000 };

sk_pool_s* sk_pool_create(sk_state_s* state);
// A tile for the caller (a pooled one or a new one), stamped with a new
// version and belonging to the state's canvas.
sk_tile_s* sk_pool_get_tile(sk_pool_s* pool);
// Takes the caller's reference. A tile whose image another tile still uses
// is released instead of pooled, and so is every tile when the pool is null
// (the private states of snapshots have none).
void sk_pool_put_tile(sk_pool_s* pool, sk_tile_s* tile);
// The same for a tile whose pixels are 0 outside [x0, x1) x [y0, y1): the
// image remembers the part (sk_image_s::held), so that the next user can
// clear only that part.
void sk_pool_put_tile_holding(sk_pool_s* pool, sk_tile_s* tile, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);
// The image of a pooled tile (the tile itself is freed), needing a clear, or
// null when the pool is null or holds no tile: a tile copied on write takes
// its private image from here, so images freed by a rollback serve the
// replay that follows instead of piling up in the pool.
struct sk_image_s;
sk_image_s* sk_pool_take_image(sk_pool_s* pool);
// A buffer for the caller, its frame set to the device's submitted counter.
sk_buffer_s* sk_pool_get_buffer(sk_pool_s* pool);
// Takes the caller's reference; a null pool releases the buffer.
void sk_pool_put_buffer(sk_pool_s* pool, sk_buffer_s* buffer);
