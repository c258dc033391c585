#include "brushes/BrushStrokeParams.h"

#include <cstdlib>

#include "platform/base/im_assert.h"

BrushStrokeParams::BrushStrokeParams() {
  rand_ = static_cast<br_rand_s*>(std::calloc(1, sizeof(br_rand_s)));
  IM_ASSERT(rand_ != nullptr);
  rand_->s0 = 0xba5eba11u;
  rand_->s1 = 0x31337u;
}

BrushStrokeParams::~BrushStrokeParams() { std::free(rand_); }
