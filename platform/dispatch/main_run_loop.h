#pragma once
// The state behind the main run loop: the main queue's blocks and the
// scheduled timers. Used by the main queue, dispatch_after and NSTimer.
// A block another thread waits for (dispatch_sync) is also kept in a lane
// of its own, which a main thread blocked in a wait serves: it runs those
// blocks alone, never the ordinary ones, so the wait re-enters nothing.
#include <atomic>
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
  // A block whose caller on another thread waits for it: it runs in its
  // turn, or earlier, from serveSyncUntil.
  void enqueueSync(std::function<void()> block);
  // On the main thread: runs the waited-for blocks of other threads until
  // `done()` holds (checked under the loop's lock, after each wake).
  void serveSyncUntil(const std::function<bool()>& done);
  // Wakes a serveSyncUntil to look at its condition again.
  void wake();
  TimerId addTimer(double deadline, TimerFire fire);
  void removeTimer(TimerId id);

  void run();
  void stop();
  // An outer event loop that serves this one: `hook` is called (from any
  // thread) whenever work is queued, a timer is added or a stop is asked.
  void setWakeHook(std::function<void()> hook);
  // Seconds of the process clock until the next work: 0 when blocks are
  // ready, the time to the next timer, or a negative value when none.
  double secondsToNextWork();
  size_t drain();
  bool runUntil(const std::function<bool()>& condition, double timeout);

 private:
  MainRunLoop();
  size_t runReadyBlocks();
  size_t runDueTimers();
  bool nextDeadline(double* deadline);
  // After a change of timers_, `mutex_` held.
  void noteEarliest();
  void waitForWork(double clock_deadline, double real_deadline);

  struct SyncBlock {
    std::function<void()> block;
    bool ran = false;  // touched on the main thread only
    void runOnce() {
      if (ran) return;
      ran = true;
      block();
    }
  };
  struct Timer {
    TimerId id;
    TimerFire fire;
  };
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> blocks_;
  std::deque<std::shared_ptr<SyncBlock>> sync_;
  // Ordered by deadline, then by the order timers were added.
  std::map<std::pair<double, uint64_t>, Timer> timers_;
  std::map<TimerId, std::pair<double, uint64_t>> timer_keys_;
  uint64_t next_seq_ = 1;
  // Mirrors of what the lock guards, for a drain with nothing to do: the
  // blocks queued, the earliest deadline (infinite without timers). Written
  // under the lock; read without it only to skip taking it, so a block or
  // timer added meanwhile is found at the loop's next turn.
  std::atomic<size_t> queued_{0};
  std::atomic<double> earliest_;
  bool stop_ = false;
  std::function<void()> wakeHook_;
};

}  // namespace im_dispatch
