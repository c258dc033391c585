// Dispatch groups: count outstanding blocks, wait for them, notify after.
#include <chrono>
#include <condition_variable>
#include <vector>

#include "platform/base/im_assert.h"
#include "platform/dispatch/dispatch.h"
#include "platform/dispatch/dispatch_wait.h"
#include "platform/dispatch/worker_pool.h"

class DispatchGroup {
 public:
  void enter() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
  }

  void leave() {
    std::vector<std::pair<dispatch_queue_t, dispatch_block_t>> ready;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      IM_ASSERT(count_ > 0);
      if (--count_ > 0) return;
      ready.swap(notify_);
      cv_.notify_all();
    }
    for (auto& [queue, block] : ready) queue->async(std::move(block));
  }

  void notify(dispatch_queue_t queue, dispatch_block_t block) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (count_ > 0) {
        notify_.emplace_back(std::move(queue), std::move(block));
        return;
      }
    }
    queue->async(std::move(block));
  }

  long wait(dispatch_time_t timeout) {
    im_dispatch::WorkerPool::BlockingScope blocking;
    std::unique_lock<std::mutex> lock(mutex_);
    auto done = [&] { return count_ == 0; };
    return im_dispatch::wait_until(cv_, lock, timeout, done) ? 0 : 1;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  long count_ = 0;
  std::vector<std::pair<dispatch_queue_t, dispatch_block_t>> notify_;
};

dispatch_group_t dispatch_group_create() { return std::make_shared<DispatchGroup>(); }

void dispatch_group_enter(const dispatch_group_t& group) { group->enter(); }

void dispatch_group_leave(const dispatch_group_t& group) { group->leave(); }

void dispatch_group_async(const dispatch_group_t& group, const dispatch_queue_t& queue,
                          dispatch_block_t block) {
  group->enter();
  queue->async([group, block = std::move(block)]() mutable {
    block();
    // What the block holds goes before anybody waiting is let on: a waiter
    // may drop its own hold next and rely on being the last (textures must
    // go on the main thread).
    block = nullptr;
    group->leave();
  });
}

void dispatch_group_notify(const dispatch_group_t& group, const dispatch_queue_t& queue,
                           dispatch_block_t block) {
  group->notify(queue, std::move(block));
}

long dispatch_group_wait(const dispatch_group_t& group, dispatch_time_t timeout) {
  return group->wait(timeout);
}
