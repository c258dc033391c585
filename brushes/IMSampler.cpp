#include "brushes/IMSampler.h"

#include <cmath>

namespace {
float length(float dx, float dy) { return std::sqrt(dx * dx + dy * dy); }
}  // namespace

void IMSampler::beginAt(br_float2 point, double /*time*/) {
  _currPos = point;
  _prevPos = point;
}

void IMSampler::moveTo(br_float2 p, double /*time*/, float s, const StepBlock& block) {
  // Without a positive spacing there is no step to take.
  if (!(s > 0.0f) || length(p.x - _currPos.x, p.y - _currPos.y) <= s) {
    _prevPos = p;
    return;
  }
  float D = length(_prevPos.x - p.x, _prevPos.y - p.y);
  float travelled = 0.0f;
  float d;
  while ((d = length(p.x - _currPos.x, p.y - _currPos.y)) > s) {
    br_float2 before = _currPos;
    _currPos.x += (p.x - _currPos.x) * s / d;
    _currPos.y += (p.y - _currPos.y) * s / d;
    travelled += s;
    if (block) block(travelled / D, _currPos.x, _currPos.y);
    // Far from the origin a step can be lost to rounding: stop rather than spin.
    if (_currPos.x == before.x && _currPos.y == before.y) break;
  }
  _prevPos = p;
}
