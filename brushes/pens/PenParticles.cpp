/*
 * Moves a set of independent particles toward the pen on each move and stamps along the path each
 * one covers. Position, acceleration, inertia and sampler share one index, and the acceleration
 * carries over between moves. strokeBegin resets all twenty entries, not just the active ones, so
 * raising "count" during a stroke does not bring in points from an earlier one.
 */
#include "brushes/pens/PenParticles.h"

#include <algorithm>
#include <cmath>

#include "brushes/IMMath.h"
#include "raster/IMStage.h"

PenParticles::PenParticles() {
  _values.setObject(14.0f, "count");
  _values.setObject(0.0f, "noiseAmplitude");
  _values.setObject(0.0f, "noiseFrequency");
  setPreviewMode(1);
  setInterpRate(2);
}

PenParticles::~PenParticles() { _stamp.release(buffer()); }

NSAny PenParticles::getParameters() {
  return NSAny::array({"IMParamsSectionBegin", "Particles", "IMParamsSlider", "Count", 1, 20, "%0.0f%", "count",
                       "IMParamsSectionEnd", "IMParamsSectionBegin", "Noise", "IMParamsSlider", "Amplitude", 0, 1,
                       "%0.0f%%", "noiseAmplitude", "IMParamsSlider", "Frequency", 0, 1, "%0.0f%%",
                       "noiseFrequency", "IMParamsSectionEnd"});
}

void PenParticles::settingsChanged() { _stamp.release(buffer()); }

// The clamp keeps the particle loop inside the fixed arrays whatever value is stored.
int PenParticles::particleCount() const { return std::clamp(valueInt("count", 14), 0, kMaxParticles); }

void PenParticles::strokeBegin(CGPoint point, double time) {
  Pen::strokeBegin(point, time);
  for (int i = 0; i < kMaxParticles; ++i) {
    _ease[i] = 0.3f + 0.5f * IMMath::random01();
    _sampler[i].beginAt(_currPos, time);
  }
  for (int i = 0; i < kMaxParticles; ++i) {
    _points[i] = _currPos;
    _accel[i] = {0, 0};
  }
}

void PenParticles::strokeMove(CGPoint point, double time) {
  Pen::strokeMove(point, time);
  const int n = particleCount();
  if (n == 0) return;
  const br_float2 p = _currPos;
  // Steps scale with the pen's travel: a move of 50 units applies half of the acceleration, and a
  // pen at rest leaves the particles still.
  const float k = std::hypot(p.x - _prevPos.x, p.y - _prevPos.y) / 100;
  const float f = valueFloat("noiseFrequency", 0) * 0.1f, amplitude = valueFloat("noiseAmplitude", 0) * 100;
  const float R = _size * 0.5f, spacing = std::max(R * 0.33f, 1.0f);
  for (int i = 0; i < n; ++i) {
    br_float2& a = _accel[i];
    br_float2& q = _points[i];
    // From rest, a particle 10 units behind with e 0.5 gets 5, then 7.5 if the gap stays the same,
    // approaching 10; e below 1 keeps this from growing without end.
    const double e = _ease[i];
    // Pulled toward the pen with inertia e, pushed by the noise field.
    a = {float((double(p.x) - q.x + a.x) * e), float((double(p.y) - q.y + a.y) * e)};
    // Sampled at the particle's own place, so separated particles can be pushed differently; at
    // frequency 0 they all read the same point.
    const br_float2 noise = IMMath::noisePerlin2(br_float2{f * q.x, f * q.y});
    a.x += noise.x * amplitude;
    a.y += noise.y * amplitude;
    q.x += a.x * k;
    q.y += a.y * k;
    // An inertia of 0.6 gives an opacity of 0.15.
    const float opacity = _ease[i] * 0.25f;
    _sampler[i].moveTo(q, time, spacing, [&](float, float x, float y) { stampAt({x, y}, R, opacity); });
  }
}

void PenParticles::stampAt(br_float2 pos, float radius, float opacity) {
  std::shared_ptr<IMStage> stage = buffer();
  if (!stage) return;
  const float r = std::max(radius, 1.0f);
  // Compares with the raised radius r; using the raw one would rebuild the stamp for every radius
  // below 1.
  if (_stamp.id() == 0 || _stamp.radius() != r) _stamp.makeHardness(stage, r, true, 0.5f);
  const float s = _stamp.scaleAdj();
  dirtyRectAdd(stage->stamp(_stamp.id(), opacity, pos.x, pos.y, CGSizeMake(s, s), 0));
}
