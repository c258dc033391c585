/*
 * Links a new segment to nearby history points with faint lines, in two styles. Both functions
 * draw the segment at h.alpha, put the history points through the reach and chance test in kept,
 * and scale the survivors' alpha by alignment. Random draws come from one generator in index
 * order, so adding or reordering a draw changes the lines that follow.
 */
#include "brushes/line_hatch.h"

#include <algorithm>
#include <cmath>

#include "brushes/br_rand.h"

namespace {

float draw(const LineHatch& h) { return h.rand ? br_rand_float(h.rand) : 0.0f; }

float reach_sq(float fallOff) {
  const float r = 63.245552f - 33.245552f * fallOff;
  return r * r;
}

br_float2 direction(br_float2 a, br_float2 c) {
  // The floor avoids a division by zero: when a equals c the result is (0, 0), and alignment is
  // then 0 for any fall-off above 0.
  const float l = std::max(std::hypot(c.x - a.x, c.y - a.y), 0.001f);
  return {(c.x - a.x) / l, (c.y - a.y) / l};
}

// 1 without fall-off; else how well e0 → e1 runs along u, to the power
// 16 · fallOff.
float alignment(float fallOff, br_float2 u, br_float2 e0, br_float2 e1) {
  if (fallOff <= 0) return 1;
  // d points from e1 back to e0, so a line to a point behind the stroke scores high and one to a
  // point ahead is clamped to 0.
  const br_float2 d{e0.x - e1.x, e0.y - e1.y};
  const float l = std::max(std::sqrt(d.x * d.x + d.y * d.y), 0.001f);
  return std::pow(std::max(0.0f, (u.x * d.x + u.y * d.y) / l), fallOff * 16);
}

// Whether history point p is reached from c and kept.
bool kept(const LineHatch& h, float g, br_float2 p, br_float2 c) {
  const float d = (p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y);
  // Points out of reach use up no draw. At d = 1000 a draw above 0.25 keeps the point; without a
  // generator nothing is kept.
  return d < g && draw(h) > d / 4000;
}

}  // namespace

void line_hatch_sketchy(const LineHatch& h, br_float2 a, br_float2 c) {
  const float g = reach_sq(h.fallOff);
  const br_float2 u = direction(a, c);
  h.line(a, c, h.alpha);
  for (size_t i = std::max<size_t>(h.first, 1); i < h.count; ++i) {
    const br_float2 p = h.points[i];
    if (!kept(h, g, p, c)) continue;
    const br_float2 v{p.x - c.x, p.y - c.y};
    const br_float2 e0{c.x + 0.3f * v.x, c.y + 0.3f * v.y}, e1{p.x - 0.3f * v.x, p.y - 0.3f * v.y};
    h.line(e0, e1, h.alpha * alignment(h.fallOff, u, e0, e1));
  }
}

void line_hatch_smooth(const LineHatch& h, br_float2 a, br_float2 c) {
  const float g = reach_sq(h.fallOff);
  const br_float2 u = direction(a, c);
  h.line(a, c, h.alpha);
  // Index 0 is skipped because the loop reads the predecessor at i - 1.
  for (size_t i = std::max<size_t>(h.first, 1); i < h.count; ++i) {
    br_float2 p = h.points[i];
    if (!kept(h, g, p, c)) continue;
    const br_float2 o = h.points[i - 1];
    if ((p.x - o.x) * (p.x - o.x) + (p.y - o.y) * (p.y - o.y) < 6) {
      const float r = draw(h);
      p = {o.x + r * (p.x - o.x), o.y + r * (p.y - o.y)};
    }
    const float r = draw(h);
    const br_float2 s{a.x + r * (c.x - a.x), a.y + r * (c.y - a.y)};
    const br_float2 k{p.x - s.x, p.y - s.y};
    const br_float2 e0{s.x + 0.05f * k.x, s.y + 0.05f * k.y}, e1{p.x - 0.05f * k.x, p.y - 0.05f * k.y};
    const float fade = std::pow(1 - (k.x * k.x + k.y * k.y) / g, 4.0f);
    h.line(e0, e1, h.alpha * alignment(h.fallOff, u, e0, e1) * fade);
  }
}
