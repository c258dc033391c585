#pragma once
// The points of one drag of a finger or pen, owned by the participant that
// draws it. Points only grow at the end, except that trailing predicted
// points are replaced by real ones.
#include <cstdint>
#include <vector>

#include "sk/sk_object.h"
#include "sk/sk_point.h"

struct sk_stroke_s : sk_object {
  std::vector<sk_point_t> points;
  double start_time = 0;        // time of the first point as it arrived
  uint32_t processed_index = 0;  // highest point index the last update used
};

sk_stroke_s* sk_stroke_create();
sk_stroke_s* sk_stroke_clone(const sk_stroke_s* stroke);  // null gives null
void sk_stroke_destroy(sk_stroke_s* stroke);
void sk_stroke_add_point(sk_stroke_s* stroke, const sk_point_t& point);
uint32_t sk_stroke_get_point_count(const sk_stroke_s* stroke);
sk_point_t sk_stroke_get_point(const sk_stroke_s* stroke, uint32_t index);
// Removes points from the end while the last one is predicted.
void sk_stroke_predict_clear(sk_stroke_s* stroke);
