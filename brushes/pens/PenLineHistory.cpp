/*
 * Hands each new segment to the subclass's drawStroke before its end point is stored, so the
 * history read there does not yet hold that point.
 */
#include "brushes/pens/PenLineHistory.h"

void PenLineHistory::append(br_float2 p) {
  _points.push_back(p);
  if (_points.size() > kMaxPoints) _points.erase(_points.begin());
}

void PenLineHistory::strokeBegin(CGPoint point, double time) {
  Pen::strokeBegin(point, time);
  append(_currPos);
}

void PenLineHistory::strokeMove(CGPoint point, double time) {
  Pen::strokeMove(point, time);
  drawStroke(_prevPos, _currPos);
  append(_currPos);
}

void PenLineHistory::strokeEnd() {
  if (!valueBool("connect", _connectDefault)) _points.clear();
}
