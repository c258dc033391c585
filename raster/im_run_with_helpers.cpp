#include "raster/im_run_with_helpers.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/dispatch/dispatch.h"

void im_run_with_helpers(const std::function<void()>& work, size_t helpers) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable idle;
    size_t running = 0;
    bool closed = false;
  };
  const auto shared = std::make_shared<Shared>();
  for (size_t i = 0; i < helpers; i++) {
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_LOW, 0), [shared, run = &work] {
      {
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (shared->closed) return;
        ++shared->running;
      }
      (*run)();
      std::lock_guard<std::mutex> lock(shared->mutex);
      if (--shared->running == 0 && shared->closed) shared->idle.notify_one();
    });
  }
  work();
  std::unique_lock<std::mutex> lock(shared->mutex);
  shared->closed = true;
  shared->idle.wait(lock, [&] { return shared->running == 0; });
}
