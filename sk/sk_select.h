#pragma once
// A participant's selection: tiles of the canvas grid. Selections are only
// ever cloned from one another; nothing in the engine draws one yet.
#include <vector>

#include "sk/sk_object.h"

struct sk_canvas_s;
struct sk_tile_s;

struct sk_select_s : sk_object {
  ~sk_select_s() override;  // releases the tiles (they do not go to the pool)

  std::vector<sk_tile_s*> tiles;
};

// Null for null; otherwise a selection of tile clones for `canvas`.
sk_select_s* sk_select_clone(const sk_select_s* selection, sk_canvas_s* canvas);
