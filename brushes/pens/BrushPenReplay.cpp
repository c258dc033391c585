// The pen tool's smoothed replay: the recorded stroke fitted with Bezier
// curves (tolerance: the pen's smoothing) and drawn again as a second,
// complete stroke at one-unit steps along the curves.
#include <cmath>
#include <vector>

#include "brushes/IMMath.h"
#include "brushes/bezier_fit.h"
#include "brushes/pens/BrushPen.h"
#include "brushes/pens/Pen.h"
#include "raster/IMStage.h"
#include "raster/IMStageVector.h"

namespace {

struct CurvePoint {
  double x, y;
};

struct Curve {
  CurvePoint p[4];
  float length;
};

// Repeats the last value, or 0 for an empty list, until v has n entries; a longer list is left as
// it is.
void pad(std::vector<float>& v, size_t n) {
  const float last = v.empty() ? 0.0f : v.back();
  while (v.size() < n) v.push_back(last);
}

}  // namespace

// Calls the pen directly instead of the tool's own stroke methods, so the second stroke is not
// recorded and does not start another replay.
void BrushPen::replay() {
  const size_t n = _points.size();
  pad(_pressures, n);
  pad(_velocities, n);
  const bool shape = strokeParams() && strokeParams()->shapeMode() != 0;
  // In these cases the live stroke stays as drawn; 16383 points is the longest recording replayed.
  if (shape || n < 2 || n >= 16384) {
    _points.clear();
    _pressures.clear();
    _velocities.clear();
    return;
  }
  std::vector<double> kept;
  std::vector<float> pressures, velocities;
  CGPoint last = _points[0];
  for (size_t i = 0; i < n; ++i) {
    const float dx = float(_points[i].x - last.x), dy = float(_points[i].y - last.y);
    // Drops points less than one unit from the last kept one: x = 0, 0.4, 0.9, 1.2 keeps 0 and
    // 1.2. Pressure and velocity are taken at the same index, so the lists stay parallel.
    if (i > 0 && dx * dx + dy * dy < 1) continue;
    last = _points[i];
    kept.insert(kept.end(), {last.x, last.y});
    pressures.push_back(_pressures[i]);
    velocities.push_back(_velocities[i]);
  }
  // kept holds x, y pairs, so 4 values are two points. Returning before the stage is cleared
  // preserves the live stroke.
  if (kept.size() < 4) return;
  auto stage = strokeParams() ? strokeParams()->stage() : nullptr;
  // Read before the clear and added back at the end, so the area of the discarded drawing is
  // marked too, even where the fitted curve misses it.
  const CGRect remembered = stage ? stage->bufferRect() : CGRectNull;
  // Shapes still queued from the live stroke belong to what is discarded.
  if (auto vec = stageVector(); vec && vec->itemCount() > 0) vec->flushCG();
  if (stage) stage->clear();
  std::vector<Curve> curves;
  double total = 0;
  const double e = double(_pen->smoothing()) * _pen->smoothing();
  bezier_fit(int(kept.size() / 2), kept.data(), [&](int, const double* c) {
    Curve cv{{{c[0], c[1]}, {c[2], c[3]}, {c[4], c[5]}, {c[6], c[7]}}, 0};
    cv.length = IMMath::bezierLength(cv.p);
    total += cv.length;
    curves.push_back(cv);
  }, e);
  const float duration = float(_endTime - _startTime);
  const int count = int(pressures.size());
  double travelled = 0;
  bool first = true;
  for (const Curve& cv : curves) {
    // A length of 10.4 gives 11 steps. j / steps stays below 1, so the joint between two curves is
    // not visited twice, and a curve of length 0 takes no step.
    const unsigned steps = unsigned(std::ceil(cv.length));
    for (unsigned j = 0; j < steps; ++j) {
      const CurvePoint p = IMMath::bezier(cv.p, float(j) / float(steps));
      // The share of the total length covered so far picks both pressure and time: 50 of 200 units
      // gives 0.25, or 0.5 s into a 2 s stroke.
      const float u = total > 0 ? float(travelled / total) : 0;
      _pen->strokePressure(IMMath::linearSampleValues(pressures.data(), count, u),
                           IMMath::linearSampleValues(velocities.data(), count, u));
      if (first) {
        _pen->strokeBegin(CGPointMake(p.x, p.y), duration * u);
        _pen->strokeWillEndAtTime(duration, float(total));
        first = false;
      } else {
        _pen->strokeMove(CGPointMake(p.x, p.y), duration * u);
      }
      travelled += cv.length / steps;
    }
  }
  _pen->strokeEnd();
  if (stage) stage->tempAddRect(remembered);
  dirtyRectAdd(remembered);
}
