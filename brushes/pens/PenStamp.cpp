/*
 * Turns a radius into a power-of-two mask and keeps at most one such mask registered as a stamp.
 * makeHardness goes through adopt, which releases the old stamp before it registers the new one.
 */
#include "brushes/pens/PenStamp.h"

#include <algorithm>
#include <cstdlib>

#include "brushes/IMMath.h"
#include "brushes/tip.h"
#include "raster/IMStage.h"

unsigned PenStamp::tipWidth(float radius) {
  // Radii come from settings: keep the tip within a 4096-pixel mask.
  const float w = 2 * radius + 1;
  // Radius 10 gives w = 21 in a mask of 32, hence a scale correction of 21/32. NaN fails the
  // comparison and becomes 1.
  return w >= 1 ? unsigned(std::min(w, 4096.0f)) : 1u;
}

unsigned PenStamp::maskWidth(float radius) { return IMMath::nextPow2(tipWidth(radius)); }

void PenStamp::makeHardness(const std::shared_ptr<IMStage>& stage, float radius, bool round, float hardness) {
  const unsigned n = maskWidth(radius);
  adopt(stage, tip_mask_hardness(n, round, 1.0f, hardness), n, radius, float(tipWidth(radius)) / float(n));
}

void PenStamp::adopt(const std::shared_ptr<IMStage>& stage, uint8_t* mask, unsigned n, float radius,
                     float scaleAdj) {
  release(stage);
  if (stage && mask) {
    const uint8_t* levels[1] = {mask};
    _id = IMStage::stampCreateFromBytes(levels, 1, n, n, false);
  }
  // Freed even without a stage; the id then stays 0.
  std::free(mask);
  _radius = radius;
  _scaleAdj = scaleAdj;
}

void PenStamp::release(const std::shared_ptr<IMStage>& stage) {
  if (_id != 0 && stage) stage->stampFree(_id);
  _id = 0;
}
