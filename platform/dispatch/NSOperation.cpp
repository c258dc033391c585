#include "platform/dispatch/NSOperation.h"

#include "platform/dispatch/worker_pool.h"

namespace {
thread_local NSOperation* t_current_operation = nullptr;
}

NSOperation* NSOperation::current() { return t_current_operation; }

void NSOperation::start() {
  if (finished_) return;
  if (!cancelled_) {
    executing_ = true;
    NSOperation* saved = t_current_operation;
    t_current_operation = this;
    main();
    t_current_operation = saved;
    executing_ = false;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    cv_.notify_all();
  }
  if (completion_) completion_();
}

void NSOperation::waitUntilFinished() {
  im_dispatch::WorkerPool::BlockingScope blocking;
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait(lock, [&] { return finished_.load(); });
}

std::shared_ptr<NSBlockOperation> NSBlockOperation::blockOperationWithBlock(
    std::function<void()> block) {
  auto op = std::make_shared<NSBlockOperation>();
  op->addExecutionBlock(std::move(block));
  return op;
}

void NSBlockOperation::main() {
  for (auto& block : blocks_) {
    if (isCancelled()) return;
    block();
  }
}
