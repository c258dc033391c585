/*
 * Lays stamps whose radius and opacity change along the stroke. Each move refreshes the stamp,
 * advances the taper, combines it with speed or pressure into a target radius, eases toward that
 * and lets the sampler place the stamps. strokePressure only stores the readings that later moves
 * use. strokeWillEndAtTime queues the end taper, which the moves after it then run down.
 */
#include "brushes/pens/PenParametric.h"

#include <algorithm>
#include <cmath>

#include "brushes/pens/pen_stylus.h"
#include "raster/IMStage.h"

PenParametric::PenParametric() {
  _taper.setRamp(1);
  // Virtual calls in a constructor stop at this class, so an override of loadDefaults in a
  // subclass does not run from here.
  PenParametric::loadDefaults();
}

PenParametric::~PenParametric() { _stamp.release(buffer()); }

void PenParametric::loadDefaults() {
  const std::pair<const char*, NSAny> defaults[] = {
      {"hardness", 0.5f},   {"shape", 0},       {"simplify", 0.0f},   {"taperIn", 0.0f},
      {"taperMode", 0},     {"taperOpacity", 0.0f}, {"taperOut", 0.0f}, {"taperSize", 0.0f},
      {"taperSharp", 0.9f}, {"velocityFlow", 0.0f}, {"velocitySize", 0.0f},
  };
  for (const auto& [key, value] : defaults) _values.setObject(value, key);
}

void PenParametric::appendParameters(NSAnyArray& a) {
  auto slider = [&a](const char* label, double lo, double hi, const char* format, const char* key) {
    a.insert(a.end(), {"IMParamsSlider", label, lo, hi, format, key});
  };
  a.insert(a.end(), {"IMParamsSectionBegin", "Shape", "IMParamsSegment", "Tip", NSAny::array({"Circle", "Square"}),
                     NSAny::array({0, 1}), "shape"});
  slider("Hardness", 0, 1, "%0.0f%%", "hardness");
  slider("Simplify", 0, 32, "%0.0f", "simplify");
  a.insert(a.end(), {"IMParamsSectionEnd", "IMParamsSectionBegin", "Taper", "IMParamsSegment", "Mode",
                     NSAny::array({"Distance", "Time"}), NSAny::array({0, 1}), "taperMode"});
  slider("Start", 0, 1, "%0.0f%%", "taperIn");
  slider("End", 0, 1, "%0.0f%%", "taperOut");
  slider("Opacity", 0, 1, "%0.0f%%", "taperOpacity");
  slider("Size", 0, 1, "%0.0f%%", "taperSize");
  slider("Sharp", 0, 1, "%0.0f%%", "taperSharp");
  // Only the heading depends on the stylus; the keys stay velocitySize and velocityFlow, so one
  // pair of settings serves both.
  a.insert(a.end(), {"IMParamsSectionEnd", "IMParamsSectionBegin",
                     pen_stylus().stylusAvailable() ? "Pressure" : "Velocity"});
  slider("Size", -1, 1, "%0.0f%%", "velocitySize");
  slider("Flow", -1, 1, "%0.0f%%", "velocityFlow");
  a.push_back("IMParamsSectionEnd");
}

NSAny PenParametric::getParameters() {
  NSAnyArray a;
  appendParameters(a);
  return NSAny::arrayWithItems(std::move(a));
}

void PenParametric::settingsChanged() { _stamp.release(buffer()); }

void PenParametric::strokePressure(float pressure, float velocity) {
  _pressure = pressure;
  _velocity = velocity;
}

void PenParametric::strokeBegin(CGPoint point, double time) {
  Pen::strokeBegin(point, time);
  _sampler.beginAt(_currPos, time);
  setSmoothing(valueFloat("simplify", 0));
  _lastTime = _startTime = time;
  _strokeDistance = 0;
  const float k = 1 - valueFloat("taperSharp", 0.9f), R = _size * 0.5f;
  const float taperIn = valueFloat("taperIn", 0);
  // At size 20 and taperSharp 0.9, R is 10 and k · size is 2, so velocitySize 0.5 starts at a
  // radius of 6. A negative velocitySize starts at R.
  _radius = std::max(R + (k * _size - R) * std::max(valueFloat("velocitySize", 0), 0.0f), 0.5f);
  // Full taperSize starts the stroke at k · size / 2, which is 1 in the same example.
  if (taperIn != 0) _radius += (k * _size * 0.5f - _radius) * valueFloat("taperSize", 0);
  // By distance the setting is a share of 512 units, so 0.25 rises over 128; by time it is used
  // directly, in the unit of the time arguments.
  _taper.setValue(0, 1, valueInt("taperMode", 0) == 0 ? taperIn * 512 : taperIn);
}

void PenParametric::updateTip() {
  const float hardness = valueFloat("hardness", 0.5f);
  const int64_t shape = valueInt("shape", 0);
  // An id of 0 means there is no stamp to reuse, so one is built even if the size, hardness and
  // shape match the last ones.
  if (_stamp.id() != 0 && _stampSize == _size && _stampHardness == hardness && _stampShape == shape) return;
  _stampSize = _size;
  _stampHardness = hardness;
  _stampShape = shape;
  _stamp.makeHardness(buffer(), _size, shape == 0, hardness);
}

void PenParametric::responses(float* size, float* opacity) const {
  const float g = valueFloat("velocitySize", 0), x = valueFloat("velocityFlow", 0);
  *size = *opacity = 1;
  // With both settings within one percent of zero, both factors stay at 1.
  if (!(std::fabs(g * 100) > 1 || std::fabs(x * 100) > 1)) return;
  const bool stylus = pen_stylus().pressureActive();
  const float v = _velocity, p = _pressure;
  // Zero up to a speed of 50 and 0.5 at 550, approaching 1 without reaching it.
  const float a = 1 - 1 / (std::max(v - 50, 0.0f) / 500 + 1);     // rises with speed
  const float b = 1 / (std::max(v - 200, 0.0f) / 400 + 1) - 1;    // falls from 0
  const float bo = 1 / (1 + std::max(v - 200, 0.0f) * 0.005f) - 1;
  // A positive setting makes the size factor rise with pressure or speed, a negative one makes it
  // fall. With g at 1 a pressure of 0.5 gives 0.5; with g at −1 a speed of 600 makes b −0.5 and
  // the factor 0.5.
  if (g > 0) {
    *size = stylus ? 1 + (p - 1) * g : 1 + (a - 1) * g;
  } else {
    *size = stylus ? 1 + p * g : 1 - b * g;
  }
  if (x > 0) {
    *opacity = stylus ? 1 + (std::pow(p, 3.1415927f) * 0.984375f + 0.015625f - 1) * x : 1 + (a - 1) * x;
  } else {
    *opacity = stylus ? 1 - (p * p * 0.984375f + 0.015625f - 1) * x : 1 - bo * x;
  }
}

// Does not call Pen::strokeMove: it sets _currPos itself and advances _prevPos at the end, once
// the distance has been measured.
void PenParametric::strokeMove(CGPoint point, double time) {
  const br_float2 p{float(point.x), float(point.y)};
  _currPos = p;
  updateTip();
  const float d = std::hypot(p.x - _prevPos.x, p.y - _prevPos.y);
  // The step must be in the unit strokeBegin gave the taper, time or distance, and must come
  // before value() is read.
  _taper.update(valueInt("taperMode", 0) == 1 ? float(time - _lastTime) : d);
  const float tau = _taper.value();
  // A finished start taper (1) leaves both factors at 1; at 0, a taperSize of 0.4 gives 0.6.
  const float fs = 1 + (tau - 1) * valueFloat("taperSize", 0);
  const float fo = 1 + (tau - 1) * valueFloat("taperOpacity", 0);
  float z = 1, y = 1;
  responses(&z, &y);
  const float k = 1 - valueFloat("taperSharp", 0.9f);
  // The factors move the target between k · size and half the size. At size 20 and taperSharp 0.9
  // that is 2 to 10, and fs 0.5 with z 1 gives 6. The lower bound k keeps the response from
  // cancelling the whole span.
  const float target = k * _size + (_size * 0.5f - k * _size) * fs * std::max(z, k);
  // Ease toward the target by at most c · d.
  const bool stylus = pen_stylus().pressureActive(), growing = target > _radius;
  // With stylus pressure the radius grows almost at once but shrinks by at most a quarter of the
  // distance; otherwise 24 units of travel change it by at most 2 either way.
  const float c = stylus ? (growing ? 100.0f : 0.25f) : 0.083333336f;
  float r = growing ? std::min(target, _radius + c * d) : std::max(target, _radius - c * d);
  r = std::max(r, 0.5f);
  const float from = _radius;
  // Stamps are spaced by 15 percent of the new radius, so 1.5 units at radius 10, and q blends the
  // radius from the last move's value to this one's.
  _sampler.moveTo(p, time, std::max(r * 0.15f, 0.5f), [&](float q, float x, float yy) {
    stampAt({x, yy}, std::max(from + (r - from) * q, 0.5f), fo * y);
  });
  _lastTime = time;
  _strokeDistance += d;
  _prevPos = p;
  _radius = r;
}

void PenParametric::strokeWillEndAtTime(double time, float remaining) {
  const float taperOut = valueFloat("taperOut", 0);
  if (taperOut == 0) return;
  const float taperIn = valueFloat("taperIn", 0);
  float a = 0, after = 0;
  if (valueInt("taperMode", 0) == 0) {
    a = std::min(remaining, taperOut * 512);
    // The stroke's full length: what the moves have covered so far plus what is still to come.
    const float total = _strokeDistance + remaining, s = taperIn * 512;
    // Start and end tapers longer than the stroke share it. (With both
    // empty the share is 0 / 0, which leaves the taper where it is: at 1,
    // since without a start taper it rose at once.)
    if (s + a >= total) a = a / (s + a) * total;
    // The travel left before the fall starts. With a start taper of 256, 100 units covered and 100
    // remaining, a shrinks from 100 to about 56 and the wait is about 44, so the fall ends with
    // the stroke.
    after = std::max(total - a - _strokeDistance, 0.0f);
  } else {
    // The same sharing by time; the fall cannot last longer than the time from the last move to
    // the end.
    a = std::min(float(time - _lastTime), taperOut);
    const float duration = float(time - _startTime);
    if (taperIn + a >= duration) a = a / (taperIn + a) * duration;
    after = std::max(float(time - a - _lastTime), 0.0f);
  }
  _taper.queueTarget(0, a, after);
}

float PenParametric::scaleFor(float radius) const {
  // updateTip builds the stamp at _size, so at size 20 a radius of 10 scales by 21 / 41, about
  // 0.51, before the correction.
  return (2 * radius + 1) / (2 * _size + 1) * _stamp.scaleAdj();
}

void PenParametric::stampAt(br_float2 pos, float radius, float opacity) {
  std::shared_ptr<IMStage> stage = buffer();
  if (!stage) return;
  const float s = scaleFor(radius);
  dirtyRectAdd(stage->stamp(_stamp.id(), std::clamp(opacity, 0.0f, 1.0f), pos.x, pos.y, CGSizeMake(s, s), 0));
}
