// Stored layers: any bytes taken as an undo action's argument stream
// restore, as a whole layer and as a rectangle, into a 300 × 200 layer (two
// tiles of 256) without writing past its tiles or changing its size; the
// rectangle written lies on the layer.
#include <cstddef>
#include <cstdint>

#include "canvas/layer_snapshot.h"
#include "fuzz/raster_start.h"
#include "platform/base/im_assert.h"
#include "raster/IMLayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_raster_start();
  static IMLayer whole(CGSizeMake(300, 200), 256), part(CGSizeMake(300, 200), 256);
  tra_action* action = tra_action_create("layer-set");
  tra_action_bits_set(action, size, data);
  layer_snapshot_restore_full(whole, action, 0);
  const CGRect written = layer_snapshot_restore_rect(part, action);
  IM_ASSERT(whole.size().width == 300 && whole.size().height == 200 && whole.xTiles() == 2);
  IM_ASSERT(CGRectIsNull(written) || CGRectContainsRect(CGRectMake(0, 0, 300, 200), written));
  // What was restored stores again as one entry per tile.
  tra_action* again = tra_action_create("layer-set");
  layer_snapshot_store_full(whole, again, 0);
  IM_ASSERT(layer_snapshot_restore_full(part, again, 0));
  tra_action_destroy(again);
  tra_action_destroy(action);
  return 0;
}
