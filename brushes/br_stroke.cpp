// Stroke lifecycle: points, appending, ending, predicted and estimated points.
#include <cmath>
#include <cstring>

#include "brushes/br_array.h"
#include "brushes/br_stroke_private.h"
#include "brushes/halloc.h"
#include "platform/base/im_assert.h"

br_cp_s* br_cp_new(void) { return static_cast<br_cp_s*>(halloc_zeroed(1, sizeof(br_cp_s))); }

void br_cp_free(br_cp_s* cp) { halloc_free(cp); }

float br_cp_distance(const br_cp_s* a, const br_cp_s* b) {
  float dx = b->pos_x - a->pos_x, dy = b->pos_y - a->pos_y;
  return std::sqrt(dx * dx + dy * dy);
}

br_stroke_s* br_stroke_new(void) {
  return static_cast<br_stroke_s*>(halloc_zeroed(1, sizeof(br_stroke_s)));
}

void br_stroke_free(br_stroke_s* stroke) {
  if (!stroke) return;
  br_arr_free(stroke->points);
  br_arr_free(stroke->lengths);
  halloc_free(stroke);
}

void br__forget_from(br_stroke_s* stroke, int index) {
  if (index < 0) index = 0;
  if (stroke->length_count > index) stroke->length_count = index;
  if (stroke->settled > index) stroke->settled = index;
}

void br__append(br_stroke_s* stroke, br_cp_s* cp) {
  hattach(cp, stroke);
  if (stroke->point_count > 0) {
    const br_cp_s* last = stroke->points[stroke->point_count - 1];
    if (cp->time < last->time) cp->time = last->time;
  }
  br_arr_push(stroke->points, cp);
  stroke->point_count = static_cast<int>(br_arr_len(stroke->points));
}

br_stroke_s* br_stroke_copy(const br_stroke_s* stroke) {
  br_stroke_s* copy = br_stroke_new();
  for (int i = 0; i < stroke->point_count; ++i) {
    br_cp_s* cp = br_cp_new();
    *cp = *stroke->points[i];
    br__append(copy, cp);
  }
  return copy;
}

void br_stroke_set_callback(br_stroke_s* stroke, br_plot_callback callback, void* user) {
  stroke->plot_callback = callback;
  stroke->plot_user = user;
}

void br_stroke_begin(br_stroke_s* stroke, br_cp_s* cp) {
  br_arr_free(stroke->points);
  stroke->point_count = 0;
  br__forget_from(stroke, 0);
  stroke->plotted = false;
  br__append(stroke, cp);
}

void br_stroke_add_point(br_stroke_s* stroke, br_cp_s* cp) {
  br__append(stroke, cp);
  br__advance(stroke);
}

void br_stroke_add_predicted(br_stroke_s* stroke, br_cp_s* cp) {
  if (stroke->plot_callback) {
    br_cp_free(cp);
    return;
  }
  cp->flags |= BR_CP_PREDICTED;
  br__append(stroke, cp);
}

namespace {
// Removes and frees trailing points that match the flag mask.
void drop_trailing(br_stroke_s* stroke, uint32_t mask) {
  int n = stroke->point_count;
  while (n > 0 && (stroke->points[n - 1]->flags & mask)) {
    br_cp_s* cp = stroke->points[n - 1];
    --n;
    // An ended old-style stroke holds its last point twice: free it once.
    if (n == 0 || stroke->points[n - 1] != cp) br_cp_free(cp);
  }
  br_arr_truncate(stroke->points, static_cast<size_t>(n));
  stroke->point_count = n;
  br__forget_from(stroke, n);
  if (stroke->first_changed > n) stroke->first_changed = n;
}

// A tap: one sample at the touch-up point.
void emit_tap(br_stroke_s* stroke, br_cp_s* cp) {
  br_plot_s* plot = br__plot_alloc(1);
  plot->x[0] = cp->pos_x;
  plot->y[0] = cp->pos_y;
  plot->tangent[0] = {0.0f, 0.0f};
  plot->pressure[0] = cp->pressure;
  plot->tilt[0] = {cp->tilt_x, cp->tilt_y};
  plot->time[0] = cp->time;
  plot->velocity[0] = 0.0f;
  stroke->plotted = true;
  br_cp_free(cp);
  stroke->plot_callback(stroke->plot_user, plot);
}
}  // namespace

void br_stroke_predict_clear(br_stroke_s* stroke) {
  if (stroke->plot_callback) return;
  drop_trailing(stroke, BR_CP_PREDICTED);
}

void br_stroke_end(br_stroke_s* stroke, br_cp_s* cp) {
  if (!cp) {
    br_stroke_predict_clear(stroke);
    return;
  }
  if (stroke->plot_callback && !stroke->plotted) {
    emit_tap(stroke, cp);
    return;
  }
  br_stroke_predict_clear(stroke);
  br__append(stroke, cp);
  br__advance(stroke);
  if (stroke->plot_callback) {
    br__append(stroke, cp);
    br__advance(stroke);
  }
}

void br_stroke_estimations_finalize(br_stroke_s* stroke) {
  int n = stroke->point_count;
  br_cp_s** pts = stroke->points;
  if (n >= 2 && !(pts[n - 1]->flags & BR_CP_EST_FORCE) && (pts[n - 2]->flags & BR_CP_EST_FORCE)) {
    int a = n - 2;
    while (a > 0 && (pts[a - 1]->flags & BR_CP_EST_FORCE)) --a;
    int est_count = n - 1 - a;
    IM_ASSERT(est_count >= 1);
    float p = pts[a > 0 ? a - 1 : 0]->pressure;
    for (int k = 0; k < est_count; ++k) {
      float tween = static_cast<float>(k + 1) / static_cast<float>(n - a);
      IM_ASSERT(tween > 0 && tween < 1);
      pts[a + k]->pressure = p * (1.0f - tween);
      pts[a + k]->flags &= ~static_cast<uint32_t>(BR_CP_EST_FORCE);
    }
    // Their pressure changed: consumers must walk them again.
    if (stroke->first_changed > a) stroke->first_changed = a;
  }
  drop_trailing(stroke, BR_CP_PREDICTED | BR_CP_EST_LOCATION | BR_CP_EST_FORCE | BR_CP_EST_ANGLES);
}

void br_stroke_invalidate_from(br_stroke_s* stroke, unsigned index) {
  // A point moved in place: the lengths up to the one before it still hold.
  br__forget_from(stroke, index > static_cast<unsigned>(stroke->point_count) ? stroke->point_count
                                                                             : static_cast<int>(index));
  if (stroke->first_changed < 0 || index < static_cast<unsigned>(stroke->first_changed))
    stroke->first_changed = static_cast<int>(index);
}

br_cp_s br_stroke_last_point(const br_stroke_s* stroke) {
  IM_ASSERT(stroke->point_count);
  return *stroke->points[stroke->point_count - 1];
}

float br_stroke_length(const br_stroke_s* stroke) {
  const int n = stroke->point_count;
  if (n == 0) return 0.0f;
  // lengths[i] is the running sum up to point i, in the order a walk from
  // the first point adds it, so the last entry is that walk's total.
  int i = stroke->length_count;
  if (i == 0) {
    br_arr_truncate(stroke->lengths, 0);
    br_arr_push(stroke->lengths, 0.0f);
    i = 1;
  } else {
    br_arr_truncate(stroke->lengths, static_cast<size_t>(i));
  }
  for (; i < n; ++i)
    br_arr_push(stroke->lengths, stroke->lengths[i - 1] + br_cp_distance(stroke->points[i - 1], stroke->points[i]));
  stroke->length_count = n;
  return stroke->lengths[n - 1];
}
