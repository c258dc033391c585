// The stamp walker: one stamp at a point of the stroke.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "brushes/im_plot_private.h"
#include "brushes/tr_math.h"

namespace {

constexpr float kPi = static_cast<float>(M_PI);
constexpr float kTwoPi = static_cast<float>(2 * M_PI);

float limit(float v, float lo, float hi) {
  // NaN fails the comparison and gives lo.
  if (!(v > lo)) return lo;
  return v > hi ? hi : v;
}

// The angle brought into 0..2 pi.
float wrap_turn(float a) {
  // fmod keeps the sign of its argument, so negative results are shifted up by a turn: -pi/2
  // becomes 3 pi/2.
  a = std::fmod(a, kTwoPi);
  return a < 0 ? a + kTwoPi : a;
}

// The set evaluated on the inputs; a set without curves (the flow and size
// of most strokes) gives its value at a product of 1 without the call.
float set_value(br_input_set_s* set, bool curves, const float* in) {
  // The sum is not shortened to max, because rounding can make the two differ in the last bits.
  return curves ? br_input_set_evaluate(set, in) : set->min + (set->max - set->min);
}

// The slot's dynamics evaluated on the stamp's inputs, or `absent`.
float slot_value(im_plot_s* plot, int slot, float absent) {
  br_input_set_s* set = plot->curves[slot];
  // Reads plot->inputs, so im__plot_stamp has to fill those before asking for a slot.
  return set ? br_input_set_evaluate(set, plot->inputs) : absent;
}

// Pressure of the stamp: the point's own, or from the touch-pressure mode
// when the input has no real pressure.
float stamp_pressure(const im_plot_s* plot, const br_cp_s& p, float s) {
  if (p.flags & (BR_CP_FORCE | BR_CP_STYLUS)) return p.pressure;
  // The limits are one wider than the modes, so that 7 becomes 4 and falls to the default instead
  // of being taken for mode 3.
  switch (im__plot_int(plot->params[IM_PLOT_TOUCH_PRESSURE], -1, 4)) {
    // Speed 0.3 gives pressure 0.4. In the final update of a stroke without stamps the pressure is
    // full, whatever the speed.
    case 0: return plot->mode == IM_PLOT_MODE_FINAL_EMPTY ? 1.0f : limit(s + 0.1f, 0, 1);
    case 1: return 0.5f;
    case 2: return 0.75f;
    case 3: return 1.0f;
    default: return p.pressure;
  }
}

// Simulated azimuth and elevation for input without a pencil: the azimuth
// follows the stroke direction, the elevation the speed, both eased by the
// distance moved.
void simulate_tilt(im_plot_s* plot, const br_cp_s& p, float a, float s, float* tilt_x, float* tilt_y) {
  // Relies on running before im__plot_stamp raises the count and before last_pos moves on to the
  // current stamp.
  const bool first = plot->stamp_count == 0;
  float b = wrap_turn(a - kPi / 2);
  float d = first ? 0.1f : std::hypot(p.pos_x - plot->last_pos[0], p.pos_y - plot->last_pos[1]);
  float reach = 8 * plot->params[IM_PLOT_SIZE];
  // Share of the way to go in this step: at size 10 the reach is 80 pixels, so a move of 20 gives
  // 0.25. A size of 0 gives 1 and avoids the division.
  float k = reach > 0 ? limit(d / reach, 0, 1) : 1.0f;
  float turn = trm_angle_diff(plot->tilt_angle, b);
  // The first stamp takes the azimuth at once, as there is no earlier direction to ease from.
  plot->tilt_angle = wrap_turn(plot->tilt_angle + turn * (first ? 1.0f : k));
  // The target is at most 0.75. At speed 0.8 it is 0.6, so with k 0.25 an elevation of 0.25 moves
  // to 0.3375.
  plot->tilt_elev += (0.75f * s - plot->tilt_elev) * k;
  *tilt_x = wrap_turn(plot->tilt_angle) / kTwoPi;
  *tilt_y = plot->tilt_elev;
}

// Adds up scaled turns from stamp to stamp. With an orient strength of 0.5, a start at 1 radian
// gives 0.5, and turning on to 1.2 gives 0.6.
void orient(im_plot_s* plot, float a, bool first) {
  const float* prm = plot->params;
  if (first) {
    // Makes the difference below zero, so the starting angle is not counted twice.
    plot->prev_angle = a;
    plot->orientation = a * prm[IM_PLOT_STROKE_ORIENT];
    plot->pattern_rotation = a * prm[IM_PLOT_PATTERN_ROTATION];
  }
  float delta = trm_angle_diff(plot->prev_angle, a);
  plot->orientation += delta * prm[IM_PLOT_STROKE_ORIENT];
  plot->pattern_rotation += delta * prm[IM_PLOT_PATTERN_ROTATION];
}

// Must run after orient, whose pattern rotation it uses to turn the movement.
void move_pattern(im_plot_s* plot, const br_cp_s& p, bool first) {
  if (first) {
    // The first stamp gives the pattern a random start and takes these two values whatever the
    // movement parameter is, which keeps later random values in place.
    plot->pattern_offset[0] = br_rand_float(&plot->rand) * 1024;
    plot->pattern_offset[1] = br_rand_float(&plot->rand) * 1024;
    plot->last_pos[0] = p.pos_x;
    plot->last_pos[1] = p.pos_y;
    return;
  }
  float m = plot->params[IM_PLOT_PATTERN_MOVEMENT] * slot_value(plot, IM_PLOT_CURVE_MOVEMENT, 1);
  float ex = m * (p.pos_x - plot->last_pos[0]), ey = m * (p.pos_y - plot->last_pos[1]);
  // Compared bit for bit, as the speed is.
  if (!plot->pattern_turn_known ||
      std::bit_cast<uint32_t>(plot->pattern_turn_in) != std::bit_cast<uint32_t>(plot->pattern_rotation)) {
    // The cosine and sine depend on the rotation alone, so the stored pair may be kept from one
    // stroke to the next.
    plot->pattern_turn_in = plot->pattern_rotation;
    plot->pattern_cos = std::cos(plot->pattern_rotation);
    plot->pattern_sin = std::sin(plot->pattern_rotation);
    plot->pattern_turn_known = true;
  }
  const float c = plot->pattern_cos, s = plot->pattern_sin;
  // Turns the movement and mirrors it on one axis: a move of (3, 4) adds (3, -4) at rotation 0 and
  // (4, 3) at a quarter turn.
  plot->pattern_offset[0] += c * ex + s * ey;
  plot->pattern_offset[1] += s * ex - c * ey;
}

// Moves the position sideways (or in any direction) by a random amount.
void scatter(im_plot_s* plot, br_float2 tangent, float size, float* x, float* y) {
  const float* prm = plot->params;
  const bool gaussian = prm[IM_PLOT_SCATTER_GAUSSIAN] != 0;
  float r = gaussian ? br_rand_gaussian(&plot->rand) * 0.5f : br_rand_float(&plot->rand);
  // The reach grows with the stamp: scatter 0.2, no curve, r 0.5 and size 10 give 0.2 * 10 * 0.5 *
  // 10 = 10 pixels.
  float amount = prm[IM_PLOT_SCATTER] * slot_value(plot, IM_PLOT_CURVE_SCATTER, 1) * 10 * r * size;
  if (prm[IM_PLOT_SCATTER_ALL_DIRECTIONS] != 0) {
    float phi = br_rand_float(&plot->rand) * kTwoPi;
    *x += amount * std::cos(phi);
    *y += amount * std::sin(phi);
    return;
  }
  // The Gaussian case takes its side from r itself and draws no bit, so switching modes also
  // shifts the random values that follow.
  float sign = gaussian || br_rand_bit(&plot->rand) ? 1.0f : -1.0f;
  float len = std::hypot(tangent.x, tangent.y);
  // A zero tangent has no sideways direction, so the position stays. The draws are already done by
  // then, and the random sequence is unaffected.
  if (!(len > 0)) return;
  *x += amount * sign * -tangent.y / len;
  *y += amount * sign * tangent.x / len;
}

}  // namespace

// Random values are drawn in a fixed order from one state: the random input, pattern start,
// scatter, the jitters, flips and spacing. Moving, adding or dropping a draw changes the look of
// strokes with the same seed.
float im__plot_stamp(im_plot_s* plot, const im__plot_walk& walk, const br_cp_s& p, const br_float2* given) {
  const float* prm = plot->params;
  const bool first = plot->stamp_count == 0;
  br_float2 tangent = given ? *given : br_stroke_iter_eval_tangent(walk.stroke, &plot->iter);
  float a = trm_atan2(tangent.y, tangent.x);
  // The lower limit keeps the scale above 0 when the parameter was left at 0.
  float v = p.velocity * std::max(prm[IM_PLOT_CANVAS_SCALE], 1.0f / 1024);
  // Compared bit for bit: a zero's sign carries through tanh.
  if (!plot->speed_known || std::bit_cast<uint32_t>(plot->speed_in) != std::bit_cast<uint32_t>(v)) {
    plot->speed_in = v;
    // Squeezes the speed below or up to 1: 2500 gives about 0.76. The result depends on v alone,
    // so it stays valid across strokes.
    plot->speed_out = std::tanh(v / 2500);
    plot->speed_known = true;
  }
  float s = plot->speed_out;
  float pressure = stamp_pressure(plot, p, s);
  float tilt_x = p.tilt_x, tilt_y = p.tilt_y;
  const bool tilt_fade = prm[IM_PLOT_TILT_FADE] > 0;
  if (tilt_fade && !(p.flags & BR_CP_PENCIL)) simulate_tilt(plot, p, a, s, &tilt_x, &tilt_y);

  float* in = plot->inputs;
  in[br_input_angle] = a;
  in[br_input_distance] = plot->total;
  in[br_input_distance_inv] = walk.length - plot->total;
  // Counted even if the stamp turns out invisible. `first` was taken above because it needs the
  // count from before this.
  in[br_input_fade] = static_cast<float>(plot->stamp_count++);
  in[br_input_pressure] = pressure;
  in[br_input_random] = br_rand_float(&plot->rand);
  in[br_input_speed] = s;
  in[br_input_tilt_x] = tilt_x;
  in[br_input_tilt_y] = tilt_y;
  // Time since the first point, so the walked stroke must have at least one.
  in[br_input_time] = static_cast<float>(p.time - walk.stroke->points[0]->time);
  in[br_input_time_inv] = static_cast<float>(walk.end_time - p.time);

  float flow = set_value(plot->opacity_set, plot->opacity_curves, in);
  float size = set_value(plot->size_set, plot->size_curves, in);
  // The built-in sets above take the squeezed speed, the caller's curves below the scaled
  // velocity, so this line has to stay between them.
  in[br_input_speed] = v;
  flow *= slot_value(plot, IM_PLOT_CURVE_FLOW, 1);
  size *= slot_value(plot, IM_PLOT_CURVE_SIZE, 1);
  float strength = slot_value(plot, IM_PLOT_CURVE_PATTERN, 1);
  // Size is a radius, hence the 2: spacing 0.1 at size 10 gives 2 pixels. It is taken before size
  // jitter, which therefore does not disturb the step.
  float spacing = std::max(prm[IM_PLOT_MIN_SPACING], prm[IM_PLOT_SPACING] * size * 2);

  orient(plot, a, first);
  move_pattern(plot, p, first);
  float rotation = plot->orientation + prm[IM_PLOT_ANGLE] * kPi / 180;
  // tilt_x is a fraction of a turn, so 0.25 adds a quarter turn.
  if (prm[IM_PLOT_AZIMUTH_MATCH] != 0) rotation += kTwoPi * tilt_x;
  if (plot->curves[IM_PLOT_CURVE_ROTATION]) rotation += kTwoPi * slot_value(plot, IM_PLOT_CURVE_ROTATION, 0);

  float x = p.pos_x, y = p.pos_y;
  if (prm[IM_PLOT_SCATTER] != 0) scatter(plot, tangent, size, &x, &y);
  if (prm[IM_PLOT_JITTER_ANGLE] > 0) rotation += (2 * br_rand_float(&plot->rand) - 1) * kPi * prm[IM_PLOT_JITTER_ANGLE];
  // Jitter can only shrink when the random value is within 0..1: with 0.4 and a draw of 0.25 the
  // size is multiplied by 0.7.
  if (prm[IM_PLOT_JITTER_SIZE] > 0) size *= 1 - prm[IM_PLOT_JITTER_SIZE] * (1 - br_rand_float(&plot->rand));
  if (prm[IM_PLOT_JITTER_OPACITY] > 0) flow *= 1 - prm[IM_PLOT_JITTER_OPACITY] * (1 - br_rand_float(&plot->rand));

  float rx = size, ry = size;
  int flipping = im__plot_int(prm[IM_PLOT_FLIPPING], 0, 3);
  if ((flipping & 1) && br_rand_bit(&plot->rand)) rx = -rx;
  if ((flipping & 2) && br_rand_bit(&plot->rand)) ry = -ry;

  // Limited after the curves and jitter have been multiplied in; NaN becomes 0 and the stamp is
  // left out.
  flow = limit(flow, 0, 1);
  if (size > 0 && flow > 0) {
    // Keeps the position after scatter but before the tilt shift below; the next stamp measures
    // its movement from here.
    plot->last_pos[0] = x;
    plot->last_pos[1] = y;
    float azi = 0, elev = 0;
    if (tilt_fade) {
      float theta = kTwoPi * tilt_x;
      // Shifts the stamp against its azimuth: size 10, elevation 0.5 and fade 0.25 give 10 * 0.5 *
      // 0.5 = 2.5 pixels.
      float lean = size * tilt_y * std::sqrt(prm[IM_PLOT_TILT_FADE]);
      x -= lean * std::cos(theta);
      y -= lean * std::sin(theta);
      azi = theta;
      elev = tilt_y;
    }
    plot->spans.push_back(im_plot_point_s{x, y, rotation, rx, ry, plot->pattern_offset[0], plot->pattern_offset[1],
                                          plot->pattern_rotation, strength, flow, in[br_input_distance], azi, elev,
                                          pressure});
    plot->prev_angle = a;
    // Comes after the push, since it counts the stamps in plot->spans.
    if (prm[IM_PLOT_PIECE_STAMPS] >= 1) im__plot_piece_due(plot);  // spans in pieces only
  }
  // Spacing 2 with jitter 0.5 and a draw of 0.25 gives 1.5. Jitter above 1 can bring the step to 0
  // or below, which the next test catches.
  if (prm[IM_PLOT_JITTER_SPACING] > 0) spacing *= 1 + (2 * br_rand_float(&plot->rand) - 1) * prm[IM_PLOT_JITTER_SPACING];
  // A step that does not move forward would never reach the end.
  if (!(spacing > 0)) spacing = std::max(prm[IM_PLOT_MIN_SPACING], 0.125f);
  plot->spacing = spacing;
  return spacing;
}
