/*
 * Draws two edges on either side of a smoothed direction and erases between them. The first move
 * sets the direction and draws the start cap, later moves join the new edge points to the stored
 * ones, and strokeEnd closes the ribbon. The erasing line follows the edges within a move, and the
 * end cap comes after the last erasure, so it stays whole.
 */
#include "brushes/pens/PenRibbon.h"

#include <cmath>

PenRibbon::PenRibbon() {
  _values.setObject(0.0f, "angle");
  _values.setObject(0.125f, "border");
  _values.setObject(5.0f, "simplify");
  _values.setObject(0.33f, "follow");
}

NSAny PenRibbon::getParameters() {
  return NSAny::array({"IMParamsSectionBegin", "Ribbon", "IMParamsSlider", "Simplify", 0, 32, "%0.0f%", "simplify",
                       "IMParamsSlider", "Angle", 0, 180, "%0.0f%", "angle", "IMParamsSlider", "Follow", 0, 1,
                       "%0.0f%%", "follow", "IMParamsSlider", "Border", 0, 0.5, "%0.0f%%", "border",
                       "IMParamsSectionEnd"});
}

void PenRibbon::strokeBegin(CGPoint point, double time) {
  Pen::strokeBegin(point, time);
  setSmoothing(valueFloat("simplify", 5));
  _smoothDir = {0, 0};
  _distMoved = 0;
  _placed = false;
}

void PenRibbon::strokeMove(CGPoint point, double time) {
  Pen::strokeMove(point, time);
  const br_float2 p = _currPos, q = _prevPos;
  _distMoved += std::hypot(q.x - p.x, q.y - p.y);
  br_float2 d = unit({p.x - q.x, p.y - q.y});
  const float angle = valueFloat("angle", 0);
  // Turned before smoothing, so _smoothDir already includes the angle. At 90 degrees the two edge
  // points lie along the travel instead of across it.
  if (angle != 0) {
    const float a = angle / 180 * float(M_PI), c = std::cos(a), s = std::sin(a);
    d = {d.x * c - d.y * s, d.x * s + d.y * c};
  }
  const bool first = _smoothDir.x == 0 && _smoothDir.y == 0;
  if (!first) {
    // The fourth power makes turning slow: 0.33 takes about 1.2 percent of the difference per
    // move, 0.5 about 6 percent, and 1 all of it.
    const float f = std::pow(valueFloat("follow", 0.33f), 4.0f);
    d = {_smoothDir.x + f * (d.x - _smoothDir.x), _smoothDir.y + f * (d.y - _smoothDir.y)};
  }
  _smoothDir = d;
  // At size 20 and border 0.125 the edges lie 12.5 out and are 5 wide, so their inner sides meet
  // half the size, 10.
  const float b = valueFloat("border", 0.125f), h = _size * 0.5f + b * _size, ew = 2 * b * _size;
  const br_float2 left{p.x + h * d.y, p.y - h * d.x}, right{p.x - h * d.y, p.y + h * d.x};
  if (first) {
    _leftPoint = left;
    _rightPoint = right;
    _placed = true;
    drawLine(_leftPoint, _rightPoint, 1, ew);
    return;
  }
  drawLine(left, _leftPoint, 1, ew);
  drawLine(right, _rightPoint, 1, ew);
  _leftPoint = left;
  _rightPoint = right;
  // Erase the inside across the ribbon once it has left its start cap.
  if (_distMoved > ew)
    drawLine({left.x + b * (right.x - left.x), left.y + b * (right.y - left.y)},
             {right.x + b * (left.x - right.x), right.y + b * (left.y - right.y)}, -1, ew);
}

void PenRibbon::strokeEnd() {
  // Without a move the edge points would still be those of an earlier stroke.
  if (_placed) drawLine(_leftPoint, _rightPoint, 1, 2 * valueFloat("border", 0.125f) * _size);
}
