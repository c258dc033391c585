#include "platform/dispatch/worker_pool.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/base/im_log.h"
#include "platform/base/im_thread.h"

namespace im_dispatch {

namespace {
thread_local bool t_is_worker = false;
constexpr size_t kMaxThreads = 256;
// How long a worker above the base count may stay idle before it exits.
constexpr std::chrono::seconds kIdleExit{2};
}  // namespace

WorkerPool& WorkerPool::shared() {
  // Lives for the whole process: workers are never joined.
  static WorkerPool* pool = new WorkerPool();
  return *pool;
}

WorkerPool::WorkerPool() {
  base_ = std::max<size_t>(2, im_cpu_count());
}

bool WorkerPool::isWorkerThread() { return t_is_worker; }

size_t WorkerPool::threadCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return threads_;
}

size_t WorkerPool::pendingLocked() const {
  size_t n = 0;
  for (const auto& q : queues_) n += q.size();
  return n;
}

void WorkerPool::submit(PoolPriority priority, std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queues_[static_cast<int>(priority)].push_back(std::move(job));
    growIfStarvedLocked();
  }
  // After the lock is let go, so that the worker woken does not block on it
  // at once (the pool lives for the whole process).
  cv_.notify_one();
}

void WorkerPool::submitAfterCurrent(PoolPriority priority, std::function<void()> job) {
  if (!t_is_worker) return submit(priority, std::move(job));
  std::lock_guard<std::mutex> lock(mutex_);
  queues_[static_cast<int>(priority)].push_back(std::move(job));
}

void WorkerPool::growIfStarvedLocked() {
  size_t running = threads_ - blocked_;
  size_t pending = pendingLocked();
  while (pending > idle_ && running < base_ && threads_ < kMaxThreads) {
    ++threads_;
    ++running;
    ++idle_;  // counted idle until it takes its first job
    std::thread([this] { workerMain(); }).detach();
  }
  if (pending > idle_ && running < base_ && threads_ == kMaxThreads && !warnedAtLimit_) {
    warnedAtLimit_ = true;
    im_log("dispatch: every one of the %zu worker threads is blocked; queued work waits", kMaxThreads);
  }
}

bool WorkerPool::popLocked(std::function<void()>& job) {
  for (auto& q : queues_) {
    if (!q.empty()) {
      job = std::move(q.front());
      q.pop_front();
      return true;
    }
  }
  return false;
}

void WorkerPool::workerMain() {
  t_is_worker = true;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    std::function<void()> job;
    if (!cv_.wait_for(lock, kIdleExit, [&] { return pendingLocked() > 0; })) {
      if (threads_ > base_) break;  // a burst is over: give the thread back
      continue;
    }
    popLocked(job);
    --idle_;
    lock.unlock();
    job();
    job = nullptr;
    lock.lock();
    ++idle_;
    idleCv_.notify_all();
  }
  --idle_;
  --threads_;
  if (threads_ < kMaxThreads) warnedAtLimit_ = false;
}

bool WorkerPool::waitUntilIdle(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  // A worker waiting for the calling thread would never finish: the caller
  // must not be a worker itself.
  if (t_is_worker) return false;
  // A worker blocked on another queue (the main queue, most often, which
  // nobody serves any more) counts as idle: waiting for it would never end.
  return idleCv_.wait_for(lock, limit, [&] { return pendingLocked() == 0 && threads_ - idle_ == blocked_; });
}

WorkerPool::BlockingScope::BlockingScope() : active_(t_is_worker) {
  if (!active_) return;
  auto& pool = shared();
  std::lock_guard<std::mutex> lock(pool.mutex_);
  ++pool.blocked_;
  pool.growIfStarvedLocked();
  pool.idleCv_.notify_all();
}

WorkerPool::BlockingScope::~BlockingScope() {
  if (!active_) return;
  auto& pool = shared();
  std::lock_guard<std::mutex> lock(pool.mutex_);
  --pool.blocked_;
}

}  // namespace im_dispatch
