#pragma once
// One replaceable monotonic clock for the whole process. The real clock
// reads the steady clock; a virtual clock only moves when told to, so
// timers, the run loop and animations can be tested without sleeping.
#include <memory>

class ImClock {
 public:
  virtual ~ImClock() = default;
  // Seconds since an arbitrary fixed origin.
  virtual double now() const = 0;
  virtual bool isVirtual() const { return false; }
};

class ImRealClock : public ImClock {
 public:
  double now() const override;
};

class ImVirtualClock : public ImClock {
 public:
  explicit ImVirtualClock(double start = 0.0);
  double now() const override;
  bool isVirtual() const override { return true; }
  void advance(double seconds);
  void setNow(double seconds);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The process clock (real unless replaced).
std::shared_ptr<ImClock> im_clock();
double im_clock_now();
// Installs a clock; nullptr restores the real clock.
void im_clock_set(std::shared_ptr<ImClock> clock);
