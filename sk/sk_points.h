#pragma once
// The packed form of a run of stroke points (the points of a clientStrokeMove).
//
//   u8 header: 1 flags column, 2 pressure column, 4 tilt columns, 8 zstd body
//   body: u16 count, i32 dx[n], i32 dy[n], [u16 dpressure[n]],
//         [u16 dtilt_x[n], u16 dtilt_y[n]], [u8 xor_flags[n]], u64 dtime[n]
//   with header bit 8: u24 body length, then one zstd frame of the body.
//
// Each column holds running differences from 0 at fixed precision: positions
// in 1/16 pixel, pressure and tilt in 1/4095, time in 1/255 s. Columns whose
// values all keep their defaults are left out. The writer never compresses
// the body; the reader accepts a compressed one.
#include <zstd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sk/sk_point.h"

enum : uint8_t {
  sk_points_has_flags = 1,
  sk_points_has_pressure = 2,
  sk_points_has_tilt = 4,
  sk_points_compressed = 8,
};

// Replaces `out` with the packed form of 1 to 65535 points. Pressure must be
// below 15, flags below 255 and times below 2^56 seconds.
void sk__points_compress(ZSTD_CCtx* ctx, uint32_t count, const sk_point_t* points,
                         std::vector<uint8_t>* out);

// Appends the points of a packed run to `points`. A blob that is short for
// its columns, holds no point or whose body does not decompress is rejected
// with a log line: the list is left unchanged and false returned.
bool sk__points_decompress(ZSTD_DCtx* ctx, size_t length, const uint8_t* blob,
                           std::vector<sk_point_t>* points);
