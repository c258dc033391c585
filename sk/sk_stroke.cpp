#include "sk/sk_stroke.h"

#include "platform/base/im_assert.h"

sk_stroke_s* sk_stroke_create() { return new sk_stroke_s(); }

sk_stroke_s* sk_stroke_clone(const sk_stroke_s* stroke) {
  if (!stroke) return nullptr;
  auto* copy = new sk_stroke_s();
  copy->points = stroke->points;
  copy->start_time = stroke->start_time;
  copy->processed_index = stroke->processed_index;
  return copy;
}

void sk_stroke_destroy(sk_stroke_s* stroke) {
  IM_ASSERT(stroke);
  release(stroke);
}

void sk_stroke_add_point(sk_stroke_s* stroke, const sk_point_t& point) {
  IM_ASSERT(stroke);
  stroke->points.push_back(point);
}

uint32_t sk_stroke_get_point_count(const sk_stroke_s* stroke) {
  IM_ASSERT(stroke);
  return static_cast<uint32_t>(stroke->points.size());
}

sk_point_t sk_stroke_get_point(const sk_stroke_s* stroke, uint32_t index) {
  IM_ASSERT(stroke && index < stroke->points.size());
  return stroke->points[index];
}

void sk_stroke_predict_clear(sk_stroke_s* stroke) {
  IM_ASSERT(stroke);
  while (!stroke->points.empty() && (stroke->points.back().flags & sk_point_flag_predicted))
    stroke->points.pop_back();
  if (stroke->processed_index > stroke->points.size())
    stroke->processed_index = static_cast<uint32_t>(stroke->points.size());
}
