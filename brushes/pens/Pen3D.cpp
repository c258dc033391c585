#include "brushes/pens/Pen3D.h"

#include <algorithm>

#include "raster/IMStage.h"

void Pen3D::loadDefaults() {
  PenParametric::loadDefaults();
  _values.setObject(20.0f, "separation");
}

NSAny Pen3D::getParameters() {
  NSAnyArray a{"IMParamsSectionBegin", "3D", "IMParamsSlider", "Separation", -100, 100, "%0.0f", "separation",
               "IMParamsSectionEnd"};
  appendParameters(a);
  return NSAny::arrayWithItems(std::move(a));
}

void Pen3D::stampAt(br_float2 pos, float radius, float opacity) {
  std::shared_ptr<IMStage> stage = buffer();
  if (!stage) return;
  const float s = scaleFor(radius), alpha = std::clamp(opacity, 0.0f, 1.0f);
  const float separation = valueFloat("separation", 20);
  dirtyRectAdd(stage->stamp(_stamp.id(), 1, 0, 0, alpha, pos.x - separation, pos.y, CGSizeMake(s, s), 0));
  dirtyRectAdd(stage->stamp(_stamp.id(), 0, 1, 1, alpha, pos.x + separation, pos.y, CGSizeMake(s, s), 0));
}
