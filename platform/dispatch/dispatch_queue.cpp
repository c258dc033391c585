// Main, global, serial and concurrent queues.
#include <deque>
#include <future>

#include "platform/base/im_thread.h"
#include "platform/dispatch/dispatch.h"
#include "platform/dispatch/main_run_loop.h"
#include "platform/dispatch/worker_pool.h"

using im_dispatch::MainRunLoop;
using im_dispatch::PoolPriority;
using im_dispatch::WorkerPool;

namespace {

thread_local DispatchQueue* t_current_queue = nullptr;

// Runs a block with `queue` recorded as the thread's current queue.
void run_on(DispatchQueue* queue, const dispatch_block_t& block) {
  DispatchQueue* saved = t_current_queue;
  t_current_queue = queue;
  block();
  t_current_queue = saved;
}

// Waits for a block handed to another thread.
void wait_done(std::future<void>& done) {
  WorkerPool::BlockingScope blocking;
  done.get();
}

class MainQueue final : public DispatchQueue {
 public:
  MainQueue() : DispatchQueue("com.apple.main-thread") {}
  DispatchQueueKind kind() const override { return DispatchQueueKind::Main; }

  void async(dispatch_block_t block) override {
    MainRunLoop::shared().enqueue([this, block = std::move(block)] { run_on(this, block); });
  }

  void sync(dispatch_block_t block) override {
    if (im_is_main_thread()) {
      run_on(this, block);
      return;
    }
    std::promise<void> promise;
    auto done = promise.get_future();
    // A main thread that waits for this thread (an operation queue's
    // wait) runs it from the waited-for lane.
    MainRunLoop::shared().enqueueSync([&] {
      run_on(this, block);
      promise.set_value();
    });
    wait_done(done);
  }
};

class GlobalQueue final : public DispatchQueue {
 public:
  GlobalQueue(std::string label, PoolPriority priority)
      : DispatchQueue(std::move(label)), priority_(priority) {}
  DispatchQueueKind kind() const override { return DispatchQueueKind::Global; }

  void async(dispatch_block_t block) override {
    WorkerPool::shared().submit(priority_, [this, block = std::move(block)] { run_on(this, block); });
  }
  // Concurrent queues run synchronous blocks on the caller's thread.
  void sync(dispatch_block_t block) override { run_on(this, block); }

 private:
  PoolPriority priority_;
};

class ConcurrentQueue final : public DispatchQueue {
 public:
  explicit ConcurrentQueue(std::string label) : DispatchQueue(std::move(label)) {}
  DispatchQueueKind kind() const override { return DispatchQueueKind::Concurrent; }

  void async(dispatch_block_t block) override {
    auto self = shared_from_this();
    WorkerPool::shared().submit(PoolPriority::Default, [self, block = std::move(block)] {
      run_on(self.get(), block);
    });
  }
  void sync(dispatch_block_t block) override { run_on(this, block); }
};

// Runs its blocks one at a time in FIFO order, each on some worker.
class SerialQueue final : public DispatchQueue {
 public:
  explicit SerialQueue(std::string label) : DispatchQueue(std::move(label)) {}
  DispatchQueueKind kind() const override { return DispatchQueueKind::Serial; }

  void async(dispatch_block_t block) override {
    std::lock_guard<std::mutex> lock(mutex_);
    blocks_.push_back(std::move(block));
    if (!scheduled_) {
      scheduled_ = true;
      scheduleNext();
    }
  }

  void sync(dispatch_block_t block) override {
    if (t_current_queue == this) {
      block();
      return;
    }
    std::promise<void> promise;
    auto done = promise.get_future();
    async([&] {
      block();
      promise.set_value();
    });
    wait_done(done);
  }

 private:
  void scheduleNext() {
    auto self = std::static_pointer_cast<SerialQueue>(shared_from_this());
    WorkerPool::shared().submit(PoolPriority::Default, [self] { self->runOne(); });
  }

  void runOne() {
    dispatch_block_t block;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      block = std::move(blocks_.front());
      blocks_.pop_front();
    }
    run_on(this, block);
    std::lock_guard<std::mutex> lock(mutex_);
    if (blocks_.empty()) {
      scheduled_ = false;
    } else {
      scheduleNext();
    }
  }

  std::mutex mutex_;
  std::deque<dispatch_block_t> blocks_;
  bool scheduled_ = false;
};

}  // namespace

dispatch_queue_t dispatch_get_main_queue() {
  static dispatch_queue_t* queue = new dispatch_queue_t(std::make_shared<MainQueue>());
  return *queue;
}

dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long /*flags*/) {
  static dispatch_queue_t* queues = new dispatch_queue_t[4]{
      std::make_shared<GlobalQueue>("com.apple.root.high-priority", PoolPriority::High),
      std::make_shared<GlobalQueue>("com.apple.root.default-priority", PoolPriority::Default),
      std::make_shared<GlobalQueue>("com.apple.root.low-priority", PoolPriority::Low),
      std::make_shared<GlobalQueue>("com.apple.root.background-priority", PoolPriority::Background),
  };
  if (priority >= DISPATCH_QUEUE_PRIORITY_HIGH) return queues[0];
  if (priority >= DISPATCH_QUEUE_PRIORITY_DEFAULT) return queues[1];
  if (priority >= DISPATCH_QUEUE_PRIORITY_LOW) return queues[2];
  return queues[3];
}

dispatch_queue_t dispatch_queue_create(const char* label, bool concurrent) {
  std::string name = label ? label : "";
  if (concurrent) return std::make_shared<ConcurrentQueue>(std::move(name));
  return std::make_shared<SerialQueue>(std::move(name));
}

dispatch_queue_t dispatch_get_current_queue() {
  return t_current_queue ? t_current_queue->shared_from_this() : nullptr;
}

void dispatch_async(const dispatch_queue_t& queue, dispatch_block_t block) {
  queue->async(std::move(block));
}

void dispatch_sync(const dispatch_queue_t& queue, dispatch_block_t block) {
  queue->sync(std::move(block));
}
