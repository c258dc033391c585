#pragma once
// The bristle brush's segment boxes drawn straight into an 8-bit BGRA stage
// tile, byte for byte as im_bb_draw draws them through the rasteriser
// (instanced quads, nib sampled bilinearly with clamped edges, premultiplied
// blending), without its vertex stage, planes, bins and spans: each box is
// set up in fixed point as the rasteriser sets it up (one parallelogram, or
// two triangles with their own interpolation planes where their planes
// differ), its covered rows and spans found with the same edge functions,
// and each span's nib coordinates, sampling and blending are those of the
// span the rasteriser would shade.
//
//   im_stage_set_box_drawer(&im_bb_stage_boxes);   // done at start-up
//   im_bb_draw_boxes(target, nib, uniforms, records, count);  // one pass's draw
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "brushes/im_bristles.h"
#include "raster/IMStageQuads.h"

// A segment record as the geometry kernel writes it (im_bb_quad_bytes).
struct im_bb_quad_s {
  float x0, y0, x1, y1;
  float width;
  uint32_t rgba;  // bytes r, g, b, a
};
static_assert(sizeof(im_bb_quad_s) == im_bb_quad_bytes);

// A segment's direction, length and half width: what its box's corners
// are made of.
struct im_bb_box_frame_s {
  float len, dx, dy, hw;
};

inline im_bb_box_frame_s im_bb_box_frame(const im_bb_quad_s& q) {
  const float ax = q.x1 - q.x0, ay = q.y1 - q.y0, len = std::sqrt(ax * ax + ay * ay);
  const float dx = len > 1e-6f ? ax / len : 1, dy = len > 1e-6f ? ay / len : 0;
  return {len, dx, dy, q.width * 0.5f};
}

// Clip-space position (x, y; z 0, w 1) of the box corner at unit
// coordinates (cu, cv): the box runs half the width past both ends.
// `t`: the transform of the vertex block (a, b, c, d, tx, ty).
inline void im_bb_box_corner(const float* t, const im_bb_quad_s& q, const im_bb_box_frame_s& f, float cu, float cv,
                             float* x, float* y) {
  const float hw = f.hw;
  const float along = -hw + (f.len + 2 * hw) * cu, across = hw * (2 * cv - 1);
  const float px = q.x0 + f.dx * along - f.dy * across, py = q.y0 + f.dy * along + f.dx * across;
  *x = t[0] * px + t[2] * py + t[4];
  *y = -(t[1] * px + t[3] * py + t[5]);
}

// The pass a drawing runs in: a BGRA8 target (its whole size is the
// viewport), the scissor inside it (x, y, w, h) and the rows to write.
struct im_bb_box_target_s {
  uint8_t* pixels = nullptr;  // pixel (0, 0)
  size_t stride = 0;          // bytes per row
  int32_t width = 0, height = 0;
  int32_t scissor[4] = {};
  int32_t row0 = 0, row1 = 0;  // only rows [row0, row1) are written
};

// An R8 nib, level 0.
struct im_bb_box_nib_s {
  const uint8_t* texels = nullptr;
  size_t stride = 0;
  int32_t width = 0, height = 0;
};

// Draws `count` records as im_bb_draw does in a pass with that target and
// scissor, with the 40-byte vertex block `uniforms`; writes only the
// target's rows [row0, row1).
void im_bb_draw_boxes(const im_bb_box_target_s& target, const im_bb_box_nib_s& nib, const float* uniforms,
                      const im_bb_quad_s* records, uint32_t count);

// Whether small boxes are drawn eight at a time with the CPU's vector
// instructions where it has them (on unless turned off); returns the
// previous setting. Either way the bytes are the same.
bool im_bb_box_lanes(bool on);

// The stage's box drawer: one compute pass of the passes, each tile's rows
// split among the workers. Declines (false) unless the nib is R8 and every
// target BGRA8 with one sample.
bool im_bb_stage_boxes(gpu_cmdbuf cmds, gpu_texture nib, const IMStageBoxPass* passes, uint32_t n,
                       const IMStageBoxDraw* draws);
