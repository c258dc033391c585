#pragma once
// The transform tool's geometry, free of views. Transforms are row-vector
// 4 x 4 matrices ("a then b" is a·b) on centred canvas pixels; a point maps
// projectively with a fourth component of exactly 0 taken as 1. Snapping
// and the handle rules work on plain points so tables of cases can hold them.
#include <cstddef>
#include <cstdint>

#include "platform/cg/ca_transform3d.h"
#include "platform/cg/cg_geometry.h"

// The point through the transform, divided by its fourth component.
CGPoint xform_map(const CATransform3D& t, CGPoint p);
bool xform_finite(const CATransform3D& t);

// The projective mapping of the unit square (0,0), (1,0), (1,1), (0,1) onto
// p[0..3]. False (and `out` untouched) when the quadrilateral is degenerate
// (its determinant D near 0), the result is not finite, or the fourth
// component is not positive at every corner (the quad folds through
// infinity): drawing through such a mapping would smear or mirror pixels.
bool xform_square_to_quad(const CGPoint p[4], CATransform3D* out);

// The change of one or two touches from their begin points to their
// current points (view pixels; `centre` is the canvas centre): one touch a
// whole-pixel translation, two a similarity (uniform scale, rotation,
// translation) that takes b[0] to c[0] and b[1] to c[1], or a translation
// when the begin points nearly coincide. The identity without touches.
CATransform3D xform_from_touches(const CGPoint* begin, const CGPoint* current, size_t count, CGPoint centre);

// Scale kept within 1/128 and 64 times the starting scale (the length of
// the first row), by a uniform scale about the canvas centre.
CATransform3D xform_limit_scale(const CATransform3D& t, const CATransform3D& original);

// Snap-line bits: left, top, right, bottom edges, vertical and horizontal
// centre lines.
enum : uint32_t {
  kXformSnapLeft = 1,
  kXformSnapTop = 2,
  kXformSnapRight = 4,
  kXformSnapBottom = 8,
  kXformSnapCentreX = 16,
  kXformSnapCentreY = 32,
};

// Snapping of a touch-driven transform: when it decomposes with no shear
// and turns within 5 degrees of a right angle, the angle becomes that right
// angle exactly (shear and perspective dropped) and, with `position`, the
// content's bounding box moves onto an edge or centre line within `reach`
// canvas pixels. `bits` gets the snap lines to show (0 when nothing snapped
// by position).
CATransform3D xform_snap(const CATransform3D& t, CGSize canvas, double reach, bool position, uint32_t* bits);

// A dragged handle's centre (view pixels) snapped to the canvas edges
// within `reach`: the right and bottom edges win over the left and top.
CGPoint xform_snap_point(CGPoint p, CGSize canvas, double reach, uint32_t* bits);

// Where the four corner handles go when handle `index` (0..7) is dragged to
// `dragged`: `start` holds the corners when the drag began, `current` where
// they are now (both in one coordinate space, handles 0..3). In distort
// mode a corner stays where it is dragged and an edge carries its two
// corners along; otherwise the quad stays a rectangle in its own
// perspective frame. False when the start quad cannot be inverted.
bool xform_handle_corners(size_t index, CGPoint dragged, const CGPoint start[4], const CGPoint current[4],
                          bool distort, CGPoint out[4]);

// The transform whose source rectangle (centred, canvas-sized) lands on the
// quad of corners (view pixels, handles 0..3 order); false as for
// xform_square_to_quad.
bool xform_from_corners(const CGPoint corners[4], CGSize canvas, CATransform3D* out);

// Scale, then rotation (radians, exact at right angles), then translation.
CATransform3D xform_make(double tx, double ty, double sx, double sy, double angle);
