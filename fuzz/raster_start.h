#pragma once
// Start-up for fuzzers that drive raster objects: the raster library's
// retained state once, and GPU work run at once on the calling thread so
// that each input finishes before the next.
#include "platform/metal/metal_execution.h"
#include "raster/im_raster_retain.h"

inline void fuzz_raster_start() {
  static const bool started = [] {
    im_raster_retain();
    MTLSetSynchronousExecution(true);
    return true;
  }();
  (void)started;
}
