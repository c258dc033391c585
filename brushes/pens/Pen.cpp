#include "brushes/pens/Pen.h"

#include "brushes/pens/BrushPen.h"
#include "brushes/settings/BrushPenSettings.h"
#include "brushes/settings/settings_get.h"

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
