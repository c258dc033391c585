// What the live engine's fuzz targets link instead of its GPU side: they are
// built by clang++ alone, without the GPU layer and platform/metal, and
// never draw. A state gets the base device (which draws nothing) and an
// empty pool, so layers keep no tiles, strokes keep their points without
// drawing and the composite stays a grid of empty cells; images are bare
// records without pixels, what goes back to the pool is released, and the
// drawing functions below are never reached.
#include "platform/base/im_assert.h"
#include "sk/sk_canvas.h"
#include "sk/sk_device.h"
#include "sk/sk_image.h"
#include "sk/sk_pool.h"
#include "sk/sk_render.h"
#include "sk/sk_state.h"
#include "sk/sk_tile.h"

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

void sk_pool_put_tile(sk_pool_s*, sk_tile_s* tile) { release(tile); }
void sk_pool_put_tile_holding(sk_pool_s*, sk_tile_s* tile, uint32_t, uint32_t, uint32_t, uint32_t) { release(tile); }
void sk_pool_put_buffer(sk_pool_s*, sk_buffer_s* buffer) { release(buffer); }

sk_image_s::~sk_image_s() = default;

sk_image_s* sk_image_create_r16(sk_device_s* device, uint32_t width, uint32_t height, const uint16_t* bits) {
  IM_ASSERT(device && width && height && bits);
  auto* image = new sk_image_s();
  image->format = sk_format_r16;
  image->width = width;
  image->height = height;
  image->needs_clear = false;
  return image;
}

sk_tile_s::~sk_tile_s() { IM_ASSERT(!image); }

sk_tile_s* sk_pool_get_tile(sk_pool_s*) {
  IM_ASSERT(0);
  return nullptr;
}

sk_tile_s* sk_tile_clone(const sk_tile_s* tile, sk_canvas_s*) {
  IM_ASSERT(!tile);
  return nullptr;
}

void sk_canvas_s::update_composite() { composite.assign(size_t{sk_canvas_get_columns(this)} * sk_canvas_get_rows(this), nullptr); }

// ---- never reached without a drawing device ------------------------------------

sk_buffer_s* sk_pool_get_buffer(sk_pool_s*) {
  IM_ASSERT(0);
  return nullptr;
}
void* sk_buffer_contents(sk_buffer_s*) {
  IM_ASSERT(0);
  return nullptr;
}
uint32_t sk_buffer_get_size(const sk_buffer_s*) {
  IM_ASSERT(0);
  return 0;
}
void sk_buffer_did_modify(sk_buffer_s*, uint32_t, uint32_t) { IM_ASSERT(0); }
sk_image_s* sk_tile_get_image_read(const sk_tile_s*) {
  IM_ASSERT(0);
  return nullptr;
}
sk_image_s* sk_tile_get_image_write(sk_tile_s*) {
  IM_ASSERT(0);
  return nullptr;
}
void sk_image_set_debug_name(sk_image_s*, const char*) { IM_ASSERT(0); }
sk_render_s* sk_render_create(sk_device_s*, sk_image_s*, uint32_t) {
  IM_ASSERT(0);
  return nullptr;
}
void sk_render_end(sk_render_s*) { IM_ASSERT(0); }
void sk_render_debug_push(sk_render_s*, const char*) { IM_ASSERT(0); }
void sk_render_debug_pop(sk_render_s*) { IM_ASSERT(0); }
void sk_render_set_scissor(sk_render_s*, uint32_t, uint32_t, uint32_t, uint32_t) { IM_ASSERT(0); }
void sk_render_apply_stage(sk_render_s*, sk_image_s*, sk_image_s*, float) { IM_ASSERT(0); }
void sk_render_dabs(sk_render_s*, sk_buffer_s*, uint32_t, sk_image_s*, const sk_xform_t&, float, float, float, float,
                    uint32_t) {
  IM_ASSERT(0);
}

uint32_t sk_image_get_width(const sk_image_s* image) { return image->width; }
uint32_t sk_image_get_height(const sk_image_s* image) { return image->height; }
uint32_t sk_image_get_format(const sk_image_s* image) { return image->format; }
uint8_t* sk_image_get_bits(sk_image_s*) {
  IM_ASSERT(0);  // layers keep no tiles here, so nothing is read back
  return nullptr;
}
void sk_render_triangles(sk_render_s*, sk_buffer_s*, uint32_t, const sk_xform_t&, float, float, float, float, uint32_t) {
  IM_ASSERT(0);
}
void sk_render_vector(sk_render_s*, sk_buffer_s*, uint32_t, const sk_xform_t&, float, float, float, float) {
  IM_ASSERT(0);
}
void sk_render_vector_cover(sk_render_s*, const float*, sk_rect_t, const sk_xform_t&, float, float, float, float) {
  IM_ASSERT(0);
}
