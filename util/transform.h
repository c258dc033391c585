#pragma once
// 2-D and 3-D transform helpers: make, measure and decompose.
#include "platform/cg/ca_transform3d.h"
#include "platform/cg/cg_affine_transform.h"

// The 3-D form of the affine transform that scales by (sx, sy), then
// rotates by `angle` radians, then translates by (tx, ty).
CATransform3D transform_make(float tx, float ty, float sx, float sy, float angle);
// atan2(b, a).
float transform_get_angle(CGAffineTransform t);
// The mean length of the two axis vectors.
float transform_get_scale(CGAffineTransform t);
// Translation (x, y), scale (x, y), rotation about z (radians) and the xy
// shear of `t`. When `t` cannot be decomposed: false, translation (0, 0),
// scale (1, 1), rotation 0 and the shear left as it was.
bool transform_decompose(const CATransform3D& t, float translation[2], float scale[2], float* rotation,
                         float* shear);
