#pragma once
// One layer of a live canvas: its place in the stack, how it composites
// (blend mode, alpha, visibility) and its pixels as a grid of tiles, one
// slot per canvas cell, null where the layer is fully transparent.
#include <cstdint>
#include <string>
#include <vector>

#include "sk/sk_object.h"

struct sk_canvas_s;
struct sk_tile_s;

struct sk_layer_s : sk_object {
  ~sk_layer_s() override;

  int32_t blend = 0;              // 0..15, the composite shader's mode
  sk_canvas_s* canvas = nullptr;  // owner, not counted
  uint16_t index = 0;             // position in the canvas's list, kept equal to it
  uint32_t id = 0;                // chosen by the command that made the layer
  std::vector<sk_tile_s*> masks;  // cx * cy, null = no mask data
  std::string name;
  float alpha = 1.0f;
  std::vector<sk_tile_s*> tiles;  // cx * cy, null = transparent cell
  bool visible = true;
};

// A transparent layer with one slot per cell of the canvas.
sk_layer_s* sk_layer_create(sk_canvas_s* canvas, uint32_t id);
// The same values; every tile and mask a clone (shared image) for `canvas`.
sk_layer_s* sk_layer_clone(const sk_layer_s* layer, sk_canvas_s* canvas);
// Fills the whole layer with one premultiplied colour: (0, 0, 0, 0) returns
// every tile to the pool; any other colour gives every cell a tile sharing
// one filled image. Without a drawing device the layer keeps no tiles.
void sk__layer_fill_color(sk_layer_s* layer, float r, float g, float b, float a);
