// Counting semaphores.
#include <condition_variable>

#include "platform/dispatch/dispatch.h"
#include "platform/dispatch/dispatch_wait.h"
#include "platform/dispatch/worker_pool.h"

class DispatchSemaphore {
 public:
  explicit DispatchSemaphore(long value) : value_(value) {}

  long wait(dispatch_time_t timeout) {
    im_dispatch::WorkerPool::BlockingScope blocking;
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiters_;
    bool taken = im_dispatch::wait_until(cv_, lock, timeout, [&] { return value_ > 0; });
    --waiters_;
    if (!taken) return 1;
    --value_;
    return 0;
  }

  long signal() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++value_;
    if (waiters_ == 0) return 0;
    cv_.notify_one();
    return 1;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  long value_;
  long waiters_ = 0;
};

dispatch_semaphore_t dispatch_semaphore_create(long value) {
  if (value < 0) return nullptr;
  return std::make_shared<DispatchSemaphore>(value);
}

long dispatch_semaphore_wait(const dispatch_semaphore_t& sem, dispatch_time_t timeout) {
  return sem->wait(timeout);
}

long dispatch_semaphore_signal(const dispatch_semaphore_t& sem) { return sem->signal(); }
