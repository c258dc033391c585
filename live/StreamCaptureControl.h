#pragma once
// What the live stream's capture thread shares with the main thread: a
// cancel flag that wakes its sleeps, and a way to run a block on the main
// thread and wait for it that gives up once cancelled, so stopping on the
// main thread never waits on a thread that waits on the main thread.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/dispatch/dispatch.h"

class StreamCaptureControl : public std::enable_shared_from_this<StreamCaptureControl> {
 public:
  // Main thread only (the blocks run there too, so none is half-run).
  void cancel() {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
    wake_.notify_all();
  }
  bool cancelled() {
    std::lock_guard<std::mutex> lock(mutex_);
    return cancelled_;
  }
  // False when cancelled before the time was up.
  bool sleepFor(double seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !wake_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return cancelled_; });
  }
  // Runs `block` on the main thread and waits for it; false (the block
  // skipped or never waited for) once cancelled.
  bool onMain(std::function<void()> block) {
    auto done = std::make_shared<bool>(false);
    auto self = shared_from_this();
    dispatch_async(dispatch_get_main_queue(), [self, block = std::move(block), done] {
      if (self->cancelled()) return;
      block();
      std::lock_guard<std::mutex> lock(self->mutex_);
      *done = true;
      self->wake_.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [&] { return *done || cancelled_; });
    return *done;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool cancelled_ = false;
};
