#include "brushes/pens/IMTarget.h"

#include <algorithm>
#include <cmath>

void IMTarget::setValue(float value, float target, float rate) {
  _value = value;
  _target = target;
  _rate = rate;
  _queueDistance = 0;
}

void IMTarget::queueTarget(float target, float rate, float after) {
  _queuedTarget = target;
  _queuedRate = rate;
  _queueDistance = std::max(after, 1.1920929e-7f);
}

void IMTarget::update(float elapsed) {
  if (_rate == 0) {
    _value = _target;
  } else {
    const float step = elapsed / _rate;
    if (_value < _target) _value = std::min(_value + step, _target);
    else if (_value > _target) _value = std::max(_value - step, _target);
  }
  if (_queueDistance == 0) return;
  _queueDistance -= elapsed;
  if (_queueDistance > 0) return;
  const float left = -_queueDistance;
  _queueDistance = 0;
  _target = _queuedTarget;
  const float change = std::fabs(_value - _queuedTarget);
  _rate = change == 0 ? 0 : _queuedRate / change;
  if (left > 0) update(left);
}

float IMTarget::value() const {
  return _ramp ? std::sin(_value * float(M_PI / 4)) : _value;
}
