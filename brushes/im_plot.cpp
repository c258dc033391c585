// The stamp walker: creation, parameters, stroke begin, built-in dynamics
// and handing stamps over in spans.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "brushes/im_plot_private.h"
#include "platform/base/im_assert.h"

namespace {

// The seed parameter (0..1) as a 32-bit seed; values outside the range
// (1 itself included) are limited to it rather than overflowing.
uint32_t seed_from(float value) {
  double v = static_cast<double>(value) * 4294967296.0;
  // The comparison is negated so that NaN also gives 0 instead of reaching the cast. A seed of 0.5
  // becomes 2147483648.
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(v);
}

// Sets input i of the set to a curve (replacing what was there).
void set_curve(br_input_set_s* set, int input, curve_s* curve) {
  // The set owns its curves, so the old one is released before its pointer is lost, and the new
  // one must not be freed by whoever made it.
  curve_free(set->curves[input]);
  set->curves[input] = curve;
}

void reset_set(br_input_set_s* set, const im_plot_s* plot, int taper_amount_index, int pressure_index,
               int velocity_index, float min, float max) {
  // The mode is limited to 0..3 before the cast, since a negative float must not be turned into an
  // unsigned number.
  const float* p = plot->params;
  build_input_set(set, static_cast<unsigned>(im__plot_int(p[IM_PLOT_TAPER_MODE], 0, 3)), p[pressure_index],
                  p[velocity_index], p[taper_amount_index], p[IM_PLOT_TAPER_START], p[IM_PLOT_TAPER_END],
                  p[IM_PLOT_TAPER_REF]);
  // build_input_set leaves min and max as they were, so the range is written here.
  set->min = min;
  set->max = max;
  // The built-in sets are fed the speed after tanh, which does not go above 1, so full scale is 1
  // even when there is no speed curve.
  set->params[br_input_speed].speed.speed_max = 1;
}

// The box a stamp covers, on whole pixels.
im_rect stamp_box(const im_plot_point_s& s) {
  float r = im_plot_point_reach(s);
  return im_rect{std::floor(s.x - r), std::floor(s.y - r), std::ceil(2 * r), std::ceil(2 * r)};
}

}  // namespace

im_plot_s* im_plot_new(void) {
  auto* plot = new im_plot_s();
  plot->opacity_set = br_input_set_new();
  plot->size_set = br_input_set_new();
  return plot;
}

void im_plot_free(im_plot_s* plot) {
  if (!plot) return;
  // These two sets were made in im_plot_new and belong to the walker, unlike the sets in the
  // caller's slots.
  br_input_set_free(plot->opacity_set);
  br_input_set_free(plot->size_set);
  delete plot;
}

void im_plot_set(im_plot_s* plot, int index, float value) {
  IM_ASSERT(plot);
  IM_ASSERT(index >= 0 && index < IM_PLOT_PARAMS);
  if (index == IM_PLOT_TAPER_REF) IM_ASSERT(value >= 0);
  plot->params[index] = value;
}

void im_plot_set_cb(im_plot_s* plot, void* user, im_plot_callback callback) {
  IM_ASSERT(plot);
  plot->user = user;
  plot->callback = callback;
}

void im_plot_set_curves(im_plot_s* plot, int slot, br_input_set_s* set) {
  IM_ASSERT(plot);
  IM_ASSERT(slot >= 0 && slot < IM_PLOT_CURVE_SLOTS);
  // The pointer itself is kept and read again for each stamp, so the set has to outlive the
  // stamping or be taken out of its slot first.
  plot->curves[slot] = set;
}

// The pressure, velocity and taper parameters are turned into curves here, so they must be set
// before this call to count for the stroke.
void im_plot_begin(im_plot_s* plot, br_stroke_s* stroke) {
  IM_ASSERT(plot);
  (void)stroke;
  float* p = plot->params;
  plot->spacing = std::max(p[IM_PLOT_SPACING] * plot->size_set->max, 1.0f);
  plot->total = 0;
  plot->iter = br_stroke_iter_s{0, 0};
  plot->stamp_count = 0;
  br_rand_seed(&plot->rand, seed_from(p[IM_PLOT_SEED]));
  plot->pattern_rotation = 0;
  plot->pattern_offset[0] = plot->pattern_offset[1] = 0;
  plot->orientation = 0;
  plot->mode = IM_PLOT_MODE_BEGUN;
  plot->piece_span = plot->piece_done = 0;
  plot->piece_box = im_rect_zero();
  plot->tilt_angle = 0;
  // Starting elevation, from which simulate_tilt eases towards its speed-based value.
  plot->tilt_elev = 0.25f;
  // The replacement is written into the parameter itself, so im__plot_stamp can use it directly as
  // the lower limit of the spacing.
  if (p[IM_PLOT_MIN_SPACING] == 0) p[IM_PLOT_MIN_SPACING] = 1;
  reset_set(plot->opacity_set, plot, IM_PLOT_TAPER_OPACITY, IM_PLOT_PRESSURE_OPACITY, IM_PLOT_VELOCITY_OPACITY, 0,
            p[IM_PLOT_FLOW]);
  // Size dynamics run from 0.5 up to the size parameter: with size 10 and no curves the radius is
  // 10, and a curve product of 0 would still leave 0.5.
  reset_set(plot->size_set, plot, IM_PLOT_TAPER_SIZE, IM_PLOT_PRESSURE_SIZE, IM_PLOT_VELOCITY_SIZE, 0.5f,
            p[IM_PLOT_SIZE]);
  // Must come after both sets are rebuilt: im__plot_stamp goes by these flags and would ignore a
  // new curve if they were stale.
  im__plot_note_curves(plot);
}

void im__plot_note_curves(im_plot_s* plot) {
  auto any = [](const br_input_set_s* set) {
    return std::any_of(std::begin(set->curves), std::end(set->curves), [](const curve_s* c) { return c != nullptr; });
  };
  plot->opacity_curves = any(plot->opacity_set);
  plot->size_curves = any(plot->size_set);
}

// The sign picks which end is weakened. An amount of 0.25 rises from 0.75 to 1, and -0.25 falls
// from 1 to 0.75. The caller takes over the new curve.
curve_s* im__plot_ramp_curve(float amount) {
  curve_s* c = curve_new();
  if (amount > 0) {
    curve_point_add(c, 0, 1 - amount);
    curve_point_add(c, 1, 1);
  } else {
    curve_point_add(c, 0, 1);
    curve_point_add(c, 1, 1 + amount);
  }
  return c;
}

curve_s* im__plot_taper_curve(float amount) {
  curve_s* c = curve_new();
  for (float x : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
    float e = (x - 1) * (x - 1) * (x - 1) + 1;
    curve_point_add(c, x, e + (1 - e) * (1 - amount));
  }
  return c;
}

void build_input_set(br_input_set_s* set, unsigned taper_mode, float pressure_amount, float velocity_amount,
                     float taper_amount, float taper_start, float taper_end, float taper_ref) {
  IM_ASSERT(taper_ref >= 0);
  // Everything from the previous stroke goes first, so an input whose amount is now 0 ends up
  // without a curve.
  for (int i = 0; i < br_inputs; ++i) {
    set->curves[i] = curve_free(set->curves[i]);
    set->params[i] = br_input_param_s{};
  }
  if (velocity_amount != 0) {
    set_curve(set, br_input_speed, im__plot_ramp_curve(velocity_amount));
    set->params[br_input_speed].speed.speed_max = 1;
  }
  if (pressure_amount != 0) set_curve(set, br_input_pressure, im__plot_ramp_curve(pressure_amount));
  // Mode 2 gets no taper curves here, but the pressure and speed curves set above stay.
  if (taper_mode == 0 || taper_mode == 2 || taper_amount == 0) return;
  if (taper_start > 0) {
    if (taper_mode == 1) {
      set_curve(set, br_input_distance, im__plot_taper_curve(taper_amount));
      // Start and end are counted in taper units: a start of 2 with a reference of 50 tapers over
      // 100 units of distance, or of time in the branch below.
      set->params[br_input_distance].dist.dist_length = taper_start * taper_ref;
    } else {
      set_curve(set, br_input_time, im__plot_taper_curve(taper_amount));
      set->params[br_input_time].time.time_max = taper_start * taper_ref;
    }
  }
  // The end taper uses the same rising curve on the inverse inputs. Those shrink towards 0 as the
  // stroke ends, so the value falls there.
  if (taper_end > 0) {
    if (taper_mode == 1) {
      set_curve(set, br_input_distance_inv, im__plot_taper_curve(taper_amount));
      set->params[br_input_distance_inv].dist.dist_length = taper_end * taper_ref;
    } else {
      set_curve(set, br_input_time_inv, im__plot_taper_curve(taper_amount));
      set->params[br_input_time_inv].time.time_max = taper_end * taper_ref;
    }
  }
}

namespace {

// Stamps in a span at most, and the pixels its box may reach on either
// axis (0: no limit).
int span_stamps(const im_plot_s* plot) {
  const float k_param = plot->params[IM_PLOT_STAMPS_PER_SPAN];
  // Anything below 1 means the default of 128; fractions are cut, so 300.7 gives 300.
  return k_param < 1 ? 128 : im__plot_int(k_param, 1, 1 << 30);
}

float span_extent(const im_plot_s* plot) {
  const float e_param = plot->params[IM_PLOT_MAX_SPAN_EXTENT];
  // A value that is not finite, or lies between 0 and 1, comes out as 0 and so sets no limit.
  return std::trunc(std::isfinite(e_param) ? e_param : 0.0f);
}

// Stamps in a piece; 0 when spans go whole (an extent limit cuts spans
// where only the whole pending stretch tells).
int piece_stamps(const im_plot_s* plot) {
  const float p = plot->params[IM_PLOT_PIECE_STAMPS];
  // Written as a negated comparison so that NaN turns pieces off too.
  if (!(p >= 1) || span_extent(plot) != 0) return 0;
  return im__plot_int(p, 1, 1 << 30);
}

void forget_pieces(im_plot_s* plot) {
  plot->piece_span = plot->piece_done = 0;
  plot->piece_box = im_rect_zero();
}

// Hands over the pending stamps from piece_done to `end` as a piece of the
// span that begins at piece_span, whose stamps so far have box `box`.
void hand_piece(im_plot_s* plot, int end, im_rect box) {
  // Stamps of this span that already went out. With the span starting at 128, 160 handed over and
  // end 192, first is 32 and the count is 32.
  const int first = plot->piece_done - plot->piece_span;
  // The piece points into the pending vector, which may move when it grows, so the pointers hold
  // only during the callback. piece_box is still the box of the earlier stamps here and must not
  // be updated before this.
  im_plot_piece_s piece{&plot->spans[size_t(plot->piece_span)], first, end - plot->piece_done, box,
                        plot->piece_box, plot->inputs};
  if (plot->callback) plot->callback(plot->user, IM_PLOT_EVENT_PIECE, &piece);
  plot->piece_done = end;
  plot->piece_box = box;
}

}  // namespace

// Pieces follow the same span boundaries that im__plot_flush_spans later works out from the start,
// so both have to use span_stamps.
void im__plot_piece_due(im_plot_s* plot) {
  const int piece = piece_stamps(plot);
  if (piece == 0) return;
  const int pending = static_cast<int>(plot->spans.size());
  if (plot->piece_done > pending) forget_pieces(plot);  // pending stamps dropped unhanded
  const int span_end = plot->piece_span + span_stamps(plot);
  const int end = std::min(pending, span_end);
  // Waits for a full piece unless the span ends here. With spans of 100 and pieces of 32, pieces
  // end at 32, 64, 96 and 100, the last with 4 stamps.
  if (end - plot->piece_done < piece && end != span_end) return;
  im_rect box = plot->piece_box;
  for (int i = plot->piece_done; i < end; ++i) box = im_rect_union(box, stamp_box(plot->spans[size_t(i)]));
  hand_piece(plot, end, box);
  if (end == span_end) {
    // hand_piece has already moved piece_done to the same place, so the next span starts with
    // nothing handed over and an empty box.
    plot->piece_span = span_end;
    plot->piece_box = im_rect_zero();
  }
}

// Splits the pending stamps into spans from the beginning, including those that went out as
// pieces, and then decides for each span what is still to be sent.
void im__plot_flush_spans(im_plot_s* plot) {
  const int pts_per_span = span_stamps(plot);
  const float extent = span_extent(plot);
  std::vector<im_plot_point_s>& pending = plot->spans;
  if (plot->piece_done > static_cast<int>(pending.size())) forget_pieces(plot);
  size_t first = 0;
  while (first < pending.size()) {
    im_plot_span_s span{0, &pending[first], im_rect_zero(), plot->inputs};
    while (first + span.count < pending.size() && span.count < pts_per_span) {
      im_rect grown = im_rect_union(span.bounds, stamp_box(pending[first + span.count]));
      // The stamp that would bring the box up to the limit opens the next span. The count test
      // lets a single stamp larger than the limit go out alone; without it the loop would not
      // advance.
      if (extent != 0 && span.count > 0 && (grown.w >= extent || grown.h >= extent)) break;
      span.bounds = grown;
      span.count++;
    }
    IM_ASSERT(span.count > 0 && span.count <= pts_per_span);
    // Spans that already went out in pieces are counted here too, so the changed rectangle
    // includes them.
    plot->rect = im_rect_union(plot->rect, span.bounds);
    const size_t end = first + size_t(span.count);
    const size_t done = size_t(plot->piece_done);
    // A span not yet started goes out whole, a partly handed one gets its last piece, and one
    // wholly handed over sends nothing.
    if (first >= done) {
      if (plot->callback) plot->callback(plot->user, IM_PLOT_EVENT_SPAN, &span);
    } else if (end > done) {
      // The rest of a span begun in pieces.
      IM_ASSERT(size_t(plot->piece_span) == first);
      hand_piece(plot, static_cast<int>(end), span.bounds);
    }
    first = end;
  }
  pending.clear();
  // The piece positions are indexes into the vector just cleared, so they are reset with it.
  forget_pieces(plot);
}
