#pragma once
// Blocking waits with a dispatch deadline.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/base/im_clock.h"
#include "platform/dispatch/dispatch.h"

namespace im_dispatch {

// Waits on `cv` until `done()` holds or the deadline passes; returns done().
// Deadlines are on the process clock; the wait itself is in real time (a
// virtual clock does not move while a thread blocks).
template <typename Pred>
bool wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                dispatch_time_t timeout, Pred done) {
  if (timeout == DISPATCH_TIME_FOREVER) {
    cv.wait(lock, done);
    return true;
  }
  double remaining = static_cast<double>(timeout) / 1e9 - im_clock_now();
  if (timeout == DISPATCH_TIME_NOW || remaining <= 0) return done();
  return cv.wait_for(lock, std::chrono::duration<double>(remaining), done);
}

}  // namespace im_dispatch
