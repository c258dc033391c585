// The canvas's layer table and its commands, and which parts of the
// composite are stale. Compositing and read-back are in sk_composite.cpp.
#include "sk/sk_canvas.h"

#include <algorithm>
#include <cmath>

#include "sk/sk_client.h"
#include "sk/sk_device.h"
#include "sk/sk_layer.h"
#include "sk/sk_log.h"
#include "sk/sk_pool.h"
#include "sk/sk_state.h"
#include "sk/sk_stroke.h"
#include "sk/sk_tile.h"

namespace {
sk_canvas_factory g_factory = nullptr;

bool unit_interval(float v) { return std::isfinite(v) && v >= 0 && v <= 1; }

bool drop(const sk::Message* msg, const char* why) {
  sk_log(1, "Dropping %s from client %d: %s\n", sk__msg_type_name(msg->data_type()), msg->clientId(), why);
  return false;
}

void renumber(sk_canvas_s* canvas) {
  for (size_t i = 0; i < canvas->layers.size(); ++i) canvas->layers[i]->index = static_cast<uint16_t>(i);
}
}  // namespace

sk_canvas_s::sk_canvas_s(sk_state_s* owner, uint32_t w, uint32_t h) : state(owner), width(w), height(h) {}

sk_canvas_s::~sk_canvas_s() {
  for (sk_layer_s* layer : layers) release(layer);
  sk_pool_s* pool = state ? state->pool : nullptr;
  for (sk_tile_s* tile : composite)
    if (tile) sk_pool_put_tile(pool, tile);
}

// ---- checks -----------------------------------------------------------------

bool sk_canvas_s::check(const sk::Message* msg) const {
  if (!msg->data()) return drop(msg, "without a table");
  if (auto fill = msg->data_as_canvasLayerFill()) {
    const sk::Color4* c = fill->color();
    if (!c) return drop(msg, "without a colour");
    if (!(unit_interval(c->r()) && unit_interval(c->g()) && unit_interval(c->b()) && unit_interval(c->a())))
      return drop(msg, "with a colour outside [0, 1]");
  }
  if (auto name = msg->data_as_canvasLayerSetName()) {
    if (!name->name()) return drop(msg, "without a name");
  }
  if (auto blend = msg->data_as_canvasLayerSetBlend()) {
    // Blend modes are read as signed 8-bit values and index a table of 16.
    auto mode = static_cast<int8_t>(blend->blend());
    if (mode < 0 || mode > 15) return drop(msg, "with a blend mode outside 0..15");
  }
  if (auto alpha = msg->data_as_canvasLayerSetAlpha()) {
    if (!std::isfinite(alpha->alpha())) return drop(msg, "with an alpha that is not a number");
  }
  if (auto add = msg->data_as_canvasLayerAdd()) {
    if (add->index() > layers.size()) return drop(msg, "with an index above the layer count");
  }
  if (msg->data_type() == sk::MessageData_canvasLayerAdd || msg->data_type() == sk::MessageData_canvasLayerDuplicate) {
    if (layers.size() >= sk_canvas_max_layers) return drop(msg, "beyond the most layers a canvas holds");
  }
  return true;
}

// ---- running ----------------------------------------------------------------

namespace {

// What a command tells the watchers once its GPU work is recorded.
struct Outcome {
  bool layers_changed = false;
  bool layer_changed = false;
  uint16_t layer_index = 0;
};

sk_layer_s* find(sk_canvas_s* canvas, int32_t id) {
  sk_layer_s* layer = sk__canvas_get_layer_by_id(canvas, static_cast<uint32_t>(id));
  if (!layer) sk_log(1, "Layer id %x not found\n", static_cast<uint32_t>(id));
  return layer;
}

void duplicate(sk_canvas_s* canvas, const sk::canvasLayerDuplicate* t, Outcome* out) {
  sk_layer_s* source = find(canvas, t->layerId());
  if (!source) return;
  sk_layer_s* copy = sk_layer_clone(source, canvas);
  copy->id = static_cast<uint32_t>(t->newLayerId());
  canvas->layers.insert(canvas->layers.begin() + source->index, copy);  // directly below the source
  renumber(canvas);
  sk_canvas_add_dirty_all(canvas);
  out->layers_changed = true;
}

void fill(sk_canvas_s* canvas, const sk::canvasLayerFill* t, Outcome* out) {
  sk_layer_s* layer = find(canvas, t->layerId());
  if (!layer) return;
  const sk::Color4* c = t->color();
  sk_color_t color = sk_color_make(c->r(), c->g(), c->b(), c->a());
  sk__layer_fill_color(layer, color.r, color.g, color.b, color.a);
  sk_canvas_add_dirty_all(canvas);
  out->layer_changed = true;
  out->layer_index = layer->index;
}

// The setters: the layer's value changes, and with it what the canvas shows
// (a name shows nowhere).
void set(sk_canvas_s* canvas, const sk::Message* msg) {
  if (auto t = msg->data_as_canvasLayerSetAlpha()) {
    if (sk_layer_s* layer = find(canvas, t->layerId())) layer->alpha = std::clamp(t->alpha(), 0.0f, 1.0f);
  } else if (auto t = msg->data_as_canvasLayerSetBlend()) {
    if (sk_layer_s* layer = find(canvas, t->layerId())) layer->blend = static_cast<int8_t>(t->blend());
  } else if (auto t = msg->data_as_canvasLayerSetName()) {
    if (sk_layer_s* layer = find(canvas, t->layerId())) layer->name = t->name()->str();
    return;
  } else if (auto t = msg->data_as_canvasLayerSetVisible()) {
    if (sk_layer_s* layer = find(canvas, t->layerId())) layer->visible = t->visible();
  }
  sk_canvas_add_dirty_all(canvas);
}

void run_command(sk_canvas_s* canvas, const sk::Message* msg, Outcome* out) {
  switch (msg->data_type()) {
    case sk::MessageData_canvasLayerAdd: {
      auto t = msg->data_as_canvasLayerAdd();
      sk__canvas_add_layer(canvas, t->index(), t->layerId());
      out->layers_changed = true;
      return;
    }
    case sk::MessageData_canvasLayerDelete: {
      auto t = msg->data_as_canvasLayerDelete();
      if (!find(canvas, t->layerId())) return;
      sk__canvas_delete_layer(canvas, static_cast<uint32_t>(t->layerId()));
      sk_canvas_add_dirty_all(canvas);  // its pixels must leave the screen
      out->layers_changed = true;
      return;
    }
    case sk::MessageData_canvasLayerDuplicate:
      return duplicate(canvas, msg->data_as_canvasLayerDuplicate(), out);
    case sk::MessageData_canvasLayerFill:
      return fill(canvas, msg->data_as_canvasLayerFill(), out);
    case sk::MessageData_canvasLayerSetAlpha:
    case sk::MessageData_canvasLayerSetBlend:
    case sk::MessageData_canvasLayerSetName:
    case sk::MessageData_canvasLayerSetVisible:
      return set(canvas, msg);
    case sk::MessageData_canvasStroke:
      if (sk_client_s* client = sk__state_find_client(canvas->state, msg->clientId()); client && client->stroke) {
        sk_stroke_predict_clear(client->stroke);
        sk__client_stroke_update(client, true);
        sk__client_stroke_end(client);
      }
      return;
    default:  // merge, reorder, transform and resize change nothing here
      return;
  }
}

}  // namespace

void sk_canvas_s::run(const sk::Message* msg) {
  Outcome out;
  state->device->begin_updates();
  run_command(this, msg, &out);
  state->device->end_updates();
  // Watchers hear of the change once the update is closed, so one that runs
  // a command of its own records a new update (into the same command buffer
  // inside a run, after this one).
  if (out.layers_changed) sk_state_dispatch_event(state, sk_event_layers_changed, 0, nullptr);
  if (out.layer_changed) sk_state_dispatch_event(state, sk_event_layer_changed, sizeof out.layer_index, &out.layer_index);
}

void sk_canvas_s::release_layers() {
  for (sk_layer_s* layer : layers) release(layer);
  layers.clear();
}

void sk_canvas_s::add_layer(uint16_t index, int32_t id) {
  IM_ASSERT(index <= layers.size());
  layers.insert(layers.begin() + index, sk_layer_create(this, static_cast<uint32_t>(id)));
  renumber(this);
}

sk_canvas_s* sk_canvas_s::clone(sk_state_s* owner) const {
  auto* copy = new sk_canvas_s(owner, width, height);
  copy->layers.reserve(layers.size());
  for (const sk_layer_s* layer : layers) {
    copy->layers.push_back(sk_layer_clone(layer, copy));
    IM_ASSERT(copy->layers.back()->canvas == copy);
  }
  return copy;
}

// ---- the composite's stale parts ----------------------------------------------

void sk_cell_part::add(const sk_cell_part& p) {
  if (p.empty()) return;
  if (empty()) {
    *this = p;
    return;
  }
  x0 = std::min(x0, p.x0), y0 = std::min(y0, p.y0);
  x1 = std::max(x1, p.x1), y1 = std::max(y1, p.y1);
}

void sk_canvas_s::mark_stale() {
  const uint32_t cx = sk_canvas_get_columns(this);
  const size_t count = size_t{cx} * sk_canvas_get_rows(this);
  if (!state->device->draws() || composite.size() != count || stale.size() != count) return;  // drawn whole next
  const sk_cell_range cells = sk_canvas_cells_of(this, dirty);
  for (uint32_t y = cells.y0; y < cells.y1; ++y)
    for (uint32_t x = cells.x0; x < cells.x1; ++x) stale[size_t{y} * cx + x].add(sk_canvas_part_of(dirty, x, y));
}

bool sk_canvas_s::has_stale() const {
  return std::any_of(stale.begin(), stale.end(), [](const sk_cell_part& p) { return !p.empty(); });
}

bool sk_canvas_s::composite_drawn() const {
  return !composite.empty() && std::find(composite.begin(), composite.end(), nullptr) == composite.end();
}

// ---- the module's functions -------------------------------------------------

void sk_canvas_set_factory(sk_canvas_factory factory) { g_factory = factory; }

sk_canvas_s* sk__canvas_create(sk_state_s* state, uint32_t width, uint32_t height) {
  if (g_factory) return g_factory(state, width, height);
  return new sk_canvas_s(state, width, height);
}

// The canvas commands are exactly the undoable ones.
bool sk__canvas_is_command(int type) {
  return type > sk::MessageData_NONE && type <= sk::MessageData_MAX && sk__msg_is_undoable(type);
}

void sk__canvas_run(sk_canvas_s* canvas, const sk::Message* msg) {
  IM_ASSERT(canvas && msg);
  canvas->run(msg);
}

void sk__canvas_add_layer(sk_canvas_s* canvas, uint16_t index, int32_t id) {
  IM_ASSERT(canvas);
  canvas->add_layer(index, id);
}

void sk__canvas_delete_layer(sk_canvas_s* canvas, uint32_t id) {
  IM_ASSERT(canvas);
  sk_layer_s* layer = sk__canvas_get_layer_by_id(canvas, id);
  IM_ASSERT(layer);
  canvas->layers.erase(canvas->layers.begin() + layer->index);
  release(layer);
  renumber(canvas);
}

sk_layer_s* sk__canvas_get_layer_by_id(const sk_canvas_s* canvas, uint32_t id) {
  IM_ASSERT(canvas);
  for (sk_layer_s* layer : canvas->layers)
    if (layer->id == id) return layer;
  return nullptr;
}

void sk__canvas_update_composite(sk_canvas_s* canvas) {
  IM_ASSERT(canvas);
  canvas->update_composite();
}

sk_canvas_s* sk_canvas_clone(const sk_canvas_s* canvas, sk_state_s* state) {
  IM_ASSERT(canvas);
  return canvas->clone(state);
}

uint32_t sk_canvas_get_columns(const sk_canvas_s* canvas) { return (canvas->width + sk_tile_size - 1) / sk_tile_size; }
uint32_t sk_canvas_get_rows(const sk_canvas_s* canvas) { return (canvas->height + sk_tile_size - 1) / sk_tile_size; }

namespace {
uint32_t cell_index(double v, uint32_t count) {
  if (!(v > 0)) return 0;  // NaN too
  return static_cast<uint32_t>(std::min(v / sk_tile_size, static_cast<double>(count)));
}
}  // namespace

sk_cell_range sk_canvas_cells_of(const sk_canvas_s* canvas, sk_rect_t r) {
  sk_cell_range range;
  if (sk_rect_is_empty(r)) return range;
  uint32_t cx = sk_canvas_get_columns(canvas), cy = sk_canvas_get_rows(canvas);
  range.x0 = cell_index(std::floor(r.x), cx);
  range.y0 = cell_index(std::floor(r.y), cy);
  range.x1 = cell_index(std::ceil(double{r.x} + r.w) + sk_tile_size - 1, cx);
  range.y1 = cell_index(std::ceil(double{r.y} + r.h) + sk_tile_size - 1, cy);
  return range;
}

sk_cell_part sk_canvas_part_of(sk_rect_t r, uint32_t x, uint32_t y) {
  auto local = [](double v, uint32_t origin) {
    return static_cast<uint32_t>(std::clamp(v - origin, 0.0, double{sk_tile_size}));
  };
  const uint32_t ox = x * sk_tile_size, oy = y * sk_tile_size;
  return {local(std::floor(r.x), ox), local(std::floor(r.y), oy), local(std::ceil(double{r.x} + r.w), ox),
          local(std::ceil(double{r.y} + r.h), oy)};
}

void sk_canvas_add_dirty_rect(sk_canvas_s* canvas, float x, float y, float w, float h) {
  canvas->dirty = sk_rect_union(canvas->dirty, sk_rect_make(x, y, w, h));
}

void sk_canvas_add_dirty_tile(sk_canvas_s* canvas, uint32_t x, uint32_t y) {
  constexpr float side = sk_tile_size;
  sk_canvas_add_dirty_rect(canvas, static_cast<float>(x) * side, static_cast<float>(y) * side, side, side);
}

void sk_canvas_add_dirty_all(sk_canvas_s* canvas) {
  sk_canvas_add_dirty_rect(canvas, 0, 0, static_cast<float>(canvas->width), static_cast<float>(canvas->height));
}

uint32_t sk_canvas_get_width(const sk_canvas_s* canvas) { return canvas->width; }
uint32_t sk_canvas_get_height(const sk_canvas_s* canvas) { return canvas->height; }
