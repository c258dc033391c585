#pragma once
// Timers on the main run loop, repeating or one-shot, on the process clock.
#include <functional>
#include <memory>

class NSTimer : public std::enable_shared_from_this<NSTimer> {
 public:
  using Block = std::function<void(NSTimer& timer)>;

  // Schedules a timer on the main run loop; the run loop keeps it until it
  // is invalidated (or, for a one-shot timer, has fired).
  static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval(double interval, bool repeats,
                                                                 Block block);
  ~NSTimer();

  void invalidate();
  bool isValid() const;
  // Runs the block now; a one-shot timer is then invalidated.
  void fire();
  double timeInterval() const { return interval_; }

  struct Token;  // private construction

  NSTimer(Token, double interval, bool repeats, Block block);

 private:
  double interval_;
  bool repeats_;
  Block block_;
  bool valid_ = true;
  uint64_t run_loop_id_ = 0;
};
