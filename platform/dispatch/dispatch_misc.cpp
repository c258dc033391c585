// Time, once, after and apply.
#include <atomic>
#include <cmath>

#include "platform/base/im_clock.h"
#include "platform/dispatch/dispatch.h"
#include "platform/dispatch/main_run_loop.h"
#include "platform/dispatch/worker_pool.h"

dispatch_time_t dispatch_time(dispatch_time_t base, int64_t delta_ns) {
  if (base == DISPATCH_TIME_FOREVER) return DISPATCH_TIME_FOREVER;
  int64_t start = base == DISPATCH_TIME_NOW ? static_cast<int64_t>(std::llround(im_clock_now() * 1e9))
                                            : static_cast<int64_t>(base);
  int64_t when = start + delta_ns;
  // Zero means "now"; the earliest real deadline is one nanosecond.
  return when <= 0 ? 1 : static_cast<dispatch_time_t>(when);
}

void dispatch_once(dispatch_once_t* predicate, const dispatch_block_t& block) {
  std::call_once(*predicate, block);
}

void dispatch_after(dispatch_time_t when, const dispatch_queue_t& queue, dispatch_block_t block) {
  double deadline = when == DISPATCH_TIME_NOW ? im_clock_now() : static_cast<double>(when) / 1e9;
  im_dispatch::MainRunLoop::shared().addTimer(deadline, [queue, block](double) {
    queue->async(block);
    return -1.0;
  });
}

void dispatch_apply(size_t iterations, const dispatch_queue_t& queue,
                    const std::function<void(size_t)>& block) {
  if (iterations == 0) return;
  if (queue->kind() == DispatchQueueKind::Serial || queue->kind() == DispatchQueueKind::Main) {
    queue->sync([&] {
      for (size_t i = 0; i < iterations; ++i) block(i);
    });
    return;
  }
  // Every participant takes the next index until none is left; the caller
  // takes part too, so the loop finishes even when every worker is busy.
  auto next = std::make_shared<std::atomic<size_t>>(0);
  auto group = dispatch_group_create();
  auto work = [next, iterations, &block] {
    for (size_t i; (i = next->fetch_add(1)) < iterations;) block(i);
  };
  size_t helpers = std::min(iterations, im_dispatch::WorkerPool::shared().baseThreads()) - 1;
  for (size_t h = 0; h < helpers; ++h) dispatch_group_async(group, queue, work);
  work();
  dispatch_group_wait(group, DISPATCH_TIME_FOREVER);
}
