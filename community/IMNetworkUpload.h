#pragma once
// The handle of a multipart upload. An upload that meets a device-
// authentication redirect is sent again after the answer, as a new task;
// the handle follows it, so cancelling the handle cancels whichever
// attempt is under way and keeps any later one from starting.
#include <memory>
#include <mutex>

#include "platform/net/NSURLSessionTask.h"

class IMNetworkUpload {
 public:
  // The attempt under way (null between attempts).
  std::shared_ptr<NSURLSessionTask> task() const {
    std::lock_guard lock(mutex_);
    return task_;
  }
  bool isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
  }
  // Cancels the attempt under way; no later attempt starts.
  void cancel() {
    std::shared_ptr<NSURLSessionTask> task;
    {
      std::lock_guard lock(mutex_);
      cancelled_ = true;
      task = task_;
    }
    if (task) task->cancel();
  }
  // Follows a new attempt (cancelled at once when the handle is).
  void setTask(std::shared_ptr<NSURLSessionTask> task) {
    bool cancelled;
    {
      std::lock_guard lock(mutex_);
      task_ = task;
      cancelled = cancelled_;
    }
    if (cancelled && task) task->cancel();
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<NSURLSessionTask> task_;
  bool cancelled_ = false;
};
