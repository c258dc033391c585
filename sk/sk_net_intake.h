#pragma once
// The frames a joining device's net thread has taken in and not yet handed
// to the main thread (decompressing, copying, verifying: ~0.15 ms for a
// 140 KB history frame). The main thread, whose update would otherwise leave
// such a frame for its next update, may wait for it instead: it is already
// here, and a joining device draws nothing until the history is all in.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

class sk_net_intake {
 public:
  using clock = std::chrono::steady_clock;

  // Net thread: a packet was taken in; it goes to the main thread or is
  // dropped.
  void took(size_t frames = 1);
  // Net thread: frames taken in were handed to the main thread's queue
  // (`handed`) or dropped (`dropped`), after the hand-over itself.
  void handed(size_t frames);
  void dropped(size_t frames = 1);

  // Main thread: while a frame is taken in and not yet handed over, waits
  // until one is handed over or `deadline` passes. True when frames were
  // handed over since the last call (run the main thread's queue, then ask
  // again); false when none is in hand or the deadline passed.
  bool wait_for_handed(clock::time_point deadline);

  size_t in_hand() const;
  // Whether the main thread waits in wait_for_handed now.
  bool waiting() const;

  // Main thread: frames handed over were run (or dropped there).
  void ran(size_t frames);
  // Whether the main thread has run every frame handed over: it has nothing
  // of the join to do until the next one comes.
  bool caught_up() const;

 private:
  void release(size_t frames, bool handed);

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  size_t in_hand_ = 0;
  uint64_t handed_ = 0;  // frames handed over, ever
  uint64_t seen_ = 0;    // main thread: handed_ when it last returned true
  std::atomic<uint64_t> ran_{0};  // frames the main thread ran, ever
  bool waiting_ = false;
};
