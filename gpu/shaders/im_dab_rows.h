#pragma once
// The rows of an upright dab on a one-channel half-float tile in one go:
// the nib (R8, linear, clamped to the edge) sampled along a texel row,
// times the opacity, "over" the target, eight pixels at a time with AVX2
// and F16C. The texel columns of a span are worked out once for all its
// rows. Each value is computed with the operations, in the order, of
// mtl_r8_clamped_rows followed by mtl_coverage_over_r16f, so the bytes are
// theirs.
#include <cstddef>
#include <cstdint>

#include "platform/metal/MTLShader.h"
#include "platform/metal/metal_sample_r8.h"

// The columns of points k0 .. k1 - 1 of a span at texel coordinate
// (u + k du) * sx: per group of eight, where a 32-byte window of a texel
// row holds the texels the group reads, and which of them.
struct im_dab_columns {
  static constexpr int kGroups = kMTLMaxSpan / 8;
  int k0 = 0, k1 = 0, groups = 0;
  int first[kGroups];
  alignas(32) int32_t selA[kGroups][8], selB[kGroups][8];
  alignas(32) int32_t upA[kGroups][8], upB[kGroups][8];
  alignas(32) float ax[kGroups][8];
};

// Whether the rows run: this CPU has AVX2 and F16C, and they are not
// switched off (tests compare them with the general path).
bool im_dab_rows_available();
void im_dab_rows_set_enabled(bool enabled);

// Prepares the columns; false when some group's texels do not fit a window
// (or the texture has no slack past its rows): then the rows do not apply.
bool im_dab_columns_prepare(const MTLR8Texels& t, float u, float du, float sx, int k0, int k1,
                            im_dab_columns* c);

// One row: point k of the span at texel row coordinate v * sy - 0.5, its
// coverage times (opacity + dOpacity k), with red and alpha "over" the
// half floats at dst (point k0's).
void im_dab_row_over(const MTLR8Texels& t, const im_dab_columns& c, float v, float sy, float opacity,
                     float dOpacity, float red, float alpha, uint8_t* dst);

// Rows of one span at an opacity of 1 (the coverage as it is): row i at
// texel row coordinate v[i] * sy - 0.5, "over" the half floats at
// dst + i * dstStride. The bytes of im_dab_row_over for each row.
void im_dab_rows_over(const MTLR8Texels& t, const im_dab_columns& c, const float* v, int rows, float sy, float red,
                      float alpha, uint8_t* dst, size_t dstStride);
