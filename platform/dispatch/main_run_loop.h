#pragma once
// The state behind the main run loop: the main queue's blocks and the
// scheduled timers. Used by the main queue, dispatch_after and NSTimer.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace im_dispatch {

class MainRunLoop {
 public:
  using TimerId = uint64_t;
  // A timer's callback returns the next deadline, or a negative value when
  // the timer is done.
  using TimerFire = std::function<double(double deadline)>;

  static MainRunLoop& shared();

  void enqueue(std::function<void()> block);
  TimerId addTimer(double deadline, TimerFire fire);
  void removeTimer(TimerId id);

  void run();
  void stop();
  size_t drain();
  bool runUntil(const std::function<bool()>& condition, double timeout);

 private:
  MainRunLoop() = default;
  size_t runReadyBlocks();
  size_t runDueTimers();
  bool nextDeadline(double* deadline);
  void waitForWork(double clock_deadline, double real_deadline);

  struct Timer {
    TimerId id;
    TimerFire fire;
  };
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> blocks_;
  // Ordered by deadline, then by the order timers were added.
  std::map<std::pair<double, uint64_t>, Timer> timers_;
  std::map<TimerId, std::pair<double, uint64_t>> timer_keys_;
  uint64_t next_seq_ = 1;
  bool stop_ = false;
};

}  // namespace im_dispatch
