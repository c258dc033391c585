#pragma once
// The canvas of an engine state: its layers as grids of 256 x 256 GPU tiles,
// one composite tile per grid cell, the dirty rectangle, and the layer and
// stroke commands (types 5 to 16 and 18). Tiles share images copy-on-write,
// so clones (rollback snapshots) are cheap. Without a drawing device (no
// Metal attached) the layer table works but no layer keeps pixels; attaching
// the device replays the history to make them. The dispatcher and the update
// reach the canvas through its virtual operations, so tests can install a
// canvas of their own through the factory.
#include <cstdint>
#include <vector>

#include "sk/sk_msg.h"
#include "sk/sk_object.h"
#include "sk/sk_value.h"

struct sk_layer_s;
struct sk_state_s;
struct sk_tile_s;
struct sk_image_s;

inline constexpr uint32_t sk_tile_size = 256;
// More layers than any drawing needs, few enough that a peer cannot make a
// device spend its memory on empty layers.
inline constexpr uint32_t sk_canvas_max_layers = 256;

// Pixels [x0, x1) x [y0, y1) of one cell; none when x0 >= x1 or y0 >= y1.
struct sk_cell_part {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  bool whole() const { return x0 == 0 && y0 == 0 && x1 == sk_tile_size && y1 == sk_tile_size; }
  // The smallest part holding both.
  void add(const sk_cell_part& p);
};

struct sk_canvas_s : sk_object {
  sk_canvas_s(sk_state_s* owner, uint32_t w, uint32_t h);
  ~sk_canvas_s() override;

  sk_state_s* state;  // owner, not counted
  uint32_t width, height;
  std::vector<sk_tile_s*> composite;  // cx * cy cells once composited, null until drawn
  std::vector<sk_layer_s*> layers;    // bottom first, one reference each
  sk_rect_t dirty = sk_rect_zero();
  // Per cell once composited, the part whose composite is out of date: what
  // the updates changed since it was last drawn, drawn when the composite
  // is read (sk_state_composite).
  std::vector<sk_cell_part> stale;

  // Whether a command of a canvas type may run: false drops it (on every
  // device alike, since it depends only on the message and the layer table).
  virtual bool check(const sk::Message* msg) const;
  // Runs a command of a canvas type inside one device update.
  virtual void run(const sk::Message* msg);
  // Drops every layer (the size and the composite stay).
  virtual void release_layers();
  // Inserts a new layer with that id at that position (0 = bottom; the
  // layer count appends) and renumbers every layer.
  virtual void add_layer(uint16_t index, int32_t id);
  virtual bool has_composite() const { return !composite.empty(); }
  // Recomposites the stale parts and the cells the dirty rectangle touches
  // (every cell when the composite is new); nothing is stale after it.
  virtual void update_composite();
  // Adds what the dirty rectangle covers to the stale parts, to be
  // composited when the composite is next read.
  void mark_stale();
  bool has_stale() const;
  // Whether every cell has its composite (a drawing device made them).
  bool composite_drawn() const;
  // A copy for another state: the same layers (tiles shared), no composite,
  // nothing dirty.
  virtual sk_canvas_s* clone(sk_state_s* owner) const;
};

using sk_canvas_factory = sk_canvas_s* (*)(sk_state_s* state, uint32_t width, uint32_t height);
// Installs the factory of new states' canvases; null restores the base one.
void sk_canvas_set_factory(sk_canvas_factory factory);
sk_canvas_s* sk__canvas_create(sk_state_s* state, uint32_t width, uint32_t height);

// Types 5 to 16 and 18.
bool sk__canvas_is_command(int type);
void sk__canvas_run(sk_canvas_s* canvas, const sk::Message* msg);
void sk__canvas_add_layer(sk_canvas_s* canvas, uint16_t index, int32_t id);
// The layer must exist.
void sk__canvas_delete_layer(sk_canvas_s* canvas, uint32_t id);
// The first layer from the bottom with that id, or null.
sk_layer_s* sk__canvas_get_layer_by_id(const sk_canvas_s* canvas, uint32_t id);
void sk__canvas_update_composite(sk_canvas_s* canvas);
sk_canvas_s* sk_canvas_clone(const sk_canvas_s* canvas, sk_state_s* state);

// Grid columns and rows: ceil(size / 256).
uint32_t sk_canvas_get_columns(const sk_canvas_s* canvas);
uint32_t sk_canvas_get_rows(const sk_canvas_s* canvas);
// Columns [x0, x1) and rows [y0, y1) of the cells a rectangle touches
// (none for an empty rectangle or one that is not a number).
struct sk_cell_range {
  uint32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  bool contains(uint32_t x, uint32_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};
sk_cell_range sk_canvas_cells_of(const sk_canvas_s* canvas, sk_rect_t r);
// The pixels of cell (x, y) a rectangle covers, rounded out to whole pixels
// (none when it misses the cell).
sk_cell_part sk_canvas_part_of(sk_rect_t r, uint32_t x, uint32_t y);
void sk_canvas_add_dirty_rect(sk_canvas_s* canvas, float x, float y, float w, float h);
void sk_canvas_add_dirty_tile(sk_canvas_s* canvas, uint32_t x, uint32_t y);
// The whole canvas: after a reset, a restored snapshot or a deleted layer
// nothing on screen may stay as it was.
void sk_canvas_add_dirty_all(sk_canvas_s* canvas);
uint32_t sk_canvas_get_width(const sk_canvas_s* canvas);
uint32_t sk_canvas_get_height(const sk_canvas_s* canvas);

// Reads the composite back reduced by 2^level (at most 256): the callback
// gets a (width >> level) x (height >> level) rgba8 image on the main thread
// once the GPU has finished, and the image is released when it returns.
// Without a drawing device the callback gets null. The level must leave the
// canvas at least 1 x 1.
using sk_thumbnail_callback = void (*)(void* user_data, sk_image_s* image);
void sk_canvas_get_thumbnail(sk_canvas_s* canvas, uint32_t level, sk_thumbnail_callback callback, void* user_data);
