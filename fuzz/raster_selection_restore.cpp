// Stored selections: any bytes taken as an undo action's argument stream
// restore into a 300 × 200 selection (2 tiles of 256) without writing past
// its tiles; a stored mask that does not fit leaves the selection cleared.
#include <cstddef>
#include <cstdint>

#include "canvas/tra/tra.h"
#include "fuzz/raster_start.h"
#include "gpu/im_cocoa.h"
#include "platform/base/im_assert.h"
#include "raster/IMSelection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_raster_start();
  static IMSelection selection(CGSizeMake(300, 200), 256);
  tra_action* action = tra_action_create("selection");
  tra_action_bits_set(action, size, data);
  selection.restoreFromAction(action);
  if (selection.active()) {
    // A restored selection stores back to one entry per tile.
    tra_action* again = tra_action_create("selection");
    selection.storeToAction(again);
    size_t count = 0;
    uint64_t* lengths = nullptr;
    const uint8_t** blobs = nullptr;
    IM_ASSERT(tra_action_get_blob_array(again, "s-tiles", &count, &lengths, &blobs) == 1);
    IM_ASSERT(count == 2);
    free(lengths);
    free(blobs);
    tra_action_destroy(again);
  }
  tra_action_destroy(action);
  return 0;
}
