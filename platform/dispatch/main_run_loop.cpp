#include "platform/dispatch/main_run_loop.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "platform/base/im_clock.h"
#include "platform/base/im_thread.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/worker_pool.h"

namespace im_dispatch {

namespace {
double real_now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

constexpr double kNever = std::numeric_limits<double>::infinity();

MainRunLoop& MainRunLoop::shared() {
  static MainRunLoop* loop = new MainRunLoop();
  return *loop;
}

MainRunLoop::MainRunLoop() : earliest_(kNever) {}

void MainRunLoop::noteEarliest() {
  earliest_.store(timers_.empty() ? kNever : timers_.begin()->first.first, std::memory_order_relaxed);
}

void MainRunLoop::enqueue(std::function<void()> block) {
  std::lock_guard<std::mutex> lock(mutex_);
  blocks_.push_back(std::move(block));
  queued_.store(blocks_.size(), std::memory_order_relaxed);
  cv_.notify_all();
  if (wakeHook_) wakeHook_();
}

void MainRunLoop::enqueueSync(std::function<void()> block) {
  auto entry = std::make_shared<SyncBlock>();
  entry->block = std::move(block);
  std::lock_guard<std::mutex> lock(mutex_);
  sync_.push_back(entry);
  blocks_.push_back([entry] { entry->runOnce(); });
  queued_.store(blocks_.size(), std::memory_order_relaxed);
  cv_.notify_all();
  if (wakeHook_) wakeHook_();
}

void MainRunLoop::serveSyncUntil(const std::function<bool()>& done) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    while (!sync_.empty()) {
      auto entry = std::move(sync_.front());
      sync_.pop_front();
      lock.unlock();
      entry->runOnce();
      lock.lock();
    }
    if (done()) return;
    cv_.wait(lock);
  }
}

void MainRunLoop::wake() {
  std::lock_guard<std::mutex> lock(mutex_);
  cv_.notify_all();
  if (wakeHook_) wakeHook_();
}

MainRunLoop::TimerId MainRunLoop::addTimer(double deadline, TimerFire fire) {
  std::lock_guard<std::mutex> lock(mutex_);
  TimerId id = next_seq_++;
  auto key = std::make_pair(deadline, id);
  timers_.emplace(key, Timer{id, std::move(fire)});
  timer_keys_[id] = key;
  noteEarliest();
  cv_.notify_all();
  if (wakeHook_) wakeHook_();
  return id;
}

void MainRunLoop::removeTimer(TimerId id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = timer_keys_.find(id);
  if (it == timer_keys_.end()) return;
  timers_.erase(it->second);
  timer_keys_.erase(it);
  noteEarliest();
}

size_t MainRunLoop::runReadyBlocks() {
  size_t count = 0;
  for (;;) {
    // Blocks are queued under the lock on this thread or another: the
    // mirror read here is at worst behind, and a drain loops until idle.
    if (queued_.load(std::memory_order_relaxed) == 0) return count;
    std::function<void()> block;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (blocks_.empty()) return count;
      block = std::move(blocks_.front());
      blocks_.pop_front();
      queued_.store(blocks_.size(), std::memory_order_relaxed);
      // Waited-for blocks the loop runs in their turn leave the lane too.
      while (!sync_.empty() && sync_.front()->ran) sync_.pop_front();
    }
    block();
    ++count;
  }
}

size_t MainRunLoop::runDueTimers() {
  size_t count = 0;
  if (earliest_.load(std::memory_order_relaxed) == kNever) return 0;
  const double now = im_clock_now();
  for (;;) {
    if (earliest_.load(std::memory_order_relaxed) > now) return count;
    Timer timer;
    double deadline;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (timers_.empty() || timers_.begin()->first.first > now) return count;
      auto it = timers_.begin();
      deadline = it->first.first;
      timer = std::move(it->second);
      timer_keys_.erase(timer.id);
      timers_.erase(it);
      noteEarliest();
    }
    double next = timer.fire(deadline);
    ++count;
    if (next >= 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      // A repeating timer keeps its id so that it can still be removed.
      auto key = std::make_pair(next, next_seq_++);
      timer_keys_[timer.id] = key;
      timers_.emplace(key, std::move(timer));
      noteEarliest();
    }
  }
}

bool MainRunLoop::nextDeadline(double* deadline) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (timers_.empty()) return false;
  *deadline = timers_.begin()->first.first;
  return true;
}

size_t MainRunLoop::drain() {
  size_t total = 0;
  for (;;) {
    size_t n = runReadyBlocks() + runDueTimers();
    if (n == 0) return total;
    total += n;
  }
}

void MainRunLoop::waitForWork(double clock_deadline, double real_deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!blocks_.empty() || stop_) return;
  double wait = real_deadline - real_now();
  if (!im_clock()->isVirtual()) {
    double until_clock = clock_deadline - im_clock_now();
    if (until_clock < wait) wait = until_clock;
  }
  // Wake at least every 10 ms so that conditions set by other threads
  // without queueing anything are seen.
  if (wait > 0.01) wait = 0.01;
  if (wait <= 0) return;
  cv_.wait_for(lock, std::chrono::duration<double>(wait));
}

bool MainRunLoop::runUntil(const std::function<bool()>& condition, double timeout) {
  const auto clock = im_clock();
  const double clock_end = clock->now() + timeout;
  const double real_end = real_now() + timeout;
  for (;;) {
    drain();
    if (condition && condition()) return true;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) {
        stop_ = false;
        return false;
      }
    }
    double next = clock_end;
    bool has_timer = nextDeadline(&next) && next < clock_end;
    if (clock->isVirtual() && has_timer) {
      // Nothing is ready: move time on to the next timer rather than sleep.
      static_cast<ImVirtualClock&>(*clock).setNow(std::max(next, clock->now()));
      continue;
    }
    if (clock->isVirtual() && !condition) {
      // A timed run with no timers left: the rest of the time passes at once.
      static_cast<ImVirtualClock&>(*clock).setNow(std::max(clock_end, clock->now()));
      drain();
      return false;
    }
    if (clock->isVirtual() ? real_now() >= real_end : clock->now() >= clock_end) {
      drain();
      return condition ? condition() : false;
    }
    waitForWork(has_timer ? next : clock_end, real_end);
  }
}

void MainRunLoop::run() {
  im_set_main_thread();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = false;
  }
  for (;;) {
    drain();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) {
        stop_ = false;
        return;
      }
    }
    double next = 0;
    bool has_timer = nextDeadline(&next);
    auto clock = im_clock();
    if (clock->isVirtual() && has_timer) {
      static_cast<ImVirtualClock&>(*clock).setNow(std::max(next, clock->now()));
      continue;
    }
    waitForWork(has_timer ? next : clock->now() + 1.0, real_now() + 1.0);
  }
}

void MainRunLoop::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stop_ = true;
  cv_.notify_all();
  if (wakeHook_) wakeHook_();
}

void MainRunLoop::setWakeHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  wakeHook_ = std::move(hook);
}

double MainRunLoop::secondsToNextWork() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!blocks_.empty()) return 0;
  if (timers_.empty()) return -1;
  return std::max(0.0, timers_.begin()->first.first - im_clock_now());
}

}  // namespace im_dispatch

void im_run_loop_run() { im_dispatch::MainRunLoop::shared().run(); }
void im_run_loop_stop() { im_dispatch::MainRunLoop::shared().stop(); }
bool im_dispatch_wait_idle(double timeout) {
  const auto limit = std::chrono::milliseconds(static_cast<int64_t>(std::max(0.0, timeout) * 1000));
  return im_dispatch::WorkerPool::shared().waitUntilIdle(limit);
}

size_t im_run_loop_drain() { return im_dispatch::MainRunLoop::shared().drain(); }
bool im_run_loop_run_until(const std::function<bool()>& condition, double timeout) {
  return im_dispatch::MainRunLoop::shared().runUntil(condition, timeout);
}
void im_run_loop_run_for(double seconds) {
  im_dispatch::MainRunLoop::shared().runUntil(nullptr, seconds);
}
void im_run_loop_set_wake_hook(std::function<void()> hook) {
  im_dispatch::MainRunLoop::shared().setWakeHook(std::move(hook));
}
double im_run_loop_seconds_to_next_work() { return im_dispatch::MainRunLoop::shared().secondsToNextWork(); }
