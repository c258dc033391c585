/*
 * Clones selections tile by tile, and releases a selection's tiles when it is destroyed.
 */
#include "sk/sk_select.h"

#include "sk/sk_tile.h"

sk_select_s::~sk_select_s() {
  for (sk_tile_s* tile : tiles) release_if_set(tile);
}

sk_select_s* sk_select_clone(const sk_select_s* selection, sk_canvas_s* canvas) {
  if (!selection) return nullptr;
  auto* copy = new sk_select_s();
  copy->tiles.reserve(selection->tiles.size());
  // A tile listed twice is cloned twice, so order and count match.
  for (const sk_tile_s* tile : selection->tiles) copy->tiles.push_back(sk_tile_clone(tile, canvas));
  return copy;
}
