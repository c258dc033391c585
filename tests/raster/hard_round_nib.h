#pragma once
// The stamp the stage and stamp pipeline tests draw with.
#include <cstdint>
#include <vector>

#include "raster/IMStage.h"

// 33 × 33 coverage bytes of a hard round nib: full coverage within radius
// 16 of the centre texel, none outside.
inline std::vector<uint8_t> hard_round_nib_pixels() {
  std::vector<uint8_t> px(33 * 33, 0);
  for (int y = 0; y < 33; ++y)
    for (int x = 0; x < 33; ++x)
      if ((x - 16) * (x - 16) + (y - 16) * (y - 16) <= 256) px[size_t(y * 33 + x)] = 255;
  return px;
}

// The hard round nib registered as a stage stamp.
inline uint32_t hard_round_nib() {
  const std::vector<uint8_t> px = hard_round_nib_pixels();
  const uint8_t* levels[1] = {px.data()};
  return IMStage::stampCreateFromBytes(levels, 1, 33, 33, false);
}
