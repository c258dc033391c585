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
  drawStep(_prev, c);
  _points.push_back(c);
  if (_points.size() > _limit) _points.erase(_points.begin());
  _prev = c;
}

float BrushLineHistory::reachSq() const {
  const float r = 63.245552f - 33.245552f * _settings->fallOff();
  return r * r;
}

float BrushLineHistory::alignment(br_float2 u, br_float2 e0, br_float2 e1) const {
  const float f = _settings->fallOff();
  if (f <= 0) return 1;
  const br_float2 d{e0.x - e1.x, e0.y - e1.y};
  const float l = std::max(std::sqrt(d.x * d.x + d.y * d.y), 0.001f);
  return std::pow(std::max(0.0f, (u.x * d.x + u.y * d.y) / l), f * 16);
}

float BrushLineHistory::random() const {
  return strokeParams() ? br_rand_float(strokeParams()->rand()) : 0.0f;
}

void BrushLineHistory::line(br_float2 a, br_float2 b, float alpha) {
  if (auto vec = stageVector())
    dirtyRectAdd(vec->drawLineFrom(CGPointMake(a.x, a.y), CGPointMake(b.x, b.y), alpha, _settings->size()));
}
