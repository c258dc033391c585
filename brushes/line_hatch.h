#pragma once
// Faint hatching between a new stroke segment a → c and nearby points of a
// point history, drawn alike by the sketchy and smooth tools and pens.
// A history point p is reached when |p − c|² < r0², r0 = 63.245552 −
// 33.245552 · fallOff (√4000 at 0, 30 at 1), and then kept with
// probability 1 − |p − c|² / 4000 (one generator draw). With fall-off, a
// line fades by max(dir · e, 0)^(16 · fallOff), dir the segment's
// direction and e the line's, so lines across the stroke vanish.
//
//   LineHatch h{points.data(), 1, points.size(), fallOff, alpha, rand, line};
//   line_hatch_sketchy(h, a, c);
#include <cstddef>
#include <functional>

#include "brushes/br_stroke.h"

struct br_rand_s;

struct LineHatch {
  const br_float2* points;  // the history
  size_t first;             // first index visited (at least 1)
  size_t count;             // one past the last
  float fallOff;
  float alpha;              // of the segment line and the hatching
  br_rand_s* rand;          // draws read 0 without a generator
  std::function<void(br_float2 from, br_float2 to, float alpha)> line;
};

// The segment a → c, then lines from c + 0.3 d to p − 0.3 d (d = p − c)
// for every reached and kept point p.
void line_hatch_sketchy(const LineHatch& h, br_float2 a, br_float2 c);
// The segment a → c, then for every reached and kept point p (pulled toward
// its predecessor o by a random fraction when |p − o|² < 6) a line from a
// random point s of the segment toward p, shortened by 5 % at each end and
// faded by (1 − |p − s|² / r0²)⁴.
void line_hatch_smooth(const LineHatch& h, br_float2 a, br_float2 c);
