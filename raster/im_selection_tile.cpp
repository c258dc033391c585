#include "raster/im_selection_tile.h"

#include "platform/cg/cg_bitmap_context.h"

void im_selection_tile_bytes(IMGraphicsBuffer& tile, bool modified,
                             const std::function<void(uint8_t* bytes, size_t stride)>& body) {
  CGContextRef context = tile.lock();
  if (!context) return;
  body(static_cast<uint8_t*>(CGBitmapContextGetData(context)), CGBitmapContextGetBytesPerRow(context));
  tile.unlockModified(modified);
}
