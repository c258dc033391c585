/*
 * Scatters blades across each segment of the path, with their number set by distance times
 * density. strokeMove carries the fractional blade over to the next move, builds each blade from a
 * random point and a leaning normal, then draws it and records it in _db.
 */
#include "brushes/pens/PenGrass.h"

#include <algorithm>
#include <cmath>

PenGrass::PenGrass() {
  _values.setObject(0.25f, "angle");
  _values.setObject(4.0f, "density");
  _values.setObject(1.0f, "flow");
  _values.setObject(0.15f, "jitter");
  _values.setObject(true, "randLength");
  _values.setObject(false, "bothSides");
}

NSAny PenGrass::getParameters() {
  return NSAny::array({"IMParamsSectionBegin", "Grass", "IMParamsSlider", "Angle", 0, 1, "%0.0f%%", "angle",
                       "IMParamsSlider", "Density", 0.5, 8, "%0.0f%", "density", "IMParamsSlider", "Flow", 0, 1,
                       "%0.0f%%", "flow", "IMParamsSlider", "Jitter", 0, 1, "%0.0f%%", "jitter", "IMParamsSwitch",
                       "Random length", "randLength", "IMParamsSwitch", "Both sides", "bothSides",
                       "IMParamsSectionEnd"});
}

void PenGrass::strokeBegin(CGPoint point, double time) {
  Pen::strokeBegin(point, time);
  _densityAccum = 0;
}

namespace {
// v / |v|, or v itself when it is no longer than 0.01.
br_float2 normalised(br_float2 v) {
  const float l = std::hypot(v.x, v.y);
  // Leaving tiny vectors alone avoids dividing by a length near zero.
  return l > 0.01f ? br_float2{v.x / l, v.y / l} : v;
}
}  // namespace

void PenGrass::strokeMove(CGPoint point, double time) {
  Pen::strokeMove(point, time);
  const br_float2 a = _prevPos, c = _currPos, d{c.x - a.x, c.y - a.y};
  const float angle = valueFloat("angle", 0.25f), density = valueFloat("density", 4);
  const float flow = valueFloat("flow", 1), jitter = valueFloat("jitter", 0.15f);
  const bool randLength = valueBool("randLength", true), bothSides = valueBool("bothSides", false);
  // Read once before the loop, so blades added to _db below don't change the direction used for
  // this move.
  const br_float2 smooth = _db.getSmoothDirection(4);
  const float t = std::hypot(d.x, d.y) * density + _densityAccum;
  const float n = std::floor(t);
  // Saved before the early return so short moves add up. At density 4, moves of 0.2 units give 0.8
  // and no blade, then 1.6: one blade, with 0.6 carried.
  _densityAccum = t - n;
  if (!(n > 0)) return;
  const float alpha = flow * toolPressure(), lengthFactor = randLength ? 1 : 0.03125f;
  const float base = std::max(_size, 1.0f);
  for (int i = 0; i < int(n); ++i) {
    const float r = strokeRandom();
    br_float2 m = normalised({-d.y, d.x});
    if (smooth.x != 0 && smooth.y != 0) {
      // Leans the blade a quarter of the way toward the smoothed direction, then scatters each
      // component by up to ±angle.
      m = {0.75f * m.x + 0.25f * smooth.x, 0.75f * m.y + 0.25f * smooth.y};
      m.x += (2 * strokeRandom() - 1) * angle;
      m.y += (2 * strokeRandom() - 1) * angle;
      m = normalised(m);
    }
    const br_float2 p{a.x + r * d.x, a.y + r * d.y};
    // With random length this reduces to random · size. Otherwise only 1/32 of the variation
    // remains: at size 32, L stays between 31 and 32.
    const float L = (strokeRandom() * _size - base) * lengthFactor + base;
    br_float2 t1 = bothSides ? br_float2{p.x + L * m.x, p.y + L * m.y} : p;
    br_float2 t2{p.x - L * m.x, p.y - L * m.y};
    if (jitter > 0) {
      // Both ends shift by the same k along m, so jitter slides the blade without changing its
      // length.
      const float k = _size * jitter * (2 * strokeRandom() - 1);
      t1 = {t1.x + k * m.x, t1.y + k * m.y};
      t2 = {t2.x + k * m.x, t2.y + k * m.y};
    }
    drawLine(t1, t2, alpha, 1);
    _db.addLine(t1, t2);
  }
}
