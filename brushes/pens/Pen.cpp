#include "brushes/pens/Pen.h"

#include <cmath>

#include "brushes/BrushStrokeParams.h"
#include "brushes/br_rand.h"

#include "brushes/pens/BrushPen.h"
#include "brushes/settings/BrushPenSettings.h"
#include "brushes/settings/settings_get.h"
#include "raster/IMStageVector.h"

std::shared_ptr<IMStage> Pen::buffer() const {
  auto tool = brush();
  return tool && tool->strokeParams() ? tool->strokeParams()->stage() : nullptr;
}

std::shared_ptr<IMStageVector> Pen::vectorBuffer() const {
  auto tool = brush();
  return tool ? tool->stageVector() : nullptr;
}

void Pen::strokeBegin(CGPoint point, double) {
  _prevPos = _currPos = {float(point.x), float(point.y)};
  auto tool = brush();
  _size = tool ? tool->settings()->size() : _size;
}

void Pen::strokeMove(CGPoint point, double) {
  _prevPos = _currPos;
  _currPos = {float(point.x), float(point.y)};
}

void Pen::dirtyRectAdd(CGRect rect) const {
  if (auto tool = brush()) tool->dirtyRectAdd(rect);
}

float Pen::valueFloat(const char* key, float fallback) const { return settings_get_float(_values, key, fallback); }

bool Pen::valueBool(const char* key, bool fallback) const { return settings_get_bool(_values, key, fallback); }

int Pen::valueInt(const char* key, int fallback) const { return settings_get_int(_values, key, fallback); }

CGRect Pen::drawLine(br_float2 a, br_float2 b, float alpha, float width) {
  auto vec = vectorBuffer();
  if (!vec) return CGRectNull;
  const CGRect r = vec->drawLineFrom(CGPointMake(a.x, a.y), CGPointMake(b.x, b.y), alpha, width);
  dirtyRectAdd(r);
  return r;
}

CGRect Pen::drawDisc(br_float2 c, float radius, float alpha) {
  auto vec = vectorBuffer();
  if (!vec) return CGRectNull;
  const CGRect r = vec->drawEllipse(CGRectMake(c.x - radius, c.y - radius, 2 * radius, 2 * radius), alpha);
  dirtyRectAdd(r);
  return r;
}

std::shared_ptr<BrushStrokeParams> Pen::strokeParams() const {
  auto tool = brush();
  return tool ? tool->strokeParams() : nullptr;
}

float Pen::strokeRandom() const {
  auto params = strokeParams();
  return params ? br_rand_float(params->rand()) : 0.0f;
}

float Pen::toolPressure() const {
  auto tool = brush();
  return tool ? tool->pressure() : 1.0f;
}

br_float2 Pen::unit(br_float2 v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y);
  return l > 0 ? br_float2{v.x / l, v.y / l} : br_float2{0, 0};
}
