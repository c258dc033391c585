// The ink pen's walk: stamps along the smoothed B-spline of the stroke,
// written as quads into the quad buffers from the first one an update can
// affect, then redrawn on the stage.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>

#include "brushes/pens/BrushPen.h"
#include "brushes/pens/PenInk.h"
#include "raster/IMStage.h"
#include "raster/IMTexture.h"

namespace {

// The path and its inputs at one parameter of a segment.
struct InkSample {
  float x, y, pressure, velocity, tilt_x, tilt_y;
  double time;
  br_float2 tangent;
};

// Brings a fraction of a turn back into one turn, negative values included: -0.25 becomes 0.75.
float wrap01(float v) { return v - std::floor(v); }

// The short way round from a to b (fractions of a turn).
float turn_delta(float a, float b) {
  // From 0.9 to 0.1 the difference is -0.8, which becomes 0.2 forward across the wrap. One
  // correction is enough only while both values lie within a single turn.
  float d = b - a;
  if (d > 0.5f) d -= 1;
  if (d < -0.5f) d += 1;
  return d;
}

// One uniform cubic B-spline piece, running from near point cpi to near point cpi + 1, with the
// inputs that go with it.
struct InkSegment {
  br_cp_s p[4];
  float dt;

  InkSegment(const br_stroke_s* s, int cpi, float window) {
    const int n = s->point_count;
    // Indices past either end repeat the end point. For the last segment the final three points
    // are then the same, which makes the curve end exactly on the stroke's last point.
    const int idx[4] = {std::max(cpi - 1, 0), cpi, std::min(cpi + 1, n - 1), std::min(cpi + 2, n - 1)};
    for (int i = 0; i < 4; ++i) p[i] = br_stroke_smoothed_point(s, idx[i], window);
    const float sum = std::hypot(p[1].pos_x - p[0].pos_x, p[1].pos_y - p[0].pos_y) +
                      std::hypot(p[2].pos_x - p[1].pos_x, p[2].pos_y - p[1].pos_y) +
                      std::hypot(p[3].pos_x - p[2].pos_x, p[3].pos_y - p[2].pos_y);
    // The curve's speed in t is at most the longest of the three sides, so a step of one over
    // their sum moves at most one unit. Sides of 10 give 30 steps of a third of a unit. Coinciding
    // points give a single step at t = 0.
    dt = sum > 0 ? 1 / sum : 1;
  }

  // The curve is drawn toward the points and need not pass through them: at t = 0 it is (v0 + 4 v1
  // + v2) / 6. Evenly spaced values 0, 6, 12, 18 run from 6 to 12.
  static float spline(float v0, float v1, float v2, float v3, float t) {
    const float a0 = (v0 + 4 * v1 + v2) / 6, a1 = (3 * v2 - 3 * v0) / 6, a2 = (3 * v0 - 6 * v1 + 3 * v2) / 6;
    const float a3 = (-v0 + 3 * v1 - 3 * v2 + v3) / 6;
    return a0 + t * (a1 + t * (a2 + t * a3));
  }
  // Derivative of spline over t; its coefficients must stay the same as there.
  static float slope(float v0, float v1, float v2, float v3, float t) {
    const float a1 = (3 * v2 - 3 * v0) / 6, a2 = (3 * v0 - 6 * v1 + 3 * v2) / 6;
    const float a3 = (-v0 + 3 * v1 - 3 * v2 + v3) / 6;
    return a1 + 2 * a2 * t + 3 * a3 * t * t;
  }

  br_float2 position(float t) const {
    return {spline(p[0].pos_x, p[1].pos_x, p[2].pos_x, p[3].pos_x, t),
            spline(p[0].pos_y, p[1].pos_y, p[2].pos_y, p[3].pos_y, t)};
  }

  // Position and pressure follow the spline, while velocity, tilt and time are blended linearly
  // between the two middle points. Where the path stands still the tangent is zero, not a unit
  // vector.
  InkSample at(float t) const {
    InkSample s;
    const br_float2 pos = position(t);
    s.x = pos.x;
    s.y = pos.y;
    s.pressure = spline(p[0].pressure, p[1].pressure, p[2].pressure, p[3].pressure, t);
    const float tx = slope(p[0].pos_x, p[1].pos_x, p[2].pos_x, p[3].pos_x, t);
    const float ty = slope(p[0].pos_y, p[1].pos_y, p[2].pos_y, p[3].pos_y, t);
    const float l = std::hypot(tx, ty);
    s.tangent = l > 0 ? br_float2{tx / l, ty / l} : br_float2{0, 0};
    s.velocity = p[1].velocity + (p[2].velocity - p[1].velocity) * t;
    s.tilt_y = p[1].tilt_y + (p[2].tilt_y - p[1].tilt_y) * t;
    s.tilt_x = wrap01(p[1].tilt_x + turn_delta(p[1].tilt_x, p[2].tilt_x) * t);
    s.time = p[1].time + (p[2].time - p[1].time) * t;
    return s;
  }
};

}  // namespace

// One update's walk: the state, the buffer being written and the
// rectangle changed so far.
struct PenInk::Walk {
  // strokeNewUpdate fills the fields up to timeLast by position, so their order must match its
  // initializer; swapping two floats would still compile.
  PenInk& pen;
  br_stroke_s* stroke;
  int n;
  float window;
  float spacingValue, angle, jitterAngle, jitterFlow, jitterSize, scatter;
  double time0, timeLast;
  // Path length of the whole stroke, worked out only for a final update whose inputs use the
  // distance to the end.
  float total = 0;
  ink_walk_state st{};
  size_t qi = 0;
  float* write = nullptr;
  uint32_t count = 0;
  // Box of the stamp centres and the largest half side so far; close pads the one by the other.
  float maxSize = 0, minX = 0, maxX = 0, minY = 0, maxY = 0;
  CGRect changed = CGRectNull;

  bool marking = false;
  // The speed input of the last stamp's velocity (its bits), kept for the
  // next stamps of the same velocity.
  bool speedKnown = false;
  uint32_t speedOf = 0;
  float speed = 0;

  bool finalizing() const { return pen._finalizingStroke; }
  IMQuadBuffer& buffer() { return *pen._quadBuffers[qi]; }

  // An index one past the last buffer adds one. A null start keeps the state the buffer already
  // holds, for a walk that begins again from it. Old marks go, as they describe quads about to be
  // overwritten.
  void open(size_t index, const ink_walk_state* start) {
    qi = index;
    if (qi == pen._quadBuffers.size()) pen.addBuffer();
    if (start) buffer().setStartState(*start);
    write = buffer().mapBuffer(kQuadsPerBuffer);
    count = 0;
    maxSize = 0;
    pen._marks[qi].clear();
  }

  // Continues buffer `index` from its mark `m`, the quads before it kept.
  void resume(size_t index, size_t m) {
    qi = index;
    std::vector<Mark>& marks = pen._marks[qi];
    // A copy, because the resize below destroys this very mark.
    const Mark at = marks[m];
    marks.resize(m);  // the walk sets it again as it passes
    st = at.st;
    write = buffer().mapBufferKeeping(at.count);
    count = at.count;
    maxSize = at.maxSize, minX = at.minX, maxX = at.maxX, minY = at.minY, maxY = at.maxY;
  }

  void mark() { pen._marks[qi].push_back(Mark{st, count, maxSize, minX, maxX, minY, maxY}); }

  // endCpi names the segment still under way, so a later change in that segment rewrites this
  // buffer too. The new bounds join the old ones gathered before the walk, so that both places get
  // redrawn.
  void close(int32_t endCpi, float endTime) {
    IMQuadBuffer& qb = buffer();
    qb.setBounds(count ? CGRectMake(minX - maxSize, minY - maxSize, (maxX + maxSize) - (minX - maxSize),
                                    (maxY + maxSize) - (minY - maxSize))
                       : CGRectNull);
    qb.unmap(count);
    qb.setEndCpi(endCpi);
    qb.setEndDist(st.inputs[br_input_distance]);
    qb.setEndTime(endTime);
    changed = CGRectUnion(changed, qb.bounds());
  }

  // Writes four corners as x, y, opacity, with r as half the side. Centre (10, 10), r 2 and no
  // turn give (8, 8), (12, 8), (12, 12), (8, 12). The caller makes sure there is room.
  void writeQuad(float cx, float cy, float r, float theta, float opacity) {
    const float a = r * std::cos(theta), b = r * std::sin(theta);
    const float v[12] = {cx - a + b, cy - b - a, opacity, cx + a + b, cy + b - a, opacity,
                         cx + a - b, cy + b + a, opacity, cx - a - b, cy - b + a, opacity};
    std::copy(v, v + 12, write + size_t(count) * 12);
    if (count == 0) minX = maxX = cx, minY = maxY = cy;
    minX = std::min(minX, cx), maxX = std::max(maxX, cx);
    minY = std::min(minY, cy), maxY = std::max(maxY, cy);
    maxSize = std::max(maxSize, r);
    ++count;
  }

  // The inputs at a stamp: the first takes the values at t, later ones move
  // the fraction v toward them.
  void updateInputs(const InkSample& s, float v) {
    float* in = st.inputs;
    if (!speedKnown || std::bit_cast<uint32_t>(s.velocity) != speedOf) {
      // tanh squeezes any speed to at most 1, matching the speed_max set at the stroke's begin:
      // 2000 gives tanh(0.8), about 0.66.
      speedOf = std::bit_cast<uint32_t>(s.velocity), speed = std::tanh(s.velocity / 2500), speedKnown = true;
    }
    const float time = float(s.time - time0);
    // The fade input counts stamps, so 0 means the stroke's first one, which has no earlier values
    // to move from.
    if (in[br_input_fade] == 0) {
      in[br_input_pressure] = s.pressure, in[br_input_speed] = speed, in[br_input_time] = time;
      in[br_input_tilt_y] = s.tilt_y, in[br_input_tilt_x] = s.tilt_x;
    } else {
      in[br_input_pressure] += (s.pressure - in[br_input_pressure]) * v;
      in[br_input_speed] += (speed - in[br_input_speed]) * v;
      in[br_input_time] += (time - in[br_input_time]) * v;
      in[br_input_tilt_y] += (s.tilt_y - in[br_input_tilt_y]) * v;
      in[br_input_tilt_x] = wrap01(in[br_input_tilt_x] + turn_delta(in[br_input_tilt_x], s.tilt_x) * v);
    }
    in[br_input_fade] += 1;
    in[br_input_distance] += st.spacing;
    if (finalizing()) {
      in[br_input_distance_inv] = total - in[br_input_distance];
      in[br_input_time_inv] = float(timeLast - time0) - in[br_input_time];
    } else {
      // The end is not known yet, so it is taken to be a full taper length away, using the longer
      // of the two sets' lengths.
      const br_input_set_s *a = pen._sizeInputs, *b = pen._flowInputs;
      in[br_input_distance_inv] =
          std::max(a->params[br_input_distance_inv].dist.dist_length, b->params[br_input_distance_inv].dist.dist_length);
      in[br_input_time_inv] =
          std::max(a->params[br_input_time_inv].time.time_max, b->params[br_input_time_inv].time.time_max);
    }
  }

  void place(const InkSegment& seg, const InkSample& s, float d) {
    // Taken before the inputs move and before any random draw. A buffer that starts with this
    // stamp can then repeat it exactly.
    const ink_walk_state before = st;
    // The stamp goes on the straight line from the previous one, exactly one spacing along:
    // spacing 3 and distance 4 give 0.75, so from (0, 0) toward (4, 0) it lands on (3, 0).
    const float v = d > 0 ? st.spacing / d : 1;
    updateInputs(s, v);
    const float setSize = br_input_set_evaluate(pen._sizeInputs, st.inputs);
    float size = setSize, opacity = br_input_set_evaluate(pen._flowInputs, st.inputs);
    float theta = angle * float(M_PI) / 180 + st.inputs[br_input_tilt_x] * 2 * float(M_PI);
    if (jitterAngle > 0) theta += (2 * br_rand_float(&st.rand) - 1) * float(M_PI) * jitterAngle;
    // Size and flow jitter only reduce: a draw of 0.2 with jitterSize 0.5 scales by 0.6. A jitter
    // at 0 draws nothing, so turning one on shifts the random numbers of those after it.
    if (jitterSize > 0) size *= 1 + (br_rand_float(&st.rand) - 1) * jitterSize;
    if (jitterFlow > 0) opacity *= 1 + (br_rand_float(&st.rand) - 1) * jitterFlow;
    const float px = st.prev_x + (s.x - st.prev_x) * v, py = st.prev_y + (s.y - st.prev_y) * v;
    float x = px, y = py;
    if (scatter != 0) {
      const float phi = br_rand_float(&st.rand) * 2 * float(M_PI);
      // The offset reaches up to five times the size at full scatter, so size 20 can land 100
      // units away.
      const float rho = br_rand_float(&st.rand) * scatter * 10 * size * 0.5f;
      x += std::cos(phi) * rho;
      y += std::sin(phi) * rho;
    }
    if (pen._perturb) pen._perturb(&x, &y, &size, &opacity, s.tangent, &st);
    if (size > 0 && opacity > 0) {
      // A new buffer is opened only once a quad needs it. Stamps without size or opacity write
      // nothing, yet still advance the state below.
      if (count >= kQuadsPerBuffer) {
        close(st.cpi, float(seg.p[1].time - time0));
        open(qi + 1, &before);
      }
      writeQuad(x, y, size, theta, opacity);
    }
    // The position before scatter and _perturb is kept, so displaced stamps do not pull the walk
    // off the path.
    st.prev_x = px;
    st.prev_y = py;
    st.prev_time = st.inputs[br_input_time];
    // Follows the size before jitter. The floor of 1 makes each stamp bring the walk nearer to the
    // path position, which lets the loop in step end.
    st.spacing = std::max(spacingValue * setSize, 1.0f);
  }

  // Step at parameter t: stamps while the path is a spacing away. The
  // sample is worked out only for a stamp; a square distance well below the
  // spacing's makes the distance itself below it, without the root.
  void step(const InkSegment& seg, float t) {
    const br_float2 pos = seg.position(t);
    InkSample s;
    bool sampled = false;
    for (;;) {
      const float dx = pos.x - st.prev_x, dy = pos.y - st.prev_y;
      const double spacing = st.spacing;
      if (double(dx) * dx + double(dy) * dy < spacing * spacing * (1 - 1e-6)) return;
      const float d = std::hypot(dx, dy);
      const float need = st.spacing - 0.25f;
      if (!(d * d >= need * need && d >= st.spacing)) return;
      if (!sampled) s = seg.at(t), sampled = true;
      place(seg, s, d);
    }
  }

  // The path length the walk would cover from the state, for end tapers.
  float measure() const {
    float length = 0, px = st.prev_x, py = st.prev_y;
    for (int cpi = st.cpi; cpi < n; ++cpi) {
      const InkSegment seg(stroke, cpi, window);
      for (float t = cpi == st.cpi ? st.t : 0; t < 1; t += seg.dt) {
        const br_float2 p = seg.position(t);
        length += std::hypot(p.x - px, p.y - py);
        px = p.x, py = p.y;
      }
    }
    return length;
  }

  void run() {
    for (; st.cpi < n; ++st.cpi, st.t = 0) {
      // Marks are set only at a segment's start; a walk that begins again in the middle of a
      // segment sets its first one at the next.
      if (marking && st.t == 0) mark();
      const InkSegment seg(stroke, st.cpi, window);
      for (float t = st.t; t < 1; t += seg.dt) {
        // Stored before the step, because a buffer opened inside it saves this t, and a restart
        // must go through the same series of parameters to give identical quads.
        st.t = t;
        step(seg, t);
      }
    }
    close(n, st.inputs[br_input_time]);
  }
};

// Picks the restart buffer, keeps its old quads for comparison, walks to the stroke's end, drops
// the surplus buffers and has the stage redrawn. A null or empty stroke changes nothing.
CGRect PenInk::strokeNewUpdate(br_stroke_s* stroke) {
  if (!stroke || stroke->point_count == 0) return CGRectNull;
  const int n = stroke->point_count;
  computeSpeeds(stroke);
  auto tool = brush();
  const bool shape = tool && tool->strokeParams() && tool->strokeParams()->shapeMode() != 0;
  // Shape mode switches smoothing off by giving a window of zero.
  Walk w{*this, stroke, n, shape ? 0.0f : valueFloat("smoothing", 0) * 0.15f, valueFloat("spacing", 0.15f),
         valueFloat("angle", 0), valueFloat("jitterAngle", 0), valueFloat("jitterFlow", 0),
         valueFloat("jitterSize", 0), valueFloat("scatter", 0), stroke->points[0]->time,
         stroke->points[n - 1]->time};
  const size_t q = findStartingQBForUpdate(stroke);
  // The old quads and bounds have to be read here, as the walk overwrites them.
  quadsFrom(q, _before);
  for (size_t i = q; i < _quadBuffers.size(); ++i)
    w.changed = CGRectUnion(w.changed, CGRectIntegral(_quadBuffers[i]->bounds()));
  w.marking = marksUsable();
  if (q < _quadBuffers.size()) {
    // The last mark before the first segment that can change.
    const int c = firstChangedSegment(stroke);
    const std::vector<Mark>& marks = _marks[q];
    // m counts the marks up to segment c, and the last of them is resumed: marks at 10, 11, 12, 13
    // with c = 12 give m = 3, so index 2.
    size_t m = 0;
    while (w.marking && m < marks.size() && marks[m].st.cpi <= c) ++m;
    if (m > 0) {
      w.resume(q, m - 1);
    } else {
      w.st = _quadBuffers[q]->startState();
      w.open(q, nullptr);
    }
  } else {
    const br_cp_s p0 = br_stroke_smoothed_point(stroke, 0, w.window);
    w.st.prev_x = p0.pos_x;
    w.st.prev_y = p0.pos_y;
    // The walk advances a copy of the generator, kept in its own state, so walking again from the
    // start repeats the same draws.
    if (tool && tool->strokeParams()) w.st.rand = *tool->strokeParams()->rand();
    w.open(_quadBuffers.size(), &w.st);
  }
  const bool inverseDistance =
      _sizeInputs->curves[br_input_distance_inv] || _flowInputs->curves[br_input_distance_inv];
  // Distance already covered plus what is left, as in 120 + 80 = 200. It costs a second pass over
  // the remaining path, hence the conditions.
  if (_finalizingStroke && inverseDistance) w.total = w.st.inputs[br_input_distance] + w.measure();
  w.run();
  // A stroke that shrank (predicted points withdrawn) leaves buffers beyond
  // the last one written: their quads belong to points that are gone.
  dropBuffers(w.qi + 1);
  CGRect changed = CGRectIntegral(w.changed);
  if (!CGRectIsNull(changed)) {
    if (tool) tool->dirtyRectAdd(changed);
    auto stage = buffer();
    if (stage && _stamp) changed = redraw(*stage, q, _before, changed);
  }
  // Set last, since the speeds and the restart segment are worked out from the old value. Unless
  // it is lowered again, the next update goes back only from here.
  stroke->first_changed = n - 1;
  return changed;
}
