#pragma once
// NSProgress: a discrete progress that workers report into and a user can
// cancel, safe to touch from any thread.
//
//   auto p = NSProgress::discreteProgressWithTotalUnitCount(100);
//   p->setCompletedUnitCount(40);     // worker
//   p->cancel();                      // user; the worker sees isCancelled()
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class NSProgress {
 public:
  static std::shared_ptr<NSProgress> discreteProgressWithTotalUnitCount(int64_t total) {
    auto p = std::make_shared<NSProgress>();
    p->total_ = total;
    return p;
  }
  int64_t totalUnitCount() const { return total_; }
  void setTotalUnitCount(int64_t total) { total_ = total; }
  int64_t completedUnitCount() const { return completed_; }
  void setCompletedUnitCount(int64_t completed) {
    completed_ = completed;
    if (observer_) observer_(*this);
  }
  // Called after every change of the completed count (set it before the
  // progress is shared between threads).
  void setCompletedUnitCountObserver(std::function<void(NSProgress&)> observer) { observer_ = std::move(observer); }
  double fractionCompleted() const { return total_ > 0 ? double(completed_) / double(total_) : 0.0; }
  bool isCancellable() const { return cancellable_; }
  void setCancellable(bool c) { cancellable_ = c; }
  bool isCancelled() const { return cancelled_; }
  // Does nothing when the progress is not cancellable.
  void cancel() {
    if (cancellable_) cancelled_ = true;
  }

 private:
  std::atomic<int64_t> total_{0}, completed_{0};
  std::atomic<bool> cancellable_{true}, cancelled_{false};
  std::function<void(NSProgress&)> observer_;
};
