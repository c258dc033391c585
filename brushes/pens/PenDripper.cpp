/*
 * Runs a small pool of drips that move only as far as the pen travels. Each strokeMove first
 * advances the live drips and then may start one more at the pen. Every drip owns the sampler at
 * the same index, which spaces its stamps through stampAt, so the two arrays must change together.
 * One shared stamp, made on first use after settingsChanged, serves all drips.
 */
#include "brushes/pens/PenDripper.h"

#include <algorithm>
#include <cmath>

#include "brushes/BrushStrokeParams.h"
#include "brushes/IMMath.h"
#include "raster/IMStage.h"

PenDripper::PenDripper() {
  const std::pair<const char*, float> defaults[] = {
      {"count", 24},          {"length", 25},      {"flow", 1},           {"drop_length", 0.2f},
      {"drop_scale", 3},      {"jitter_angle", 0}, {"jitter_drips", 10},  {"jitter_drops", 0.1f},
      {"jitter_length", 0.1f}, {"jitter_flow", 0}, {"size", 5},
  };
  for (const auto& [key, value] : defaults) _values.setObject(value, key);
  setPreviewMode(1);
  setInterpRate(2);
}

PenDripper::~PenDripper() { _stamp.release(buffer()); }

NSAny PenDripper::getParameters() {
  return NSAny::array({
      "IMParamsSectionBegin", "Drips",
      "IMParamsSlider", "Count", 1, 64, "%0.0f%", "count",
      "IMParamsSlider", "Length", 1, 50, "%0.1f%", "length",
      "IMParamsSlider", "Flow", 0, 1, "%0.2f%", "flow",
      "IMParamsSectionEnd",
      "IMParamsSectionBegin", "Drops",
      "IMParamsSlider", "Length", 0, 1, "%0.2f%", "drop_length",
      "IMParamsSlider", "Scale", 1, 5, "%0.1f%", "drop_scale",
      "IMParamsSectionEnd",
      "IMParamsSectionBegin", "Jitter",
      "IMParamsSlider", "Angle", 0, 1, "%0.2f%", "jitter_angle",
      "IMParamsSlider", "Drips", 0, 50, "%0.1f%", "jitter_drips",
      "IMParamsSlider", "Drops", 0, 1, "%0.2f%", "jitter_drops",
      "IMParamsSlider", "Length", 0, 1, "%0.2f%", "jitter_length",
      "IMParamsSlider", "Flow", 0, 1, "%0.2f%", "jitter_flow",
      "IMParamsSectionEnd",
  });
}

// Its size depends on drop_scale and the pen size, so the stamp is discarded here and made again
// by the next stampAt.
void PenDripper::settingsChanged() { _stamp.release(buffer()); }

void PenDripper::strokeBegin(CGPoint point, double time) {
  Pen::strokeBegin(point, time);
  _dripCount = 0;
  settingsChanged();
}

void PenDripper::stampAt(br_float2 pos, float radius, float opacity) {
  std::shared_ptr<IMStage> stage = buffer();
  if (!stage) return;
  // Built at the widest drop radius, since startDrip's jitter never raises a drop scale of 1 or
  // more. With size 5 and scale 3 that is 7.5, and a plain drip of radius 2.5 is drawn at a third
  // of it.
  if (_stamp.id() == 0)
    _stamp.makeHardness(stage, std::max(valueFloat("drop_scale", 3) * _size * 0.5f, 1.0f), true, 0.5f);
  const float scale = _stamp.scaleAdj() * radius / _stamp.radius();
  dirtyRectAdd(stage->stamp(_stamp.id(), opacity, pos.x, pos.y, CGSizeMake(scale, scale), 0));
}

void PenDripper::strokeMove(CGPoint point, double time) {
  Pen::strokeMove(point, time);
  const float d = std::hypot(_currPos.x - _prevPos.x, _currPos.y - _prevPos.y);
  _nextDrip -= d;
  // Advancing comes first, so a drip started below isn't aged or moved by the move that created
  // it.
  advanceDrips(d, time);
  // The cap keeps startDrip's write at _dripCount inside the arrays. At most one drip starts per
  // move, however long the move is.
  const int count = std::min(valueInt("count", 24), kMaxDrips);
  if (count > _dripCount && _nextDrip <= 0) startDrip(_currPos);
}

void PenDripper::advanceDrips(float d, double time) {
  // The lower bound keeps the division by dl · maxAge below from being a division by zero.
  const float dl = std::max(valueFloat("drop_length", 0.2f), 0.001f);
  auto params = strokeParams();
  const float canvasAngle = params ? params->canvasAngle() : 0;
  const float R = _size * 0.5f;
  for (int i = 0; i < _dripCount;) {
    DripperDrip& drip = _drips[i];
    // Age counts moves while position follows distance, so a drip grows older even on a move of
    // zero length.
    drip.age += 1;
    if (drip.age >= drip.maxAge) {
      // The last drip (and its sampler) takes the slot; look at it again.
      --_dripCount;
      _drips[i] = _drips[_dripCount];
      _sampler[i] = _sampler[_dripCount];
      continue;
    }
    // Plain radius until the drop phase starts at A, then widening to
    // R · dropScale along u².
    const float A = (1 - dl) * drip.maxAge;
    float r = R;
    if (!(drip.age < A)) {
      const float u = std::min((drip.age - A) / (dl * drip.maxAge), 1.0f);
      r = R + (R * drip.dropScale - R) * u * u;
    }
    const float phi = canvasAngle + drip.angle;
    drip.pos.x += std::sin(phi) * d * drip.speed;
    drip.pos.y += std::cos(phi) * d * drip.speed;
    const float fade = drip.age / A, opacity = drip.flow * fade * fade;
    _sampler[i].moveTo(drip.pos, time, std::max(R * 0.33f, 1.0f),
                       [&](float, float x, float y) { stampAt({x, y}, r, opacity); });
    ++i;
  }
}

void PenDripper::startDrip(br_float2 p) {
  const float dropScale = valueFloat("drop_scale", 3), flow = valueFloat("flow", 1);
  const float jitterFlow = valueFloat("jitter_flow", 0), jitterDrops = valueFloat("jitter_drops", 0.1f);
  const float jitterLength = valueFloat("jitter_length", 0.1f), jitterAngle = valueFloat("jitter_angle", 0);
  const float jitterDrips = valueFloat("jitter_drips", 10), length = valueFloat("length", 25);
  const float count = float(std::min(valueInt("count", 24), kMaxDrips));
  // All six numbers are drawn in a fixed order even when a jitter is 0, so each drip consumes the
  // same amount of the generator's sequence.
  const float r1 = IMMath::random01(), r2 = IMMath::random01();
  const float s1 = IMMath::random11(), s2 = IMMath::random11();
  const float r3 = IMMath::random01(), s3 = IMMath::random11();
  DripperDrip& drip = _drips[_dripCount];
  drip.age = 0;
  drip.flow = flow * (1 + (r1 - 1) * jitterFlow);
  // Blends from the set scale toward a random one between 1 and that scale, by jitterDrops.
  drip.dropScale = dropScale + ((1 + (dropScale - 1) * r2) - dropScale) * jitterDrops;
  drip.pos = {float(double(p.x) + double(jitterDrips) * s1), float(double(p.y) + double(jitterDrips) * s2)};
  drip.speed = 1 + (r3 - 1) * jitterLength;
  drip.angle = jitterAngle * s3 * float(M_PI);
  // A slower drip also lives for fewer moves, so low speed shortens its trail twice over.
  drip.maxAge = _size * length * drip.speed;
  _sampler[_dripCount].beginAt(drip.pos, 0);
  ++_dripCount;
  // strokeMove calls this only when count exceeds _dripCount, so the divisor is at least 1. At
  // size 5 with the default settings the gap is 0.9 · 5 · 25 / 24 ≈ 4.7 units.
  _nextDrip = (1 - jitterLength) * _size * length / count;
}
