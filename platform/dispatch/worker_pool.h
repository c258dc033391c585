#pragma once
// The process-wide pool of worker threads behind the global, serial and
// concurrent queues and the operation queues. Jobs are taken highest
// priority first, in FIFO order within a priority. A worker that blocks
// (waiting on a group, a semaphore or a synchronous dispatch) declares it,
// and the pool adds a thread while runnable work would otherwise starve, up
// to 256 threads. Workers above the base count (the number of cores) exit
// after two seconds without work.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace im_dispatch {

enum class PoolPriority { High = 0, Default = 1, Low = 2, Background = 3 };

class WorkerPool {
 public:
  static WorkerPool& shared();

  void submit(PoolPriority priority, std::function<void()> job);
  // From a worker: queues `job` without waking another thread, for the
  // calling worker to take once its current job is over (unless a worker
  // looking for work takes it first). From any other thread: submit().
  void submitAfterCurrent(PoolPriority priority, std::function<void()> job);
  size_t baseThreads() const { return base_; }
  size_t threadCount();
  static bool isWorkerThread();
  // Waits until no job is queued or running, or `limit` passed; returns
  // whether the pool went idle. A job blocked waiting (for the main queue,
  // say) does not count as running. A program calls it before it returns
  // from main, so no job still runs while the process tears its statics down.
  bool waitUntilIdle(std::chrono::milliseconds limit);

  // Marks the calling worker as blocked for the scope's life.
  class BlockingScope {
   public:
    BlockingScope();
    ~BlockingScope();
    BlockingScope(const BlockingScope&) = delete;
    BlockingScope& operator=(const BlockingScope&) = delete;

   private:
    bool active_;
  };

 private:
  WorkerPool();
  void workerMain();
  void growIfStarvedLocked();
  bool popLocked(std::function<void()>& job);
  size_t pendingLocked() const;

  std::mutex mutex_;
  std::condition_variable cv_;
  std::condition_variable idleCv_;  // a job finished
  std::deque<std::function<void()>> queues_[4];
  size_t base_ = 2;
  size_t threads_ = 0;
  size_t idle_ = 0;
  size_t blocked_ = 0;
  bool warnedAtLimit_ = false;
};

}  // namespace im_dispatch
