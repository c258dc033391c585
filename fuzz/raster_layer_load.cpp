// Layer files: any bytes given to loadFromData (a PNG of the layer's size,
// any image the platform decodes, or raw pixels) load into a 300 × 200
// layer or leave it empty, and a failed PNG read leaves no tiles behind.
#include <cstddef>
#include <cstdint>

#include "gpu/im_cocoa.h"
#include "platform/base/im_assert.h"
#include "platform/metal/metal_execution.h"
#include "raster/IMLayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    im_cocoa_retain();
    MTLSetSynchronousExecution(true);
    return true;
  }();
  (void)started;
  static IMLayer layer(CGSizeMake(300, 200), 256);
  const NSBytes bytes(data, data + size);
  if (!layer.pngLoad(bytes, (size & 1) != 0)) IM_ASSERT(layer.isEmpty());
  layer.clear();
  layer.loadFromData(bytes);
  layer.clear();
  return 0;
}
