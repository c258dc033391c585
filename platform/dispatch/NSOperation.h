#pragma once
// Operations and operation queues: units of work that can be cancelled,
// waited for, and run with a bounded width.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class NSOperation : public std::enable_shared_from_this<NSOperation> {
 public:
  NSOperation() = default;
  virtual ~NSOperation() = default;
  NSOperation(const NSOperation&) = delete;
  NSOperation& operator=(const NSOperation&) = delete;

  // Runs main() unless cancelled, then marks the operation finished and
  // runs the completion block.
  void start();
  void cancel() { cancelled_ = true; }
  bool isCancelled() const { return cancelled_; }
  bool isExecuting() const { return executing_; }
  bool isFinished() const { return finished_; }
  void waitUntilFinished();
  void setCompletionBlock(std::function<void()> block) { completion_ = std::move(block); }

  // The operation the calling thread is executing, or null.
  static NSOperation* current();

 protected:
  virtual void main() {}

 private:
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> executing_{false};
  std::atomic<bool> finished_{false};
  std::function<void()> completion_;
  std::mutex mutex_;
  std::condition_variable cv_;
};

class NSBlockOperation : public NSOperation {
 public:
  static std::shared_ptr<NSBlockOperation> blockOperationWithBlock(std::function<void()> block);
  void addExecutionBlock(std::function<void()> block) { blocks_.push_back(std::move(block)); }

 protected:
  void main() override;

 private:
  std::vector<std::function<void()>> blocks_;
};
