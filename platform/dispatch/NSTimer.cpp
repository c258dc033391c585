#include "platform/dispatch/NSTimer.h"

#include "platform/base/im_clock.h"
#include "platform/dispatch/main_run_loop.h"

using im_dispatch::MainRunLoop;

struct NSTimer::Token {};

NSTimer::NSTimer(Token, double interval, bool repeats, Block block)
    : interval_(interval > 0.0001 ? interval : 0.0001), repeats_(repeats), block_(std::move(block)) {}

NSTimer::~NSTimer() = default;

std::shared_ptr<NSTimer> NSTimer::scheduledTimerWithTimeInterval(double interval, bool repeats,
                                                                 Block block) {
  auto timer = std::make_shared<NSTimer>(Token{}, interval, repeats, std::move(block));
  // The run loop holds the timer strongly until it is done.
  timer->run_loop_id_ = MainRunLoop::shared().addTimer(
      im_clock_now() + timer->interval_, [timer](double deadline) -> double {
        if (!timer->valid_) return -1;
        timer->block_(*timer);
        if (!timer->repeats_ || !timer->valid_) {
          timer->valid_ = false;
          return -1;
        }
        double next = deadline + timer->interval_;
        double now = im_clock_now();
        // Missed firings are skipped, not queued up.
        if (next <= now) next = now + timer->interval_;
        return next;
      });
  return timer;
}

void NSTimer::invalidate() {
  if (!valid_) return;
  valid_ = false;
  MainRunLoop::shared().removeTimer(run_loop_id_);
}

bool NSTimer::isValid() const { return valid_; }

void NSTimer::fire() {
  if (!valid_) return;
  auto keep = shared_from_this();
  block_(*this);
  if (!repeats_) invalidate();
}
