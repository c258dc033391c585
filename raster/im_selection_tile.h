#pragma once
// Byte access to a single-channel mask tile: the bitmap, locked for the
// duration of the call, as rows of bytes `stride` apart.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "raster/IMGraphicsBuffer.h"

// Runs `body` on the locked bytes and unlocks (modified when `modified`);
// does nothing when the tile has no bitmap.
void im_selection_tile_bytes(IMGraphicsBuffer& tile, bool modified,
                             const std::function<void(uint8_t* bytes, size_t stride)>& body);
