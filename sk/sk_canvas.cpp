#include "sk/sk_canvas.h"

#include <cmath>

#include "sk/sk_client.h"
#include "sk/sk_log.h"
#include "sk/sk_state.h"

namespace {
sk_canvas_factory g_factory = nullptr;

bool unit_interval(float v) { return std::isfinite(v) && v >= 0 && v <= 1; }
}  // namespace

bool sk_canvas_s::check(const sk::Message* msg) const {
  if (auto fill = msg->data_as_canvasLayerFill()) {
    const sk::Color4* c = fill->color();
    if (c && !(unit_interval(c->r()) && unit_interval(c->g()) && unit_interval(c->b()) && unit_interval(c->a()))) {
      sk_log(1, "Dropping canvasLayerFill with a colour outside [0, 1]\n");
      return false;
    }
  }
  if (auto name = msg->data_as_canvasLayerSetName()) {
    if (!name->name()) {
      sk_log(1, "Dropping canvasLayerSetName without a name\n");
      return false;
    }
  }
  if (auto blend = msg->data_as_canvasLayerSetBlend()) {
    // Blend modes are read as signed 8-bit values and index a table of 16.
    auto mode = static_cast<int8_t>(blend->blend());
    if (mode < 0 || mode > 15) {
      sk_log(1, "Dropping canvasLayerSetBlend with blend mode %d\n", mode);
      return false;
    }
  }
  return true;
}

void sk_canvas_s::run(const sk::Message* msg) {
  if (msg->data_type() != sk::MessageData_canvasStroke) return;
  if (sk_client_s* client = sk__state_find_client(state, msg->clientId())) sk__client_stroke_end(client);
}

sk_canvas_s* sk_canvas_s::clone(sk_state_s* owner) const {
  auto* copy = new sk_canvas_s(owner, width, height);
  return copy;
}

void sk_canvas_set_factory(sk_canvas_factory factory) { g_factory = factory; }

sk_canvas_s* sk__canvas_create(sk_state_s* state, uint32_t width, uint32_t height) {
  if (g_factory) return g_factory(state, width, height);
  return new sk_canvas_s(state, width, height);
}

// The canvas commands are exactly the undoable ones.
bool sk__canvas_is_command(int type) {
  return type > sk::MessageData_NONE && type <= sk::MessageData_MAX && sk__msg_is_undoable(type);
}

void sk_canvas_add_dirty_all(sk_canvas_s* canvas) {
  sk_canvas_add_dirty_rect(canvas, 0, 0, static_cast<float>(canvas->width), static_cast<float>(canvas->height));
}

void sk_canvas_add_dirty_rect(sk_canvas_s* canvas, float x, float y, float w, float h) {
  canvas->dirty = sk_rect_union(canvas->dirty, sk_rect_make(x, y, w, h));
}

uint32_t sk_canvas_get_width(const sk_canvas_s* canvas) { return canvas->width; }
uint32_t sk_canvas_get_height(const sk_canvas_s* canvas) { return canvas->height; }
