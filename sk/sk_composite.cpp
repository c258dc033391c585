// The canvas on the GPU: compositing the layers into the composite tiles,
// reading the composite back as a thumbnail, and drawing it on screen.
// Each composite cell is one render pass that blends every visible layer
// (with a participant's stroke in progress over it) onto what the layers
// below left, the first onto 0 whatever the tile held (a pass where no
// layer draws clears it); a cell whose stale part (what the updates since
// the last composite changed) covers it only in part has just that part
// drawn again.
#include <algorithm>
#include <cmath>

#include "platform/dispatch/dispatch.h"
#include "sk/sk_canvas.h"
#include "sk/sk_client.h"
#include "sk/sk_device.h"
#include "sk/sk_image.h"
#include "sk/sk_layer.h"
#include "sk/sk_pool.h"
#include "sk/sk_render.h"
#include "sk/sk_state.h"
#include "sk/sk_tile.h"

namespace {

// The stroke in progress shown over a layer in one cell: the first
// participant that draws on the layer and holds a stage tile there.
const sk_client_s* stage_of(const sk_state_s* state, const sk_layer_s* layer, size_t cell) {
  for (const sk_client_s* c : state->clients)
    if (static_cast<uint32_t>(c->layer_id) == layer->id && cell < c->stage_tiles.size() && c->stage_tiles[cell])
      return c;
  return nullptr;
}

sk_image_s* image_or_null(const sk_tile_s* tile) { return tile ? sk_tile_get_image_read(tile) : nullptr; }

constexpr sk_cell_part kWholeCell{0, 0, sk_tile_size, sk_tile_size};


// Whether any visible layer draws in a cell (sk_render_composite_draws).
bool draws_in_cell(const sk_canvas_s* canvas, size_t j) {
  for (const sk_layer_s* layer : canvas->layers) {
    if (!layer->visible) continue;
    const sk_client_s* stage = stage_of(canvas->state, layer, j);
    if (sk_render_composite_draws(image_or_null(layer->tiles[j]), stage ? image_or_null(stage->stage_tiles[j]) : nullptr))
      return true;
  }
  return false;
}

// Composites one cell, or only part of it: that part is drawn again, the
// rest of the tile stays as it was.
void composite_cell(sk_canvas_s* canvas, uint32_t x, uint32_t y, sk_cell_part part) {
  sk_state_s* state = canvas->state;
  size_t j = size_t{y} * sk_canvas_get_columns(canvas) + x;
  const sk_render_label label("Composite tile ", x, y);
  sk_tile_s*& tile = canvas->composite[j];
  if (tile && tile->shared) {
    // The cleared image empty cells share (see ClearCells): the cell gets
    // one of its own, drawn whole.
    sk_pool_put_tile(state->pool, tile);
    tile = nullptr;
  }
  if (!tile) {
    tile = sk_pool_get_tile(state->pool);
    sk_image_set_debug_name(tile->image, label.text);
    part = kWholeCell;
  }
  sk_image_s* dest = sk_tile_get_image_write(tile);
  const bool whole = part.whole() || dest->needs_clear;
  // The first layer drawn reaches the whole part and goes on as over 0:
  // the part is cleared first only when no layer draws there.
  const bool drawn = draws_in_cell(canvas, j);
  if (!whole && !drawn) state->device->image_clear_rect(dest, part.x0, part.y0, part.x1 - part.x0, part.y1 - part.y0);
  const uint32_t flags = !whole ? sk_render_flag_load : drawn ? sk_render_flag_dont_care : sk_render_flag_clear;
  sk_render_s* render = sk_render_create(state->device, dest, flags);
  if (!whole) sk_render_set_scissor(render, part.x0, part.y0, part.x1 - part.x0, part.y1 - part.y0);
  sk_render_debug_push(render, label.text);
  bool onto_clear = true;  // until the first layer goes on
  for (const sk_layer_s* layer : canvas->layers) {
    IM_ASSERT(layer->tiles.size() == canvas->composite.size());
    if (!layer->visible) continue;
    const sk_client_s* stage = stage_of(state, layer, j);
    if (!stage && !layer->tiles[j]) continue;
    sk_render_debug_push(render, sk_render_label("Layer ", static_cast<uint32_t>(layer->index)).text);
    sk_image_s* image = image_or_null(layer->tiles[j]);
    sk_image_s* stage_image = stage ? image_or_null(stage->stage_tiles[j]) : nullptr;
    sk_render_composite(render, dest, image, image_or_null(layer->masks[j]), stage_image, layer->blend, layer->alpha,
                        stage ? stage->opacity : 0.0f, onto_clear);
    if (sk_render_composite_draws(image, stage_image)) onto_clear = false;
    sk_render_debug_pop(render);
  }
  IM_ASSERT(onto_clear != drawn);
  sk_render_debug_pop(render);
  sk_render_end(render);
  release(render);
}

// Whether nothing shows in a cell: no visible layer has a tile there or a
// stroke in progress over it, so its composite is all clear.
bool cell_is_clear(const sk_canvas_s* canvas, size_t j) {
  for (const sk_layer_s* layer : canvas->layers)
    if (layer->visible && (layer->tiles[j] || stage_of(canvas->state, layer, j))) return false;
  return true;
}

// Cells composited for the first time with nothing in them share one
// cleared image (the composite's tiles are shared with nothing else): an
// empty canvas, or the empty parts of one, take one image and one pass
// instead of one per cell. The next composite of such a cell gives it an
// image of its own (composite_cell).
struct ClearCells {
  sk_canvas_s* canvas;
  sk_tile_s* shared = nullptr;
  explicit ClearCells(sk_canvas_s* c) : canvas(c) {}
  ~ClearCells() {
    if (shared) sk_pool_put_tile(canvas->state->pool, shared);
  }
  ClearCells(const ClearCells&) = delete;
  ClearCells& operator=(const ClearCells&) = delete;
  sk_tile_s* tile() {
    if (!shared) {
      shared = sk_pool_get_tile(canvas->state->pool);
      sk_image_set_debug_name(shared->image, "Composite of empty cells");
      sk_render_s* render = sk_render_create(canvas->state->device, sk_tile_get_image_write(shared),
                                             sk_render_flag_clear);
      sk_render_end(render);
      release(render);
    }
    return sk_tile_clone(shared, canvas);
  }
};

}  // namespace

void sk_canvas_s::update_composite() {
  uint32_t cx = sk_canvas_get_columns(this), cy = sk_canvas_get_rows(this);
  size_t cells = size_t{cx} * cy;
  bool every_cell = composite.size() != cells;
  if (every_cell) {
    for (sk_tile_s* tile : composite)
      if (tile) sk_pool_put_tile(state->pool, tile);
    composite.assign(cells, nullptr);
    stale.assign(cells, sk_cell_part{});
  }
  if (height == 0 || !state->device->draws()) return;
  // What the dirty rectangle covers is drawn with what earlier updates
  // left stale: each part composites over the layers as they are now, so
  // drawing their union once leaves what drawing each in turn would.
  mark_stale();
  if (!every_cell && std::find(composite.begin(), composite.end(), nullptr) == composite.end()) {
    // Every cell has its composite: only the stale parts are drawn again
    // (row by row).
    for (uint32_t y = 0; y < cy; ++y)
      for (uint32_t x = 0; x < cx; ++x) {
        sk_cell_part& part = stale[size_t{y} * cx + x];
        if (part.empty()) continue;
        composite_cell(this, x, y, part);
        part = sk_cell_part{};
      }
    return;
  }
  ClearCells clear(this);
  for (uint32_t y = 0; y < cy; ++y)
    for (uint32_t x = 0; x < cx; ++x) {
      size_t j = size_t{y} * cx + x;
      if (!composite[j] && cell_is_clear(this, j))
        composite[j] = clear.tile();
      else if (every_cell || !composite[j])
        composite_cell(this, x, y, kWholeCell);
      else if (!stale[j].empty())
        composite_cell(this, x, y, stale[j]);
      stale[j] = sk_cell_part{};
    }
}

// ---- thumbnail --------------------------------------------------------------

namespace {

struct ThumbnailRequest {
  sk_thumbnail_callback callback;
  void* user_data;
  sk_image_s* image;
};

void deliver_thumbnail(void* user_data) {
  auto* request = static_cast<ThumbnailRequest*>(user_data);
  request->callback(request->user_data, request->image);
  release(request->image);
  delete request;
}

}  // namespace

void sk_canvas_get_thumbnail(sk_canvas_s* canvas, uint32_t level, sk_thumbnail_callback callback, void* user_data) {
  IM_ASSERT(canvas && canvas->state && canvas->state->device && callback);
  IM_ASSERT(level <= 8);  // the divisor is at most 256
  uint32_t w = canvas->width, h = canvas->height;
  IM_ASSERT(w && h);
  for (uint32_t i = 0; i < level; ++i) {
    IM_ASSERT(w >= 2 && h >= 2);
    w >>= 1;
    h >>= 1;
  }
  sk_device_s* device = canvas->state->device;
  if (!device->draws()) {
    dispatch_async(dispatch_get_main_queue(), [callback, user_data] { callback(user_data, nullptr); });
    return;
  }
  uint32_t divisor = 1u << level, step = sk_tile_size / divisor;
  sk_image_s* image = sk_device_image_create(device, sk_format_rgba8, w, h, false);
  device->begin_updates();
  // The dirty rectangle stays for the next update, which resets it.
  if (!sk_rect_is_empty(canvas->dirty) || !canvas->has_composite() || canvas->has_stale()) canvas->update_composite();
  sk_render_s* render = sk_render_create(device, image, sk_render_flag_clear);
  sk_render_checker(render, 0, 0, static_cast<float>(w), static_cast<float>(h));
  uint32_t cx = sk_canvas_get_columns(canvas);
  for (size_t j = 0; j < canvas->composite.size(); ++j) {
    const sk_tile_s* tile = canvas->composite[j];
    if (!tile || tile->image->needs_clear) continue;
    auto x = static_cast<uint32_t>(j % cx) * sk_tile_size / divisor;
    auto y = static_cast<uint32_t>(j / cx) * sk_tile_size / divisor;
    sk_render_image(render, sk_tile_get_image_read(tile), true, static_cast<float>(x), static_cast<float>(y),
                    static_cast<float>(step), static_cast<float>(step), 1.0f);
  }
  sk_render_end(render);
  release(render);
  device->end_updates(deliver_thumbnail, new ThumbnailRequest{callback, user_data, image});
}

// ---- on screen --------------------------------------------------------------

void sk_state_render(sk_state_s* s, sk_render_s* r) {
  IM_ASSERT(r);
  IM_ASSERT(s && s->canvas);
  IM_ASSERT(s->device && s->device->draws());
  IM_ASSERT(!s->canvas->composite.empty());
  sk_state_composite(s);
  const sk_canvas_s* canvas = s->canvas;
  sk_render_debug_push(r, "SK state render");
  sk_render_set_viewport(r, 0, 0, static_cast<float>(canvas->width), static_cast<float>(canvas->height));
  uint32_t cx = sk_canvas_get_columns(canvas);
  constexpr float side = sk_tile_size;
  for (size_t j = 0; j < canvas->composite.size(); ++j) {
    float x = static_cast<float>(j % cx) * side, y = static_cast<float>(j / cx) * side;
    sk_render_checker(r, x, y, side, side);
    const sk_tile_s* tile = canvas->composite[j];
    if (tile && !tile->image->needs_clear) sk_render_image(r, sk_tile_get_image_read(tile), true, x, y, side, side, 1.0f);
  }
  sk_render_debug_pop(r);
}
