#pragma once
// The outline of a selection mask: the boundary between selected and
// unselected pixels, traced as closed subpaths along pixel edges, and the
// bounds of the selected pixels.
#include <cstddef>
#include <cstdint>

#include "platform/cg/cg_geometry.h"
#include "platform/cg/cg_path.h"

// `selected` holds width × height bytes, rows top-down `stride` bytes
// apart; a non-zero byte is a selected pixel. Pixels beyond width × height
// count as unselected. The path's points are pixel corners (integers,
// y down); each contour is a move, a line at every turn, a line back to the
// start and a close. Pixels that touch only at a corner join one contour.
// `bounds` receives the integral box of the selected pixels (the last row
// and column included), or the whole width × height when none is selected.
CGMutablePathRef im_selection_outline(const uint8_t* selected, size_t stride, uint32_t width, uint32_t height,
                                      CGRect* bounds);
