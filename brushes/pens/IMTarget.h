#pragma once
// A value that follows a target at a rate, with one target change that can
// be queued to happen after a distance (or time) has passed. Pens use it
// for tapers that run by distance.
//
//   IMTarget t;
//   t.setValue(0.25f, 1, 72);            // rise from 0.25 to 1, 72 units per unit of change
//   t.update(10);                         // value 0.25 + 10/72
//   t.queueTarget(0.25f, 30, 100);       // after 100 more units fall back over 30 units
class IMTarget {
 public:
  // Sets value, target and rate and cancels a queued change.
  void setValue(float value, float target, float rate);
  // The target changes after `after` units of update (at least 2^-23), so
  // that the whole change takes `rate` units.
  void queueTarget(float target, float rate, float after);
  // Moves the value toward the target by elapsed / rate (at once with rate
  // 0) and runs the queue.
  void update(float elapsed);

  // The value; with ramp on, sin(value × π/4).
  float value() const;
  long long ramp() const { return _ramp; }
  void setRamp(long long v) { _ramp = v; }
  float rate() const { return _rate; }
  void setRate(float v) { _rate = v; }
  float target() const { return _target; }
  void setTarget(float v) { _target = v; }

 private:
  float _queuedTarget = 0;
  float _queuedRate = 0;
  float _queueDistance = 0;
  float _value = 0;
  float _rate = 1;
  float _target = 0;
  long long _ramp = 0;
};
