#include "brushes/tools/BrushVector.h"

#include <algorithm>
#include <cmath>

#include "brushes/bezier_fit.h"
#include "brushes/settings/BrushVectorSettings.h"
#include "platform/cg/cg_color.h"
#include "platform/cg/cg_gradient.h"
#include "raster/IMStage.h"
#include "raster/IMStageVector.h"

namespace {

CGRect box_of(std::initializer_list<CGPoint> pts) {
  CGRect r = CGRectNull;
  for (CGPoint p : pts) r = CGRectUnion(r, CGRectMake(p.x, p.y, 0, 0));
  return r;
}

CGPoint unit(CGPoint v) {
  const double l = std::hypot(v.x, v.y);
  return l > 0 ? CGPointMake(v.x / l, v.y / l) : CGPointZero;
}

double dist_sq(CGPoint a, CGPoint b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

}  // namespace

BrushVector::BrushVector() : _settings(BrushSettingsBase::make<BrushVectorSettings>()) {}

std::shared_ptr<BrushSettingsBase> BrushVector::getSettings() { return _settings; }

float BrushVector::getTouchPreviewRadius() { return _settings->size(); }

float BrushVector::getOpacity() { return _settings->opacity(); }

void BrushVector::touchBegan() {
  _points.clear();
  _accumulatedDeltas = CGPointZero;
  _gradientStart = _gradientEnd = CGPointZero;
}

void BrushVector::gradientOverrideStart(CGPoint start, CGPoint end) {
  _gradientStart = start;
  _gradientEnd = end;
}

void BrushVector::strokeBegin(CGPoint point, double) {
  _points.assign(1, point);
  _path = CGPathCreateMutable();
  CGPathMoveToPoint(_path, nullptr, point.x, point.y);
}

CGRect BrushVector::moveRect(CGPoint point) const {
  if (_settings->fill()) return box_of({_points.front(), _points[_points.size() - 2], point});
  const float half = _settings->size() / 2;
  return CGRectInset(CGPathGetBoundingBox(_path), -half, -half);
}

void BrushVector::strokeMove(CGPoint point, double) {
  if (_points.empty() || !_path) strokeBegin(point, 0);
  _points.push_back(point);
  CGPathAddLineToPoint(_path, nullptr, point.x, point.y);
  _accumulatedDeltas.x += point.x - _points.front().x;
  _accumulatedDeltas.y += point.y - _points.front().y;
  auto stage = strokeParams() ? strokeParams()->stage() : nullptr;
  if (_settings->fill() || _settings->gradient()) {
    const CGRect r = moveRect(point);
    dirtyRectAdd(r);
    if (stage) stage->tempAddRect(r);
    return;
  }
  if (auto vec = stageVector())
    dirtyRectAdd(vec->drawLineFrom(_points[_points.size() - 2], point, 1, _settings->size()));
}

CGRect BrushVector::renderToAccum() {
  auto stage = strokeParams() ? strokeParams()->stage() : nullptr;
  auto vec = stageVector();
  if (!_path || !(_settings->fill() || _settings->gradient()) || !stage || !vec || _points.empty()) return CGRectNull;
  CGRect r;
  if (_settings->gradient()) {
    r = stage->bufferRect();
  } else {
    const CGPoint before = _points[_points.size() > 1 ? _points.size() - 2 : 0];
    r = CGRectIntegral(CGRectUnion(box_of({_points.front(), before, _points.back()}), CGPathGetBoundingBox(_path)));
  }
  stage->clear(r);
  renderPath();
  vec->flush();
  return r;
}

void BrushVector::renderPath() {
  auto vec = stageVector();
  if (!vec || !_path || _points.size() < 2) return;
  const bool lineShape = strokeParams() && strokeParams()->shapeMode() == 1;
  CGPathRef shape = _path;
  if (!(_settings->fill() && !lineShape))
    shape = CGPathCreateCopyByStrokingPath(_path, nullptr, _settings->size(), kCGLineCapRound, kCGLineJoinRound, 0);
  if (!_settings->gradient()) {
    dirtyRectAdd(vec->drawPath(shape, nullptr, CGPointZero, CGPointZero, 1));
    return;
  }
  const bool overridden = !CGPointEqualToPoint(_gradientStart, _gradientEnd);
  const CGPoint n = overridden ? unit(CGPointMake(_gradientStart.x - _gradientEnd.x, _gradientStart.y - _gradientEnd.y))
                               : unit(_accumulatedDeltas);
  const CGPoint o = overridden ? _gradientEnd : _points.front();
  double h = 0;
  for (size_t i = 1; i < _points.size(); ++i)
    h = std::max(h, (_points[i].x - o.x) * n.x + (_points[i].y - o.y) * n.y);
  const CGPoint t = CGPointMake(o.x + h * n.x, o.y + h * n.y);
  const CGFloat components[4] = {1, 1, 1, 0}, locations[2] = {0, 1};
  CGGradientRef gradient = CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceGray(), components, locations, 2);
  dirtyRectAdd(overridden ? vec->drawPath(shape, gradient, t, o, 1) : vec->drawPath(shape, gradient, o, t, 1));
}

bool BrushVector::buildFinalPath(const std::vector<CGPoint>& pts) {
  const bool shape = strokeParams() && strokeParams()->shapeMode() != 0;
  std::vector<double> kept;
  kept.reserve(pts.size() * 2);
  CGPoint last = pts.front();
  kept.insert(kept.end(), {last.x, last.y});
  for (size_t i = 1; i < pts.size(); ++i) {
    if (dist_sq(pts[i], last) < 1) continue;
    last = pts[i];
    kept.insert(kept.end(), {last.x, last.y});
  }
  if (kept.size() < 4) return false;
  _path = CGPathCreateMutable();
  if (shape) {
    CGPathMoveToPoint(_path, nullptr, pts.front().x, pts.front().y);
    for (size_t i = 1; i < pts.size(); ++i) CGPathAddLineToPoint(_path, nullptr, pts[i].x, pts[i].y);
    return true;
  }
  const bool smooth = _settings->smooth();
  const double e = double(_settings->simplify()) * _settings->simplify();
  bool first = true;
  bezier_fit(int(kept.size() / 2), kept.data(), [&](int, const double* c) {
    if (first) CGPathMoveToPoint(_path, nullptr, c[0], c[1]);
    else if (!smooth) CGPathAddLineToPoint(_path, nullptr, c[0], c[1]);
    first = false;
    if (smooth) CGPathAddCurveToPoint(_path, nullptr, c[2], c[3], c[4], c[5], c[6], c[7]);
    else CGPathAddLineToPoint(_path, nullptr, c[6], c[7]);
  }, e);
  return true;
}

void BrushVector::strokeEnd() {
  const size_t c = _points.size();
  const bool shape = strokeParams() && strokeParams()->shapeMode() != 0;
  if (_settings->simplify() == 0 && !(shape && c >= 2)) return;
  if (c < 2 || c > kMaxPoints) return;
  std::vector<CGPoint> pts = _points;
  if (_settings->autoLoop() && c > 2 && dist_sq(pts.front(), pts.back()) <= 1024) pts.push_back(pts.front());
  auto stage = strokeParams() ? strokeParams()->stage() : nullptr;
  auto vec = stageVector();
  if (!stage || !vec) return;
  const CGRect r0 = stage->bufferRect();
  // Lines queued by the last moves belong to the preview being replaced.
  if (vec->itemCount() > 0) vec->flushCG();
  CGMutablePathRef previous = _path;
  if (!buildFinalPath(pts)) {
    _path = previous;
    return;
  }
  stage->clear(r0);
  renderPath();
  const float grow = _settings->fill() ? 0 : _settings->size() / 2;
  _finalInvalidateRect = CGRectUnion(r0, CGRectInset(CGPathGetBoundingBox(_path), -grow, -grow));
  dirtyRectAdd(_finalInvalidateRect);
  _path = nullptr;
}
