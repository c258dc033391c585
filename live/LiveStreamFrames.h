#pragma once
// The live stream's frame work: the rectangle that changed between two
// captures (found from the four sides inwards, grown to an 8-pixel grid and
// kept inside the frame), cutting a rectangle out of a bitmap context, and
// encoding 32-bit B, G, R, A pixels as a JPEG of quality 0.85 (alpha
// dropped).
#include <cstdint>
#include <optional>

#include "platform/cg/cg_bitmap_context.h"
#include "platform/foundation/ns_any.h"

struct StreamTileRect {
  int x, y, w, h;
  bool operator==(const StreamTileRect&) const = default;
};

// Both buffers hold width × height 32-bit pixels, rows packed; none when
// they are equal.
std::optional<StreamTileRect> stream_changed_rect(const uint32_t* previous, const uint32_t* current, int width,
                                                  int height);

// A new buffer of dstWidth × dstHeight 32-bit pixels (the caller frees it
// with free()) resampled from the rectangle, which must lie inside the
// context.
uint32_t* ContextGetScaledRect(const CGContextRef& context, int x, int y, int w, int h, int dstWidth, int dstHeight);

// One JPEG of the width × height pixels (row stride width × 4); empty data
// when the encoder fails.
NSBytes JpegDataFromPixels(const uint32_t* pixels, int width, int height);
