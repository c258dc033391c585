#include "sk/sk_layer.h"

#include "sk/sk_canvas.h"
#include "sk/sk_device.h"
#include "sk/sk_pool.h"
#include "sk/sk_state.h"
#include "sk/sk_tile.h"

namespace {

// Gives every tile of the list back: to the pool while the canvas's state
// has one, else (snapshot copies) by releasing it.
void return_tiles(const sk_canvas_s* canvas, std::vector<sk_tile_s*>& tiles) {
  sk_pool_s* pool = canvas && canvas->state ? canvas->state->pool : nullptr;
  for (sk_tile_s*& tile : tiles) {
    if (tile) sk_pool_put_tile(pool, tile);
    tile = nullptr;
  }
}

}  // namespace

sk_layer_s::~sk_layer_s() {
  for (sk_tile_s* mask : masks) release_if_set(mask);
  return_tiles(canvas, tiles);
}

sk_layer_s* sk_layer_create(sk_canvas_s* canvas, uint32_t id) {
  IM_ASSERT(canvas);
  auto* layer = new sk_layer_s();
  layer->canvas = canvas;
  layer->id = id;
  size_t cells = size_t{sk_canvas_get_columns(canvas)} * sk_canvas_get_rows(canvas);
  layer->tiles.assign(cells, nullptr);
  layer->masks.assign(cells, nullptr);
  return layer;
}

sk_layer_s* sk_layer_clone(const sk_layer_s* layer, sk_canvas_s* canvas) {
  IM_ASSERT(layer && canvas);
  auto* copy = new sk_layer_s();
  copy->blend = layer->blend;
  copy->canvas = canvas;
  copy->index = layer->index;
  copy->id = layer->id;
  copy->name = layer->name;
  copy->alpha = layer->alpha;
  copy->visible = layer->visible;
  copy->tiles.reserve(layer->tiles.size());
  for (const sk_tile_s* tile : layer->tiles) copy->tiles.push_back(sk_tile_clone(tile, canvas));
  copy->masks.reserve(layer->masks.size());
  for (const sk_tile_s* mask : layer->masks) copy->masks.push_back(sk_tile_clone(mask, canvas));
  return copy;
}

void sk__layer_fill_color(sk_layer_s* layer, float r, float g, float b, float a) {
  IM_ASSERT(layer && layer->canvas && layer->canvas->state && layer->canvas->state->device);
  sk_state_s* state = layer->canvas->state;
  return_tiles(layer->canvas, layer->tiles);
  if ((r == 0 && g == 0 && b == 0 && a == 0) || !state->device->draws()) return;
  // One filled image that every cell shares until it is written.
  sk_tile_s* filled = sk_pool_get_tile(state->pool);
  filled->shared = true;
  state->device->image_fill(filled->image, r, g, b, a);
  layer->tiles[0] = filled;
  for (size_t i = 1; i < layer->tiles.size(); ++i) layer->tiles[i] = sk_tile_clone(filled, layer->canvas);
}
