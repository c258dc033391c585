#pragma once
// One input point of a live-engine stroke (40 bytes).
#include <cstdint>

struct sk_point_t {
  float pos_x, pos_y;  // canvas pixels
  float pressure;      // 1.0 when the input has none
  float tilt_x;        // azimuth as a fraction of a full turn, 0..1
  float tilt_y;        // 0 upright .. 1 flat
  float velocity;      // pixels per second, computed by the engine
  double time;         // seconds; inside a stroke, since its first point
  uint32_t flags;      // sk_point_flag_predicted and the input side's bits
  uint32_t estimation_index;
};
static_assert(sizeof(sk_point_t) == 40, "sk_point_t is 40 bytes");

enum : uint32_t { sk_point_flag_predicted = 8 };

// Zeros with pressure 1.0.
void sk_point_init(sk_point_t* point);
