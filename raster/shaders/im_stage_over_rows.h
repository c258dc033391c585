#pragma once
// A coverage stage composited through a layer onto 8-bit target bytes in
// one pass over the row, eight pixels at a time with AVX2 and F16C: per
// pixel the paint (tint times the stage's half-float coverage) over the
// layer's texel (none: clear), times the layer opacity, over the target.
// Each value is computed with the operations, in the order, of the
// composite function's float path for a Normal layer and a Normal stage
// (stage paint, blend, opacity, loaded destination, blend, store), so the
// bytes are the same.
#include <cstdint>

// Whether the rows run on this CPU (AVX2 and F16C).
bool im_stage_over_rows_available();

// Pixels 0 .. n - 1: `layer` BGRA8 texels or null, `coverage` half floats,
// `tint` premultiplied r, g, b, a, `dst` BGRA8 bytes read and written (only
// written `onto_white`: its pixels are then taken as opaque white). Only
// where im_stage_over_rows_available().
void im_stage_over_row_bgra8(const uint8_t* layer, const uint16_t* coverage, const float tint[4],
                             float layer_opacity, uint8_t* dst, int n, bool onto_white = false);
// The same for `rows` rows of n pixels each, row i from layer[i] (or no
// layer when `layer` is null), coverage[i] onto dst[i]: the bytes of one
// call a row, with the row kernel's set-up made once.
void im_stage_over_rows_bgra8(const uint8_t* const* layer, const uint16_t* const* coverage, const float tint[4],
                              float layer_opacity, uint8_t* const* dst, int rows, int n, bool onto_white = false);
