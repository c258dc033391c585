#pragma once
// The thread a link's net loop runs on. When a loop returns, its thread
// waits for the next link's loop instead of ending (a few are kept), so a
// device that links again in the same process starts its loop with a
// wake-up: on a loaded system a new thread may wait milliseconds for its
// first turn, which a join would spend before it even answers the host.
#include <functional>
#include <memory>

class sk_net_thread {
 public:
  sk_net_thread() = default;
  ~sk_net_thread();  // the loop must have been joined
  sk_net_thread(const sk_net_thread&) = delete;
  sk_net_thread& operator=(const sk_net_thread&) = delete;

  // Runs `loop` on a kept thread, or on a new one when none is free.
  void start(std::function<void()> loop);
  bool joinable() const { return static_cast<bool>(run_); }
  // Waits until the loop has returned.
  void join();

  // Threads waiting for a loop; at most `kept_max`.
  static size_t kept();
  static constexpr size_t kept_max = 4;

  struct run;  // one loop handed to a thread

 private:
  std::shared_ptr<run> run_;
};
