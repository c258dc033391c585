#pragma once
// A 256 x 256 cell of a layer, of the composite or of a participant's
// stage: a reference to an rgba16 image, shared copy-on-write between tiles
// (fills, clones, snapshots) and copied on the first write.
#include <cstdint>

#include "sk/sk_object.h"

struct sk_canvas_s;
struct sk_image_s;

struct sk_tile_s : sk_object {
  ~sk_tile_s() override;

  sk_canvas_s* canvas = nullptr;  // null while the tile rests in the pool
  bool shared = false;            // the image may also be another tile's
  sk_image_s* image = nullptr;    // rgba16, 256 x 256, one level (counted)
  uint32_t version = 0;           // stamp of the last hand-out for writing
};

// A tile with a new image that needs clearing (only the pool calls it). The
// canvas's state must have a device with Metal attached.
sk_tile_s* sk_tile_create(sk_canvas_s* canvas);
// Null for null; otherwise a tile of `canvas` on the same image (both then
// shared), with the same version.
sk_tile_s* sk_tile_clone(const sk_tile_s* tile, sk_canvas_s* canvas);
sk_image_s* sk_tile_get_image_read(const sk_tile_s* tile);
// An image only this tile references (an image another tile still uses is
// copied first); the tile takes a new version from the state's stamp counter.
sk_image_s* sk_tile_get_image_write(sk_tile_s* tile);
