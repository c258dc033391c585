#pragma once
// The outlines of the canvas's shapes between a drag's start and end
// (canvas pixels), shared by the preview and the Select tool's shapes, and
// the equilateral triangle both the outlines and the strokes follow.
#include <array>
#include <cstdint>

#include "platform/cg/cg_path.h"

enum SketchShape : int32_t { kShapeNone = 0, kShapeLine = 1, kShapeEllipse = 2, kShapeRectangle = 3, kShapeTriangle = 4 };

// Centred at `centre` with its first vertex at `vertex`.
std::array<CGPoint, 3> sketch_triangle_vertices(CGPoint centre, CGPoint vertex);
// Line (a segment, or with `lineAsBand` its 1-pixel outline), ellipse
// centred at s through the half-axes |e - s|, rectangle from s to e,
// triangle (closed); `m` maps the points (may be nullptr). Empty for 0.
CGMutablePathRef sketch_shape_path(int32_t shape, CGPoint s, CGPoint e, bool lineAsBand,
                                   const CGAffineTransform* m);
