/*
 * Stamps a generated cluster of dots along the stroke, building its mask lazily. strokeBegin drops
 * the old stamp and starts the sampler; strokeMove has the sampler call stampAt at each step with
 * jittered radius, angle and opacity. The first stampAt of a stroke finds no stamp and generates
 * one, and later calls only rescale it.
 */
#include "brushes/pens/PenDots.h"

#include <algorithm>
#include <cmath>

#include "brushes/BrushStrokeParams.h"
#include "brushes/IMMath.h"
#include "brushes/tip.h"
#include "raster/IMStage.h"

PenDots::PenDots() {
  const std::pair<const char*, float> defaults[] = {
      {"count", 64},        {"spacing", 0.5f},   {"rmin", 0.1f},      {"rmax", 0.1f},
      {"gmin", 0.5f},       {"gmax", 1.0f},      {"hmin", 1.0f},      {"hmax", 1.0f},
      {"jitterOpacity", 0}, {"jitterAngle", 0},  {"jitterSize", 0},   {"jitterSpacing", 0},
  };
  for (const auto& [key, value] : defaults) _values.setObject(value, key);
  setInterpRate(8);
}

PenDots::~PenDots() { _stamp.release(buffer()); }

NSAny PenDots::getParameters() {
  NSAnyArray a;
  auto slider = [&a](const char* label, double lo, double hi, const char* format, const char* key) {
    a.insert(a.end(), {"IMParamsSlider", label, lo, hi, format, key});
  };
  auto minMax = [&](const char* title, const char* lo, const char* hi) {
    a.insert(a.end(), {"IMParamsSectionBegin", title});
    slider("Min", 0, 1, "%0.0f%%", lo);
    slider("Max", 0, 1, "%0.0f%%", hi);
    a.push_back("IMParamsSectionEnd");
  };
  a.insert(a.end(), {"IMParamsSectionBegin", "Dots", "IMParamsSliderExp", "Count", 1, 1024, "%0.0f%", "count"});
  slider("Spacing", 0, 2, "%0.0f%%", "spacing");
  a.push_back("IMParamsSectionEnd");
  minMax("Size", "rmin", "rmax");
  minMax("Gray", "gmin", "gmax");
  minMax("Hardness", "hmin", "hmax");
  a.insert(a.end(), {"IMParamsSectionBegin", "Jitter"});
  slider("Flow", 0, 1, "%0.0f%%", "jitterOpacity");
  slider("Rotation", 0, 1, "%0.0f%%", "jitterAngle");
  slider("Size", 0, 1, "%0.0f%%", "jitterSize");
  slider("Spacing", 0, 1, "%0.0f%%", "jitterSpacing");
  a.push_back("IMParamsSectionEnd");
  return NSAny::arrayWithItems(std::move(a));
}

// Dropping the stamp is enough to apply new values, because stampAt rebuilds it when the id is 0.
void PenDots::settingsChanged() { _stamp.release(buffer()); }

void PenDots::strokeBegin(CGPoint point, double time) {
  Pen::strokeBegin(point, time);
  _sampler.beginAt(_currPos, time);
  // Forces a fresh cluster for this stroke even when no setting has changed.
  settingsChanged();
  setInterpRate(std::max(valueFloat("spacing", 0.5f) * _size, 1.0f));
}

void PenDots::strokeMove(CGPoint point, double time) {
  Pen::strokeMove(point, time);
  float s = valueFloat("spacing", 0.5f);
  const float jitterSpacing = valueFloat("jitterSpacing", 0);
  // Drawn once per move, so the sampler steps within one move share a spacing. At spacing 0.5 and
  // jitter 0.2 the factor lies between 0.4 and 0.6.
  if (jitterSpacing > 0) s *= 1 + (2 * IMMath::random01() - 1) * jitterSpacing;
  const float jitterAngle = valueFloat("jitterAngle", 0), jitterOpacity = valueFloat("jitterOpacity", 0);
  const float jitterSize = valueFloat("jitterSize", 0);
  // The floor of one unit keeps the step positive when spacing is 0.
  _sampler.moveTo(_currPos, time, std::max(s * _size, 1.0f), [&](float, float x, float y) {
    float radius = _size, angle = 0, opacity = 1;
    if (jitterAngle > 0) angle = IMMath::random11() * jitterAngle * float(M_PI);
    // Jitter can only lower opacity, and the radius below likewise: at jitter 0.3 the factor runs
    // from 0.7 to 1.
    if (jitterOpacity > 0) opacity = 1 + (IMMath::random01() - 1) * jitterOpacity;
    if (jitterSize > 0) radius *= 1 + (IMMath::random01() - 1) * jitterSize;
    stampAt({x, y}, radius, angle, opacity);
  });
}

void PenDots::stampAt(br_float2 pos, float radius, float angle, float opacity) {
  std::shared_ptr<IMStage> stage = buffer();
  auto params = strokeParams();
  if (!stage || !params) return;
  // The mask is sized for the first stamp's radius, which may already be jittered. The count is
  // clamped at 0 before the cast, since a negative value would wrap to a huge unsigned number.
  if (_stamp.id() == 0) {
    const float r = std::max(radius, 1.0f);
    const unsigned n = PenStamp::maskWidth(r);
    uint8_t* mask = tip_generate_dots(n, unsigned(std::max(valueInt("count", 64), 0)), params->rand(),
                                      valueFloat("rmin", 0.1f), valueFloat("rmax", 0.1f), valueFloat("gmin", 0.5f),
                                      valueFloat("gmax", 1), valueFloat("hmin", 1), valueFloat("hmax", 1));
    _stamp.adopt(stage, mask, n, r, float(PenStamp::tipWidth(r)) / float(n));
  }
  // Scales relative to the radius the mask was built for: after a first stamp of radius 60, one of
  // radius 90 uses 1.5 · scaleAdj.
  const float scale = _stamp.scaleAdj() * radius / _stamp.radius();
  dirtyRectAdd(stage->stamp(_stamp.id(), opacity, pos.x, pos.y, CGSizeMake(scale, scale), angle));
}
