/*
 * Turns recorded samples into one brush stroke, from begin through periodic updates to end, and
 * counts the updates that returned a non-empty rectangle.
 */
#include "app/StrokeReplay.h"

#include <algorithm>
#include <vector>

#include "app/InputSamples.h"
#include "brushes/BrushAirbrush.h"

namespace {

br_cp_s* control_point(const InputSample& s) {
  br_cp_s* cp = br_cp_new();
  cp->pos_x = s.x;
  cp->pos_y = s.y;
  cp->pressure = s.pressure;
  cp->tilt_x = s.azimuth;
  cp->tilt_y = s.tilt;
  cp->time = s.t;
  return cp;
}

}  // namespace

int stroke_replay_feed(BrushAirbrush& brush, const std::vector<InputSample>& samples, int perUpdate) {
  if (samples.empty()) return 0;
  br_stroke_s* stroke = br_stroke_new();
  br_stroke_begin(stroke, control_point(samples.front()));
  brush.strokeNewBegin(stroke);
  int updates = 0;
  // The first and last samples are kept for begin and end. Ten samples with perUpdate 4 ask for
  // updates at i = 4 and 8.
  for (size_t i = 1; i + 1 < samples.size(); ++i) {
    br_stroke_add_point(stroke, control_point(samples[i]));
    if (i % size_t(std::max(perUpdate, 1)) == 0 && !CGRectIsEmpty(brush.strokeNewUpdate(stroke))) ++updates;
  }
  br_stroke_end(stroke, control_point(samples.back()));
  brush.strokeNewEnd(stroke);
  br_stroke_free(stroke);
  return updates;
}
