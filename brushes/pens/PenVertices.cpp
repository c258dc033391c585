/*
 * Draws a thin line through the stroke's points and drops a symbol whenever the distance travelled
 * enters a new interval. strokeBegin resets the distance and the interval index, which strokeMove
 * carries from point to point.
 */
#include "brushes/pens/PenVertices.h"

#include <cmath>

#include "raster/IMStageVector.h"

PenVertices::PenVertices() {
  _values.setObject(0.0f, "simplify");
  _values.setObject(0.5f, "spacing");
  _values.setObject(0, "vertex");
}

NSAny PenVertices::getParameters() {
  return NSAny::array({"IMParamsSectionBegin", "Vertices", "IMParamsSegment", "Vertex",
                       NSAny::array({"Circle", "Cross", "Square"}), NSAny::array({0, 1, 2}), "vertex",
                       "IMParamsSlider", "Simplify", 0, 32, "%0.0f%", "simplify", "IMParamsSlider", "Spacing", 0.25,
                       2.5, "%0.0f%%", "spacing", "IMParamsSectionEnd"});
}

void PenVertices::strokeBegin(CGPoint point, double time) {
  setSmoothing(4);
  Pen::strokeBegin(point, time);
  _distance = 0;
  // No interval has index −1, so the first move that has a vector buffer draws a symbol.
  _lastDotIndex = -1;
}

void PenVertices::strokeMove(CGPoint point, double time) {
  Pen::strokeMove(point, time);
  _distance += std::hypot(_currPos.x - _prevPos.x, _currPos.y - _prevPos.y);
  const int vertex = valueInt("vertex", 0);
  const float spacing = valueFloat("spacing", 0.5f);
  auto vec = vectorBuffer();
  if (!vec) return;
  const CGPoint p = CGPointMake(_currPos.x, _currPos.y);
  dirtyRectAdd(vec->drawLineFrom(CGPointMake(_prevPos.x, _prevPos.y), p, 1, _size * 0.125f));
  const float s = spacing * 2 * _size;
  // Spacing 0.5 at size 10 gives s = 10 and a symbol every 20 units. Below s = 1 the interval is
  // fixed at 2 units, which also avoids a division by zero.
  const int32_t k = int32_t(_distance / (s < 1 ? 2 : 2 * s));
  // A long move that crosses several intervals still gets one symbol, at its end point.
  if (k == _lastDotIndex) return;
  _lastDotIndex = k;
  const float u = _size * 0.5f;
  const CGRect box = CGRectMake(p.x - u, p.y - u, _size, _size);
  if (vertex == 0) {
    dirtyRectAdd(vec->drawEllipse(box, 1));
  } else if (vertex == 1) {
    dirtyRectAdd(vec->drawLineFrom(CGPointMake(p.x - u, p.y - u), CGPointMake(p.x + u, p.y + u), 1, _size * 0.125f));
    dirtyRectAdd(vec->drawLineFrom(CGPointMake(p.x + u, p.y - u), CGPointMake(p.x - u, p.y + u), 1, _size * 0.125f));
  } else if (vertex == 2) {
    dirtyRectAdd(vec->drawRect(box, 1));
  }
}
