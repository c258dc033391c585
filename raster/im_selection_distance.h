#pragma once
// Signed distance from the edge of a selection, for growing, shrinking and
// bordering it: the exact Euclidean distance transform (lower envelope of
// parabolas, first down the columns, then along the rows).
#include <cstdint>
#include <vector>

// `values` holds width × height coverages; 0 is unselected, anything else
// selected. The result, per pixel: inside the selection the distance to the
// nearest unselected pixel (positive), outside minus the distance to the
// nearest selected pixel, in pixels. With no pixel of one kind the
// distances to it are about 1e10.
std::vector<float> im_selection_distance_field(const std::vector<float>& values, uint32_t width, uint32_t height);

// Smooth step t³ (t (6t − 15) + 10), t clamped to 0 … 1.
float im_selection_smoothstep(float t);
