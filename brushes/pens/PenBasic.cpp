#include "brushes/pens/PenBasic.h"

#include "raster/IMStageVector.h"

PenBasic::PenBasic() { _values.setObject(2.0f, "simplify"); }

NSAny PenBasic::getParameters() {
  return NSAny::array({"IMParamsSectionBegin", "Basic", "IMParamsSlider", "Simplify", 0, 32, "%0.0f", "simplify",
                       "IMParamsSectionEnd"});
}

void PenBasic::strokeBegin(CGPoint point, double time) {
  Pen::strokeBegin(point, time);
  setSmoothing(valueFloat("simplify", 2));
}

void PenBasic::strokeMove(CGPoint point, double time) {
  Pen::strokeMove(point, time);
  if (auto vec = vectorBuffer())
    dirtyRectAdd(vec->drawLineFrom(CGPointMake(_prevPos.x, _prevPos.y), CGPointMake(_currPos.x, _currPos.y), 1, _size));
}
