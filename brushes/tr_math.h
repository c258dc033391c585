#pragma once
// Small angle helpers of the brush engine.

// atan2(y, x) by a fast polynomial (error below about 0.01 radians).
float trm_atan2(float y, float x);
// The signed turn from angle a to angle b (radians, any range), both taken
// modulo 2 pi, brought into -pi..pi.
float trm_angle_diff(float a, float b);
