/*
 * Scatters small solid dots around the current point on each strokeMove. strokeBegin makes sure
 * the dot stamp exists, strokeMove derives radius and fan axis from speed and direction, and fan
 * places the dots through stampAt. The dots take their randomness from the stroke's generator, so
 * the order of the draws is part of the result.
 */
#include "brushes/pens/PenStipply.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "brushes/BrushStrokeParams.h"
#include "brushes/IMMath.h"
#include "raster/IMStage.h"

PenStipply::PenStipply() {
  _values.setObject(0, "mode");
  _values.setObject(64.0f, "count");
  _values.setObject(0.1f, "flow");
  _values.setObject(1.0f, "spread");
  _values.setObject(0.0f, "vscale");
}

PenStipply::~PenStipply() { _stamp.release(buffer()); }

NSAny PenStipply::getParameters() {
  return NSAny::array({"IMParamsSectionBegin", "Stipply", "IMParamsSegment", "Mode", NSAny::array({"Line", "Tube"}),
                       NSAny::array({0, 1}), "mode", "IMParamsSlider", "Count", 1, 150, "%0.0f%", "count",
                       "IMParamsSlider", "Flow", 0, 1, "%0.0f%%", "flow", "IMParamsSlider", "Spread", 0, 1,
                       "%0.0f%%", "spread", "IMParamsSlider", "Velocity", 0, 1, "%0.0f%%", "vscale",
                       "IMParamsSectionEnd"});
}

void PenStipply::strokeBegin(CGPoint point, double time) {
  Pen::strokeBegin(point, time);
  // The stamp outlives the stroke. If no stage was there to register it, the id is still 0 and the
  // next stroke tries again.
  if (_stamp.id() != 0) return;
  const unsigned n = IMMath::nextPow2(2);
  auto* mask = static_cast<uint8_t*>(std::malloc(n * n));
  std::memset(mask, 255, n * n);
  _stamp.adopt(buffer(), mask, n, _size, 2.0f / float(n));
}

void PenStipply::stampAt(br_float2 pos, float, float alpha) {
  if (std::shared_ptr<IMStage> stage = buffer())
    dirtyRectAdd(stage->stamp(_stamp.id(), alpha, pos.x, pos.y, CGSizeMake(1, 1), 0));
}

void PenStipply::fan(br_float2 c, int count, float phi, float half, float k, float flow) {
  for (int i = 0; i < count; ++i) {
    const float a = (2 * strokeRandom() - 1) * half + phi;
    // The product of two random numbers crowds the dots toward c: the mean distance is a quarter
    // of k.
    const float r1 = strokeRandom(), d = k * r1 * strokeRandom();
    stampAt({c.x + d * std::cos(a), c.y + d * std::sin(a)}, 0, flow);
  }
}

void PenStipply::strokeMove(CGPoint point, double time) {
  Pen::strokeMove(point, time);
  const float vscale = valueFloat("vscale", 0), flow = valueFloat("flow", 0.1f), spread = valueFloat("spread", 1);
  const int count = valueInt("count", 64), mode = valueInt("mode", 0);
  auto params = strokeParams();
  const CGPoint dir = params ? params->direction() : CGPointZero;
  const br_float2 u = unit({float(dir.x), float(dir.y)});
  // The radius is the size at speed 1500, scaled toward 0 by vscale below.
  const float r = _size * (1 + vscale * (_velocity / 1500 - 1));
  // The fan's axis is the direction turned by 90°. Spread 1 opens it to ±π, a full circle; spread
  // 0 leaves a single line across the stroke.
  const float phi = std::atan2(u.y, u.x) + float(M_PI) / 2, half = spread * float(M_PI);
  const br_float2 p = _currPos;
  if (mode == 0) {
    fan(p, count, phi, half, 2 * r, flow);
    return;
  }
  // With u = (1, 0) and r = 10 the rails lie at p.y − 10 and p.y + 10.
  const br_float2 A{p.x + r * u.y, p.y - r * u.x}, B{p.x - r * u.y, p.y + r * u.x};
  stampAt(A, 0, flow);
  stampAt(B, 0, flow);
  // Count 5 puts 2 dots in each fan, besides the two rail dots.
  if (count < 2) return;
  fan(A, count / 2, phi, half, r, flow);
  // The negative k turns this fan around, so at small spreads both fans point inward from their
  // rails.
  fan(B, count / 2, phi, half, -r, flow);
}
