#pragma once
// Drawing boxes of quad kind 1 (the bristle brush's segments) into the
// stage's colour tiles without a render pass: the stage hands every tile it
// would draw, with its scissor and draws, to a box drawer that the bristle
// module (above the raster engine) registers. A drawer that declines leaves
// them to the render path (IMStageQuadDrawer).
#include <cstdint>

#include "gpu/gpu_metal.h"

// One draw of a tile: `quads` records from byte 0 of `buffer`, with the
// tile's 40-byte vertex block (tile origin, tile size, transform).
struct IMStageBoxDraw {
  gpu_buffer buffer{0};
  uint32_t quads = 0;
  float uniforms[10] = {};
};

// One tile's pass: its texture, the scissor (tile pixels x, y, w, h, inside
// the tile), whether the tile was blank (cleared whole first) and its draws
// draws[first .. first + count), in order.
struct IMStageBoxPass {
  gpu_texture target{0};
  int32_t scissor[4] = {};
  bool clear = false;
  uint32_t first = 0, count = 0;
};

// Encodes the passes, in order, on `cmds` and returns true; or returns
// false having encoded nothing.
using IMStageBoxDrawer = bool (*)(gpu_cmdbuf cmds, gpu_texture nib, const IMStageBoxPass* passes, uint32_t n,
                                  const IMStageBoxDraw* draws);
void im_stage_set_box_drawer(IMStageBoxDrawer drawer);
IMStageBoxDrawer im_stage_box_drawer();
