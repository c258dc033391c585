/*
 * Keeps a bounded list of stroke points and hands it to the subclass's hatching. Each move runs
 * drawStep on the segment from _prev, and drawStep gets its lines through hatch, whose callback
 * ends in line. Queued lines go to the stage's vector queue, and without one they are dropped.
 */
#include "brushes/tools/BrushLineHistory.h"

#include <algorithm>
#include <cmath>

#include "brushes/br_rand.h"
#include "brushes/settings/SmoothingSettingsBase.h"
#include "raster/IMStageVector.h"

BrushLineHistory::BrushLineHistory(std::shared_ptr<SmoothingSettingsBase> settings, size_t limit)
    : _settings(std::move(settings)), _limit(limit) {}

std::shared_ptr<BrushSettingsBase> BrushLineHistory::getSettings() { return _settings; }

float BrushLineHistory::getInterpolationRate() { return 2 * std::sqrt(std::max(_settings->size(), 0.0f)); }

float BrushLineHistory::getOpacity() { return _settings->opacity(); }

void BrushLineHistory::touchBegan() {
  if (!_settings->interStroke()) _points.clear();
}

void BrushLineHistory::clearHistory() {
  Brush::clearHistory();
  _points.clear();
}

void BrushLineHistory::strokeBegin(CGPoint point, double) {
  _prev = {float(point.x), float(point.y)};
  _points.push_back(_prev);
  if (_points.size() > _limit) _points.erase(_points.begin());
}

void BrushLineHistory::strokeMove(CGPoint point, double) {
  const br_float2 c{float(point.x), float(point.y)};
  // Drawn before the append, so the history seen by drawStep ends at the segment's start and
  // doesn't yet hold c.
  drawStep(_prev, c);
  _points.push_back(c);
  if (_points.size() > _limit) _points.erase(_points.begin());
  _prev = c;
}

LineHatch BrushLineHistory::hatch(float alpha) {
  // The result points into _points and captures this, so use it before the history changes.
  return {_points.data(), 1, _points.size(), _settings->fallOff(), alpha,
          strokeParams() ? strokeParams()->rand() : nullptr,
          [this](br_float2 a, br_float2 b, float lineAlpha) { line(a, b, lineAlpha); }};
}

void BrushLineHistory::line(br_float2 a, br_float2 b, float alpha) {
  if (auto vec = stageVector())
    dirtyRectAdd(vec->drawLineFrom(CGPointMake(a.x, a.y), CGPointMake(b.x, b.y), alpha, _settings->size()));
}
