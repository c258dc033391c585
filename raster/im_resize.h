#pragma once
// Resampling of 8-bit premultiplied four-channel pixels (alpha in the last
// channel) with clamped edges in linear colour space.
#include <cstdint>
#include <functional>

// Filter 1 box, 2 triangle, 3 cubic B-spline, 4 Mitchell, any other value
// cubic B-spline. `progress` (optional) hears 0, a fraction per output row,
// and 1. False when the resampler fails.
bool im_resize_rgba8(const uint8_t* in, int inW, int inH, uint8_t* out, int outW, int outH, int32_t filter,
                     const std::function<void(float)>& progress);
