// Counting semaphores.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/dispatch/dispatch.h"
#include "platform/dispatch/dispatch_wait.h"
#include "platform/dispatch/worker_pool.h"

// A unit available, or a signal with no one waiting, takes no lock: a
// command buffer's permit is taken and given back every frame. Waiters
// count themselves before they look at the value and signals add to the
// value before they look for waiters (both sequentially consistent), so one
// of the two always sees the other and no wake-up is lost.
class DispatchSemaphore {
 public:
  explicit DispatchSemaphore(long value) : value_(value) {}

  long wait(dispatch_time_t timeout) {
    if (take()) return 0;
    im_dispatch::WorkerPool::BlockingScope blocking;
    std::unique_lock<std::mutex> lock(mutex_);
    waiters_.fetch_add(1);
    bool taken = im_dispatch::wait_until(cv_, lock, timeout, [&] { return take(); });
    waiters_.fetch_sub(1);
    return taken ? 0 : 1;
  }

  long signal() {
    value_.fetch_add(1);
    if (waiters_.load() == 0) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    cv_.notify_one();
    return 1;
  }

 private:
  // Takes a unit when one is there.
  bool take() {
    long v = value_.load();
    while (v > 0)
      if (value_.compare_exchange_weak(v, v - 1)) return true;
    return false;
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::atomic<long> value_;
  std::atomic<long> waiters_{0};
};

dispatch_semaphore_t dispatch_semaphore_create(long value) {
  if (value < 0) return nullptr;
  return std::make_shared<DispatchSemaphore>(value);
}

long dispatch_semaphore_wait(const dispatch_semaphore_t& sem, dispatch_time_t timeout) {
  return sem->wait(timeout);
}

long dispatch_semaphore_signal(const dispatch_semaphore_t& sem) { return sem->signal(); }
