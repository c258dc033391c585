#pragma once
// One image embedded in a drawing's statistics: a small JPEG (its length a
// multiple of 4) and the size of its source, not of the JPEG.
#include <cstdint>

#include "platform/foundation/ns_any.h"

struct SketchStatJPG {
  uint32_t width = 0;
  uint32_t height = 0;
  NSBytes data;
};
