#pragma once
// A queue of operations run on the worker pool (or on the main queue for
// the main operation queue) with at most maxConcurrentOperationCount at once.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dispatch/NSOperation.h"

class NSOperationQueue : public std::enable_shared_from_this<NSOperationQueue> {
 public:
  static constexpr long NSOperationQueueDefaultMaxConcurrentOperationCount = -1;

  NSOperationQueue() = default;
  static std::shared_ptr<NSOperationQueue> mainQueue();
  // The queue whose operation the calling thread is running, or null.
  static NSOperationQueue* currentQueue();

  void addOperation(std::shared_ptr<NSOperation> op);
  void addOperationWithBlock(std::function<void()> block);

  long maxConcurrentOperationCount() const;
  void setMaxConcurrentOperationCount(long count);
  bool isSuspended() const;
  void setSuspended(bool suspended);
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

  // Cancels every operation not yet finished; queued ones then finish
  // without running.
  void cancelAllOperations();
  // Blocks until every started operation finished. On the main thread it
  // runs, meanwhile, the blocks the operations wait for on the main queue
  // (dispatch_sync), and nothing else queued there.
  void waitUntilAllOperationsAreFinished();
  // Operations queued or running.
  size_t operationCount() const;

 private:
  void pumpLocked();
  void runOperation(const std::shared_ptr<NSOperation>& op);
  size_t widthLocked() const;
  bool idleLocked() const;

  mutable std::mutex mutex_;
  std::condition_variable idle_cv_;
  std::deque<std::shared_ptr<NSOperation>> pending_;
  std::deque<std::shared_ptr<NSOperation>> running_;
  long max_count_ = NSOperationQueueDefaultMaxConcurrentOperationCount;
  bool suspended_ = false;
  bool is_main_ = false;
  std::string name_;
};
