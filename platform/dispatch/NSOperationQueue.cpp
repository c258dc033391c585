#include "platform/dispatch/NSOperationQueue.h"

#include <algorithm>

#include "platform/base/im_thread.h"
#include "platform/dispatch/dispatch.h"
#include "platform/dispatch/main_run_loop.h"
#include "platform/dispatch/worker_pool.h"

namespace {
thread_local NSOperationQueue* t_current_operation_queue = nullptr;
}

NSOperationQueue* NSOperationQueue::currentQueue() { return t_current_operation_queue; }

std::shared_ptr<NSOperationQueue> NSOperationQueue::mainQueue() {
  static auto* queue = new std::shared_ptr<NSOperationQueue>([] {
    auto q = std::make_shared<NSOperationQueue>();
    q->is_main_ = true;
    q->max_count_ = 1;
    q->name_ = "NSOperationQueue Main Queue";
    return q;
  }());
  return *queue;
}

void NSOperationQueue::addOperation(std::shared_ptr<NSOperation> op) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.push_back(std::move(op));
  pumpLocked();
}

void NSOperationQueue::addOperationWithBlock(std::function<void()> block) {
  addOperation(NSBlockOperation::blockOperationWithBlock(std::move(block)));
}

long NSOperationQueue::maxConcurrentOperationCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return max_count_;
}

void NSOperationQueue::setMaxConcurrentOperationCount(long count) {
  std::lock_guard<std::mutex> lock(mutex_);
  max_count_ = is_main_ ? 1 : count;
  pumpLocked();
}

bool NSOperationQueue::isSuspended() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return suspended_;
}

void NSOperationQueue::setSuspended(bool suspended) {
  std::lock_guard<std::mutex> lock(mutex_);
  suspended_ = suspended;
  pumpLocked();
}

size_t NSOperationQueue::widthLocked() const {
  if (max_count_ > 0) return static_cast<size_t>(max_count_);
  return im_dispatch::WorkerPool::shared().baseThreads() * 2;
}

void NSOperationQueue::pumpLocked() {
  while (!suspended_ && !pending_.empty() && running_.size() < widthLocked()) {
    auto op = pending_.front();
    pending_.pop_front();
    running_.push_back(op);
    auto self = shared_from_this();
    auto job = [self, op] { self->runOperation(op); };
    if (is_main_) {
      dispatch_async(dispatch_get_main_queue(), job);
    } else {
      dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), job);
    }
  }
}

void NSOperationQueue::runOperation(const std::shared_ptr<NSOperation>& op) {
  NSOperationQueue* saved = t_current_operation_queue;
  t_current_operation_queue = this;
  op->start();
  t_current_operation_queue = saved;
  bool idle = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_.erase(std::find(running_.begin(), running_.end(), op));
    pumpLocked();
    idle = running_.empty();
    if (idle) idle_cv_.notify_all();
  }
  // A main thread may be waiting in the run loop's lane rather than on
  // idle_cv_ (after the queue's lock is let go: that wait holds the loop's
  // lock while it takes this one).
  if (idle) im_dispatch::MainRunLoop::shared().wake();
}

void NSOperationQueue::cancelAllOperations() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& op : pending_) op->cancel();
  for (auto& op : running_) op->cancel();
}

bool NSOperationQueue::idleLocked() const {
  // Suspended operations that were never started are not waited for.
  return running_.empty() && (pending_.empty() || suspended_);
}

void NSOperationQueue::waitUntilAllOperationsAreFinished() {
  im_dispatch::WorkerPool::BlockingScope blocking;
  if (!is_main_ && im_is_main_thread()) {
    // The operations may need the main thread (dispatch_sync to the main
    // queue, as GPU work does): serve those requests while waiting.
    im_dispatch::MainRunLoop::shared().serveSyncUntil([&] {
      std::lock_guard<std::mutex> lock(mutex_);
      return idleLocked();
    });
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  idle_cv_.wait(lock, [&] { return idleLocked(); });
}

size_t NSOperationQueue::operationCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.size() + running_.size();
}
