#pragma once
// The canvas of an engine state, as the dispatcher and the update see it:
// size, dirty rectangle, and the layer and stroke commands (types 5 to 16
// and 18). Layer storage, tiles and compositing belong to the tiled canvas,
// which derives from this class and overrides the storage operations; the
// base keeps no pixels. The canvas of a new state comes from a replaceable
// factory, so tests can install a canvas of their own.
#include <cstdint>

#include "sk/sk_msg.h"
#include "sk/sk_object.h"
#include "sk/sk_value.h"

struct sk_state_s;

struct sk_canvas_s : sk_object {
  sk_canvas_s(sk_state_s* owner, uint32_t w, uint32_t h) : state(owner), width(w), height(h) {}

  sk_state_s* state;  // owner, not counted
  uint32_t width, height;
  sk_rect_t dirty = sk_rect_zero();

  // Whether a command of a canvas type may run: false drops it (on every
  // device alike). The base checks what the message alone decides: a fill
  // colour must be finite and within [0, 1], a blend mode within 0..15, a
  // new layer name must be there.
  virtual bool check(const sk::Message* msg) const;
  // Runs a command of a canvas type. The base ends the sender's stroke for
  // canvasStroke and does nothing for the layer commands.
  virtual void run(const sk::Message* msg);
  // Drops every layer (the size and the composite stay).
  virtual void release_layers() {}
  // Inserts a new layer with that id at that position (0 = bottom).
  virtual void add_layer(uint16_t index, int32_t id) {
    (void)index;
    (void)id;
  }
  virtual bool has_composite() const { return composited_; }
  virtual void update_composite() { composited_ = true; }
  // A copy for another state (snapshots).
  virtual sk_canvas_s* clone(sk_state_s* owner) const;

 private:
  bool composited_ = false;
};

using sk_canvas_factory = sk_canvas_s* (*)(sk_state_s* state, uint32_t width, uint32_t height);
// Installs the factory of new states' canvases; null restores the base one.
void sk_canvas_set_factory(sk_canvas_factory factory);
sk_canvas_s* sk__canvas_create(sk_state_s* state, uint32_t width, uint32_t height);

// Types 5 to 16 and 18.
bool sk__canvas_is_command(int type);
void sk_canvas_add_dirty_rect(sk_canvas_s* canvas, float x, float y, float w, float h);
// The whole canvas: after a reset, a restored snapshot or a deleted layer
// nothing on screen may stay as it was.
void sk_canvas_add_dirty_all(sk_canvas_s* canvas);
uint32_t sk_canvas_get_width(const sk_canvas_s* canvas);
uint32_t sk_canvas_get_height(const sk_canvas_s* canvas);
