#include "util/clock.h"

#include <cmath>
#include <cstdint>

#include "platform/base/im_clock.h"

namespace {

// The machine's absolute time: nanosecond ticks of the process clock, with
// a timebase of 1/1 (ticks to nanoseconds).
struct ClockState {
  bool started = false;
  uint64_t start_ticks = 0;
  uint32_t timebase_numer = 1;
  uint32_t timebase_denom = 1;
};

ClockState g_clock;

uint64_t absolute_ticks() {
  const double now = im_clock_now();
  return now > 0 ? static_cast<uint64_t>(std::llround(now * 1e9)) : 0;
}

}  // namespace

void clock_init() {
  g_clock.timebase_numer = 1;
  g_clock.timebase_denom = 1;
  g_clock.start_ticks = absolute_ticks();
  g_clock.started = true;
}

float clock_seconds() {
  if (!g_clock.started) clock_init();
  const uint64_t now = absolute_ticks();
  // A replaced process clock may stand before the start reading.
  const uint64_t elapsed = now > g_clock.start_ticks ? now - g_clock.start_ticks : 0;
  uint64_t ms = 0;
  if (g_clock.timebase_denom != 0)
    ms = elapsed * g_clock.timebase_numer / g_clock.timebase_denom / 1000000u;
  return static_cast<float>(static_cast<uint32_t>(ms)) / 1000.0f;
}
